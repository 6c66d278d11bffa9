// The usage text, the address-switch diagram and the version text (standard output).
//
// Each line goes out with host::stdout_line() in the console charset. The usage
// text is paged: between pages a prompt asks for a key (Return stops, any other
// key shows the next page); its 22 lines fit on one page of 23, so the prompt
// never shows in practice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantu {

// Prints the 22 usage lines. no_paging not 0: no prompt between pages. Never fails.
void usage_show(uint16_t no_paging);
// The usage text of "--help": the same 22 lines without paging, each in the
// user's language where the message catalog has it (host/log_language.h).
void usage_show_in_user_language();
// Prints the five lines of the address-switch diagram for the I/O address and
// returns 0; returns -1 without printing anything when the address cannot be
// set on the card (above 0xFF or not a multiple of 4).
int16_t switch_diagram_show(uint16_t address);
// Prints the four version lines: the version, two notice lines, the build time.
void version_show();

enum class Paging { Paged, Continuous };

// Prints the lines (UTF-8, encoded with tx()) with the line output, page_size
// to a page (a page_size of 0 counts as 1). Paged: after each full page the
// page prompt goes out as a line and one key is read (host::console_read_key);
// Return (0x0D) writes "\e[2K\eM" to the console and stops, any other key writes
// "\e[2K" and the next page follows. A page that ends exactly with the last line
// still gets its prompt. Continuous: the pages follow each other without a prompt.
void page_lines(std::span<const std::string_view> lines, Paging paging, std::size_t page_size);

} // namespace vantu
