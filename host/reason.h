// Reason lines: a line of our own on standard error beside a refusal or a
// fault, saying what a user needs to know to mend it ("vantu: -r100: 100000
// dots per metre, the range is 254..64000"). The program's own message stays as
// it is; the reason line comes after it, in the log and, with
// VANTU_CONSOLE=raw, among the console's bytes as a line of its own.
#pragma once

#include <string_view>

namespace vantu::host {

// Writes "vantu: " + text as a detail line (host/log_language.h: in the user's
// language where the catalog has the line, through the front end's writer,
// which puts it on a line of its own). Every reason line passes through here.
void reason_line(std::string_view text);

} // namespace vantu::host
