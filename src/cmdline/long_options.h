// The long options: words of the command line that begin with "--", ours
// beside the program's own options (which begin with one "-").
//
// They are taken out of the command line's words before the option parser
// reads them, so the parser still refuses every "--" word that is none of
// these. "--help" and "--version" alone on the command line are handled by the
// driver before this.
#pragma once

#include <string>
#include <vector>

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

} // namespace vantu
