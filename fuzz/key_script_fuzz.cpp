// Fuzz target: the key script parser, and the keyboard BIOS taking the keys of
// a script that parses (polls and the shift state, as the program asks).
//
// Checked: a script that is refused names a word that stands in it; a script
// that parses is taken by the keyboard without fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "machine/key_script.h"
#include "machine/keyboard.h"
#include "machine/retrace_clock.h"

using namespace vantu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::string bad;
    auto words = machine::parse_key_script(script, &bad);
    if (!words) {
        if (bad.empty() || script.find(bad) == std::string::npos)
            fuzz::property_failed("a refused script without the word refused");
        return 0;
    }
    machine::RetraceClock clock(machine::RetraceClock::Mode::Simulated);
    machine::Keyboard keyboard(std::move(*words), machine::ScriptEnd::PersonFollows, clock);
    keyboard.set_screenshot_writer([](const std::string&) { return true; });
    // UNTIL texts: found at every second look, so the words after them are taken too.
    bool found = false;
    keyboard.set_text_finder([&found](const std::string&) { return found = !found; });
    for (int i = 0; i < 256 && !keyboard.script_done(); ++i) {
        (void)keyboard.poll();
        (void)keyboard.shift_state();
        clock.tick();
    }
    return 0;
}
