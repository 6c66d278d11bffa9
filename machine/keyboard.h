// The keyboard BIOS of the virtual PC-98: the key buffer, the shift state and
// the key script.
//
// Key data is the scan code in the high byte and the character code in the
// low byte. The buffer holds 16 keys; a key pressed while it is full is lost,
// as on the hardware.
//
// The script comes first: a script key enters the buffer only when the
// program asks for a key (a poll or a blocking read) while the buffer is
// empty, and is taken by that same request. WAIT:N makes the next N polls find
// nothing; a blocking read passes over WAIT words. SHOT:PATH writes a
// screenshot when the program next asks for a key and is not a request
// itself. A person's keys (from a front end) follow once the script is used up.
//
// UNTIL:TEXT holds the script back until TEXT stands in a line of the text
// screen (set_text_finder() looks). Each request looks once: when the text is
// there the word is used and the request goes on with the next word, as after
// SHOT; when it is not, a poll finds no key (a person's key, if one is in the
// buffer, is not held back), and so does every later poll until the text
// shows. A blocking read cannot wait for it, since the screen does not change
// while the program waits for a key: headless, it ends the run as a blocking
// read with the script used up does; interactive, it takes a person's key and
// the word waits on.
//
// The shift state is the held modifiers (set_held_shift) together with the
// modifiers of the key most recently taken.
//
// When the script is used up (or an UNTIL word waits) and the buffer is empty:
//   ScriptEnd::EndsRun (headless): a blocking read ends the run, and so does a
//     poll once idle_retraces retraces have passed with no key taken, no script
//     word used and no port outside the display touched (note_activity()): the
//     program is waiting for the user on the framing screen, not scanning. A
//     waiting UNTIL word counts as no word used, so one whose text never comes
//     ends the run by the same rule, never in the middle of a scan. The run
//     ends with the message "キー入力がありません." and exit status 255.
//   ScriptEnd::PersonFollows (window, terminal): a poll finds nothing and a
//     blocking read sleeps until a front end presses a key; a signal still ends
//     the run (host::check_interrupt()).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine/jis_layout.h"
#include "machine/key_script.h"
#include "machine/retrace_clock.h"

namespace vantu::machine {

enum class ScriptEnd {
    EndsRun,       // headless: nobody will type
    PersonFollows, // interactive: a person's keys follow
};

class Keyboard {
public:
    static constexpr std::size_t buffer_keys = 16;      // keys the BIOS buffer holds
    static constexpr uint64_t idle_retraces = 600;      // headless: retraces of waiting that end the run

    Keyboard(std::vector<ScriptWord> script, ScriptEnd at_end, const RetraceClock& clock);

    // Program side (the program thread, through INT 18h).
    // 05h: the next key, never waiting; nullopt when there is none.
    std::optional<uint16_t> poll();
    // 00h: the next key, waiting for it.
    uint16_t wait_key();
    // 02h: the shift state.
    uint8_t shift_state() const;
    // 03h: empties the buffer (keys typed ahead are lost; the script is kept).
    void reset();
    // The program touched a port outside the display: it is not waiting for the
    // user. Called on every such port access, so it only marks the fact; the
    // next poll takes the time, which in real time costs more than the access.
    void note_activity() { m_active = true; }

    // Front ends, any thread.
    // A key pressed by a person, with the shift state that comes with it.
    void press(uint16_t key_data, uint8_t shift_bits);
    // The modifiers held at the moment.
    void set_held_shift(uint8_t bits);

    // Writes the screenshots of SHOT words; false when one cannot be written.
    void set_screenshot_writer(std::function<bool(const std::string& path)> writer);
    // Tells whether the text of an UNTIL word stands on the text screen now.
    // Called on the program thread, without the keyboard's lock held. Without
    // a finder no text is ever found.
    void set_text_finder(std::function<bool(const std::string& text)> finder);

    // True once every script word has been used.
    bool script_done() const;

private:
    enum class Request { Poll, Wait };

    // What the script gives one request.
    struct ScriptAnswer {
        enum class Kind { Key, Nothing, Held, UsedUp };
        Kind kind = Kind::UsedUp; // a key, a WAIT step (polls only), an UNTIL still waiting, or no word left
        KeyStroke key;            // Key: the key
    };

    // Runs the script for one request: SHOT words and UNTIL words whose text
    // shows, then a WAIT step, a waiting UNTIL word or a key. Called with the
    // lock held; releases it around screenshots and the text finder.
    ScriptAnswer from_script(Request request, std::unique_lock<std::mutex>& lock);
    // The program is busy from now: the idle count starts again.
    void mark_busy();
    uint16_t take(const KeyStroke& key);
    [[noreturn]] void end_for_want_of_keys(std::unique_lock<std::mutex>& lock);

    const RetraceClock& m_clock;            // retraces for the idle count
    const ScriptEnd m_at_end;               // what a used-up script means
    mutable std::mutex m_lock;              // guards everything below
    std::condition_variable m_key_pressed;  // a person's key arrived
    std::vector<ScriptWord> m_script;       // the key script
    std::size_t m_next_word = 0;            // first script word not yet used
    uint32_t m_wait_left = 0;               // polls still to find nothing for the current WAIT word
    bool m_wait_started = false;            // the current WAIT word has begun
    std::deque<KeyStroke> m_buffer;         // the BIOS key buffer: a person's keys, taken once the script is used up
    uint8_t m_held = 0;                     // modifiers held now
    uint8_t m_last_shift = 0;               // modifiers of the key most recently taken
    uint64_t m_busy_us = 0;                 // clock time when the program last did more than wait (program thread only)
    bool m_active = false;                  // a port was touched since m_busy_us was last taken (program thread only)
    std::function<bool(const std::string&)> m_screenshot; // writes SHOT pictures
    std::function<bool(const std::string&)> m_text_finder; // looks for the text of UNTIL words
};

} // namespace vantu::machine
