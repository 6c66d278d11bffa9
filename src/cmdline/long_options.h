// The long options: words of the command line that begin with "--", ours
// beside the program's own options (which begin with one "-").
//
// --quiet is taken out of the command line's words before the option parser
// reads them (the log follows it from the start). The option parser hands every
// other "--" word to parse_long_option(), which takes --frame=LEFT,TOP,WIDTH,
// HEIGHT (the frame to scan, in millimetres on the bed, chosen without the
// framing screen) and --replace (an existing output file is replaced without
// the question), and refuses the rest. "--help", "--version" and
// "--list-devices" alone on the command line are handled before this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/driver/scan_settings.h"

namespace vantu {

// What the long options of one run asked for.
struct LongOptions {
    bool quiet = false; // --quiet: no progress and no start-up lines in the log
};

// Takes every known long option out of `words`, in place, and returns what
// they ask for; the other words keep their order.
LongOptions take_long_options(std::vector<std::string>& words);

// The long options of this run, as the driver took them (all off before).
const LongOptions& run_long_options();
void set_run_long_options(const LongOptions& options);

// One token that begins with "--". Sets s.given_frame (--frame=...) or
// s.replace_output (--replace) and returns 0. A --frame value is four numbers
// of millimetres (digits, optionally "." and up to six decimals) separated by
// ",": LEFT and WIDTH across the bed (its x, 100 mm), TOP and HEIGHT along its
// travel (its y, 160 mm), each rounded to the framing screen's step of 0.25 mm
// (16 bed units), halves up. The frame lies on the bed when each length is at
// least the framing screen's 4 mm and position + length stays within the bed. Any other word, and a malformed
// --frame value, is refused with the invalid-option message and the raw token
// (no line end); a frame beyond the bed with "読み取り範囲が原稿台を超えています."
// and a reason line naming the edge. Both refusals return -1.
int16_t parse_long_option(ScanSettings& s, std::string_view token);

} // namespace vantu
