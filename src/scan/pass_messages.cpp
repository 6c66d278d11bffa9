// The scan passes' announcement and progress messages.
#include "src/scan/pass_messages.h"

#include <cstdio>
#include <string>

#include "host/charset.h"
#include "src/driver/message.h"

namespace vantu {

const std::array<std::string_view, 3> PassColourNames = {"\e[32m緑", "\e[31m赤", "\e[36m青"};

namespace {

std::string_view colour_name(uint16_t pass)
{
    return PassColourNames[pass < PassColourNames.size() ? pass : PassColourNames.size() - 1];
}

// The whole percentage of lines done before row n (n - 1 taken as 16 bits), cut to 8 bits.
uint8_t percent_done(uint16_t rows_done, uint16_t height)
{
    return static_cast<uint8_t>((static_cast<uint32_t>(rows_done) * 100u) / height);
}

} // namespace

void pass_announce(uint16_t pass)
{
    std::string text(colour_name(pass));
    text += "色\e[mを走査します.\e[1A";
    msg_print(host::tx(text));
}

void pass_progress(uint16_t pass, uint16_t height, uint16_t n)
{
    if (height == 0)
        return;
    const uint8_t p = percent_done(static_cast<uint16_t>(n - 1), height);
    const uint8_t p0 = percent_done(static_cast<uint16_t>(n - 2), height);
    if (!(p0 < p))
        return;
    char remaining[16];
    std::snprintf(remaining, sizeof remaining, "%3u %%", static_cast<unsigned>(100u - p));
    std::string text(colour_name(pass));
    text += "色\e[m : 残り";
    text += remaining;
    text += "\e[0J\e[1A";
    msg_print(host::tx(text));
}

} // namespace vantu
