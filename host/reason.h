// Reason lines: a line of our own on standard error beside a refusal or a
// fault, saying what a user needs to know to mend it ("vantu: -r100: 100000
// dots per metre, the range is 254..64000"). The program's own message stays as
// it is; the reason line comes after it, in English, in the log and, with
// VANTU_CONSOLE=raw, among the console's bytes as a line of its own.
#pragma once

#include <functional>
#include <string_view>

namespace vantu::host {

// Writes "vantu: " + text + "\n" through the reason writer. Every reason line of
// the program passes through here, so that one place can translate them.
void reason_line(std::string_view text);

// Where reason lines go: `writer` takes the whole line, "vantu: " and LF
// included, and must put it on a line of its own. Without a writer (or after
// nullptr) the line goes straight to standard error.
void set_reason_writer(std::function<void(std::string_view line)> writer);

} // namespace vantu::host
