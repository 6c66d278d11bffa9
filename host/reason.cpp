/*
 * Prefixes a reason and sends it through detail_line.
 */
#include "host/reason.h"

#include <string>

#include "host/log_language.h"

namespace vantu::host {

void reason_line(std::string_view text)
{
    std::string line = "vantu: ";
    line += text;
    // As an argument, a % in text stays literal.
    detail_line("%s", line.c_str());
}

} // namespace vantu::host
