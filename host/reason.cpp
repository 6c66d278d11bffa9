#include "host/reason.h"

#include <cstdio>
#include <string>

namespace vantu::host {

namespace {

std::function<void(std::string_view)> g_writer; // the platform's writer; none: standard error

} // namespace

void reason_line(std::string_view text)
{
    std::string line = "vantu: ";
    line += text;
    line += '\n';
    if (g_writer) {
        g_writer(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void set_reason_writer(std::function<void(std::string_view line)> writer) { g_writer = std::move(writer); }

} // namespace vantu::host
