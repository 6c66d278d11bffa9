// The texts of the info panel and help page.
#include "src/preview/panel_values.h"

#include <cstdio>

namespace vantu {

namespace {

// The decimal digits of v right-aligned in `width` characters (more when v is wider).
std::string right_aligned(uint32_t v, int width)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%*lu", width, static_cast<unsigned long>(v));
    return buffer;
}

} // namespace

std::string panel_centimetres(uint16_t length)
{
    // Hundredths of a centimetre: 1/64 mm x 10 / 64.
    uint32_t hundredths = static_cast<uint32_t>(length) * 10 / 64;
    std::string d = right_aligned(hundredths, 4);
    std::size_t point = d.size() - 2;
    // The units digit and the first decimal are shown even when they are 0.
    if (d[point - 1] == ' ')
        d[point - 1] = '0';
    if (d[point] == ' ')
        d[point] = '0';
    return d.substr(0, point) + "." + d.substr(point);
}

std::string panel_tenths(uint32_t tenths)
{
    std::string d = right_aligned(tenths, 5);
    std::size_t point = d.size() - 1;
    return d.substr(0, point) + "." + d.substr(point);
}

std::string panel_bytes(uint32_t bytes)
{
    std::string d = right_aligned(bytes, 9);
    std::string text;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // A separator stands before every group of three from the right: a
        // comma after a digit, a blank after a blank.
        if (i > 0 && (d.size() - i) % 3 == 0)
            text += d[i - 1] == ' ' ? ' ' : ',';
        text += d[i];
    }
    return text;
}

std::string cursor_to(int line, int column)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\e[%d;%dH", line, column);
    return buffer;
}

} // namespace vantu
