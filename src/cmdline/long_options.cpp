// The long options of our own, taken out of the command line's words.
#include "src/cmdline/long_options.h"

#include <algorithm>
#include <string_view>

namespace vantu {

namespace {

LongOptions g_run_options; // what this run's command line asked for

} // namespace

LongOptions take_long_options(std::vector<std::string>& words)
{
    LongOptions options;
    auto taken = [&](const std::string& word) {
        if (word == "--quiet") {
            options.quiet = true;
            return true;
        }
        return false;
    };
    words.erase(std::remove_if(words.begin(), words.end(), taken), words.end());
    return options;
}

const LongOptions& run_long_options() { return g_run_options; }

void set_run_long_options(const LongOptions& options) { g_run_options = options; }

} // namespace vantu
