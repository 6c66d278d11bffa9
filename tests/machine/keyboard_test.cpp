// The keyboard BIOS with the key script: when script keys enter, WAIT and
// SHOT, the shift state, a person's keys, and the headless end.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/console.h"
#include "host/exit.h"
#include "machine/keyboard.h"

namespace vantu::machine {
namespace {

std::vector<ScriptWord> script(const char* words)
{
    auto s = parse_key_script(words, nullptr);
    EXPECT_TRUE(s) << words;
    return s.value_or(std::vector<ScriptWord>{});
}

// Lets the clock run for n retrace periods.
void pass_retraces(RetraceClock& clock, uint64_t n)
{
    const uint64_t until = clock.retrace_count() + n;
    while (clock.retrace_count() < until)
        clock.tick();
}

// In a death test, with the idle count just started: 599 idle retraces pass
// with polls that find no key and do not end the run ("still running" on
// standard error), and the poll after the 600th must end it (exit 255 with
// the program's message); status 1 or 2 when it is cut short or goes on.
[[noreturn]] void end_at_the_600th_idle_retrace(RetraceClock& clock, Keyboard& kb)
{
    pass_retraces(clock, 599);
    if (kb.poll())
        std::_Exit(1);
    std::fputs("still running\n", stderr);
    pass_retraces(clock, 1);
    kb.poll();
    std::_Exit(2);
}

// Sends the console stream to standard error, where a death test reads it.
void console_to_stderr()
{
    host::add_console_sink([](std::string_view b) { std::fwrite(b.data(), 1, b.size(), stderr); });
}

TEST(Keyboard, ScriptKeysComeOnePerRequestWithTheirShiftState)
{
    RetraceClock clock(RetraceClock::Mode::Simulated);
    Keyboard kb(script("SHIFT+UP DOWN CTRL+RET"), ScriptEnd::PersonFollows, clock);
    kb.reset(); // nothing typed ahead is lost: script keys are not in the buffer yet
    EXPECT_EQ(kb.poll(), 0x3A00);
    EXPECT_EQ(kb.shift_state(), 0x01);
    EXPECT_EQ(kb.shift_state(), 0x01) << "reported while it is the key most recently taken";
    EXPECT_EQ(kb.wait_key(), 0x3D00);
    EXPECT_EQ(kb.shift_state(), 0x00);
    EXPECT_EQ(kb.poll(), 0x1C0D);
    EXPECT_EQ(kb.shift_state(), 0x10);
    EXPECT_TRUE(kb.script_done());
    EXPECT_EQ(kb.poll(), std::nullopt);
    EXPECT_EQ(kb.shift_state(), 0x10) << "an empty poll takes no key";
}

TEST(Keyboard, WaitMakesPollsFindNothingAndBlockingReadsPassOverIt)
{
    RetraceClock clock(RetraceClock::Mode::Simulated);
    Keyboard kb(script("WAIT:3 ESC WAIT:0 TAB WAIT:5 RET WAIT:2 y"), ScriptEnd::PersonFollows, clock);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kb.poll(), std::nullopt) << "poll " << i;
    EXPECT_EQ(kb.poll(), 0x001B);
    EXPECT_EQ(kb.poll(), 0x0F09) << "WAIT:0 holds back nothing";
    EXPECT_EQ(kb.poll(), std::nullopt);
    EXPECT_EQ(kb.wait_key(), 0x1C0D) << "a blocking read skips the rest of a WAIT";
    EXPECT_EQ(kb.wait_key(), 0x1579);
}

TEST(Keyboard, ShotIsWrittenAtTheNextRequestWhichGoesOn)
{
    RetraceClock clock(RetraceClock::Mode::Simulated);
    Keyboard kb(script("UP SHOT:a.png SHOT:b.png WAIT:1 SHOT:c.png RET"), ScriptEnd::PersonFollows, clock);
    std::vector<std::string> shots;
    kb.set_screenshot_writer([&](const std::string& path) {
        shots.push_back(path);
        return path != "b.png"; // a failed shot is reported and the script goes on
    });
    EXPECT_EQ(kb.poll(), 0x3A00);
    EXPECT_TRUE(shots.empty()) << "nothing before the program asks again";
    EXPECT_EQ(kb.poll(), std::nullopt) << "the shots, then the WAIT step of that same request";
    EXPECT_EQ(shots, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(kb.poll(), 0x1C0D);
    EXPECT_EQ(shots, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

TEST(Keyboard, UntilHoldsPollsBackUntilTheTextShows)
{
    RetraceClock clock(RetraceClock::Mode::Simulated);
    Keyboard kb(script("UP UNTIL:ab SHOT:a.png RET UNTIL:cd UNTIL:ef y"), ScriptEnd::PersonFollows, clock);
    std::string screen;
    std::vector<std::string> asked;
    kb.set_text_finder([&](const std::string& text) {
        asked.push_back(text);
        return screen.find(text) != std::string::npos;
    });
    std::vector<std::string> shots;
    kb.set_screenshot_writer([&](const std::string& path) {
        shots.push_back(path);
        return true;
    });
    EXPECT_EQ(kb.poll(), 0x3A00);
    EXPECT_TRUE(asked.empty()) << "nothing looked for before the word is reached";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kb.poll(), std::nullopt) << "poll " << i;
    EXPECT_EQ(asked, std::vector<std::string>(3, "ab")) << "one look per request";
    EXPECT_TRUE(shots.empty()) << "the words after it wait with it";
    screen = "xxabxx";
    EXPECT_EQ(kb.poll(), 0x1C0D) << "met: the same request goes on to the next words";
    EXPECT_EQ(shots, std::vector<std::string>{"a.png"});

    kb.press(0x3B00, 0);
    EXPECT_EQ(kb.poll(), 0x3B00) << "a person's key is not held back";
    EXPECT_EQ(kb.poll(), std::nullopt);
    kb.press(0x1559, 0x01);
    EXPECT_EQ(kb.wait_key(), 0x1559) << "interactive: a blocking read takes a person's key";
    screen = "cd ef";
    EXPECT_EQ(kb.wait_key(), 0x1579) << "texts already shown are passed at a blocking read too";
    EXPECT_TRUE(kb.script_done());
}

TEST(Keyboard, PersonKeysFollowTheScriptAndTheBufferHoldsSixteen)
{
    RetraceClock clock(RetraceClock::Mode::Simulated);
    Keyboard kb(script("RET"), ScriptEnd::PersonFollows, clock);
    kb.press(0x3B00, 0x10);
    EXPECT_EQ(kb.poll(), 0x1C0D) << "the script comes first";
    EXPECT_EQ(kb.poll(), 0x3B00);
    EXPECT_EQ(kb.shift_state(), 0x10);
    kb.set_held_shift(0x01);
    EXPECT_EQ(kb.shift_state(), 0x11) << "held modifiers join those of the last key";

    for (uint16_t i = 0; i < 20; ++i)
        kb.press(static_cast<uint16_t>(0x0100 * (i + 1)), 0);
    for (uint16_t i = 0; i < 16; ++i)
        EXPECT_EQ(kb.poll(), 0x0100 * (i + 1));
    EXPECT_EQ(kb.poll(), std::nullopt) << "keys pressed into a full buffer are lost";

    kb.press(0x3A00, 0);
    kb.reset();
    EXPECT_EQ(kb.poll(), std::nullopt) << "reset empties the buffer";
}

TEST(Keyboard, InteractiveBlockingReadWaitsForAPersonsKey)
{
    RetraceClock clock(RetraceClock::Mode::RealTime);
    Keyboard kb({}, ScriptEnd::PersonFollows, clock);
    std::thread person([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kb.press(0x1559, 0x01);
    });
    EXPECT_EQ(kb.wait_key(), 0x1559);
    person.join();
    EXPECT_EQ(kb.poll(), std::nullopt) << "no end of the run for want of keys";
}

TEST(KeyboardDeathTest, HeadlessBlockingReadWithTheScriptUsedUpEndsTheRun)
{
    EXPECT_EXIT(
        {
            console_to_stderr();
            RetraceClock clock(RetraceClock::Mode::Simulated);
            Keyboard kb(script("WAIT:2 y"), ScriptEnd::EndsRun, clock);
            kb.wait_key();
            kb.wait_key();
        },
        ::testing::ExitedWithCode(255), "\\[Vantu\\]: キー入力がありません\\.\r\n");
}

TEST(KeyboardDeathTest, HeadlessPollsEndTheRunAfter600IdleRetraces)
{
    // Waiting on the framing screen: only polls, no other port.
    EXPECT_EXIT(
        {
            console_to_stderr();
            RetraceClock clock(RetraceClock::Mode::Simulated);
            Keyboard kb(script("WAIT:1"), ScriptEnd::EndsRun, clock);
            kb.poll(); // the last script word: the idle count starts here
            pass_retraces(clock, 599);
            if (kb.poll())
                std::_Exit(1);
            kb.note_activity();        // a scanner port: the program is busy
            pass_retraces(clock, 599); // for a while, without polling
            if (kb.poll())             // back to waiting: the count starts again here
                std::_Exit(1);
            end_at_the_600th_idle_retrace(clock, kb);
        },
        ::testing::ExitedWithCode(255), "still running\n\\[Vantu\\]: キー入力がありません\\.");
}

TEST(KeyboardDeathTest, HeadlessUntilWhoseTextNeverComesEndsTheRunLikeTheFramingScreen)
{
    // Polls with the text missing: the same 600 idle retraces; a busy program
    // (a scan touching the scanner's ports) is never cut short.
    EXPECT_EXIT(
        {
            console_to_stderr();
            RetraceClock clock(RetraceClock::Mode::Simulated);
            Keyboard kb(script("WAIT:1 UNTIL:never RET"), ScriptEnd::EndsRun, clock);
            kb.set_text_finder([](const std::string&) { return false; });
            kb.poll(); // the WAIT step: the idle count starts here
            for (int i = 0; i < 5; ++i) {
                pass_retraces(clock, 599);
                kb.note_activity();
                if (kb.poll())
                    std::_Exit(1);
            }
            end_at_the_600th_idle_retrace(clock, kb);
        },
        ::testing::ExitedWithCode(255), "still running\n\\[Vantu\\]: キー入力がありません\\.");
}

TEST(KeyboardDeathTest, HeadlessBlockingReadAtAnUntilWhoseTextIsMissingEndsTheRun)
{
    EXPECT_EXIT(
        {
            console_to_stderr();
            RetraceClock clock(RetraceClock::Mode::Simulated);
            Keyboard kb(script("UNTIL:here y UNTIL:gone RET"), ScriptEnd::EndsRun, clock);
            kb.set_text_finder([](const std::string& text) { return text == "here"; });
            if (kb.wait_key() != 0x1579)
                std::_Exit(1);
            std::fputs("first answered\n", stderr);
            kb.wait_key();
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(255), "first answered\n\\[Vantu\\]: キー入力がありません\\.");
}

TEST(KeyboardDeathTest, ASignalEndsAnInteractiveBlockingRead)
{
    EXPECT_EXIT(
        {
            console_to_stderr();
            RetraceClock clock(RetraceClock::Mode::RealTime);
            Keyboard kb({}, ScriptEnd::PersonFollows, clock);
            std::thread t([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                host::request_interrupt();
            });
            t.detach();
            kb.wait_key();
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(255), "中断しました");
}

} // namespace
} // namespace vantu::machine
