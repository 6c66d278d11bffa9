// The front ends' notion of somebody at the keys: full redraw rate for a while
// after a key, the idle rate otherwise.
#include <gtest/gtest.h>

#include "frontends/key_feed.h"
#include "machine/pc98_machine.h"

namespace vantu::frontends {
namespace {

TEST(KeyFeed, AKeyPressedCountsAsTypingForTheTypingPeriod)
{
    machine::Pc98Machine m{machine::MachineOptions{}};
    // No key through press_key yet in this test program: the screen is idle.
    EXPECT_FALSE(keys_recently_pressed());
    auto key = key_for_character('a');
    ASSERT_TRUE(key.has_value());
    press_key(m, *key);
    EXPECT_TRUE(keys_recently_pressed());
}

} // namespace
} // namespace vantu::frontends
