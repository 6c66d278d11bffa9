// The long options taken out of the command line's words.
#include "src/cmdline/long_options.h"

#include <gtest/gtest.h>

namespace vantu {
namespace {

TEST(LongOptions, QuietIsTakenOutAndTheOtherWordsStayInOrder)
{
    std::vector<std::string> words = {"-sb", "--quiet", "--loud", "out", "--quiet", "-quiet"};
    const LongOptions options = take_long_options(words);
    EXPECT_TRUE(options.quiet);
    // Any other "--" word stays for the parser, which refuses it.
    EXPECT_EQ(words, (std::vector<std::string>{"-sb", "--loud", "out", "-quiet"}));

    std::vector<std::string> none = {"-sb", "out"};
    EXPECT_FALSE(take_long_options(none).quiet);
    EXPECT_EQ(none.size(), 2u);
}

} // namespace
} // namespace vantu
