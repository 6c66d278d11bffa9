// The keyboard BIOS of the virtual PC-98 with the key script.
#include "machine/keyboard.h"

#include <chrono>
#include <cstdio>

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "host/log_language.h"

namespace vantu::machine {

namespace {
// How often a blocking read looks for a signal while it sleeps.
constexpr auto SIGNAL_CHECK_PERIOD = std::chrono::milliseconds(50);
} // namespace

// The clock is held by reference, so it must outlive the keyboard.
Keyboard::Keyboard(std::vector<ScriptWord> script, ScriptEnd at_end, const RetraceClock& clock)
    : m_clock(clock), m_at_end(at_end), m_script(std::move(script))
{
}

// Loops over script words until one answers the request. The reference to the current word stays
// valid while the lock is released, because the script vector is not changed after construction.
Keyboard::ScriptAnswer Keyboard::from_script(Request request, std::unique_lock<std::mutex>& lock)
{
    while (m_next_word < m_script.size()) {
        const ScriptWord& w = m_script[m_next_word];
        if (w.kind == ScriptWord::Kind::Until) {
            // Looks at the screen without the lock: only the program thread
            // moves through the script, so the word stays the current one.
            const std::string text = w.text;
            // Copied under the lock, since set_text_finder() may replace the member from another
            // thread while the search runs unlocked.
            const auto finder = m_text_finder;
            lock.unlock();
            const bool found = finder && finder(text);
            lock.lock();
            if (!found)
                return {ScriptAnswer::Kind::Held, {}}; // not a word used: the idle count goes on
            ++m_next_word;
            mark_busy();
            continue;
        }
        // Reached for WAIT steps too, so a long WAIT word cannot add up to an idle end of the run.
        mark_busy();
        switch (w.kind) {
        case ScriptWord::Kind::Until: break; // handled above
        case ScriptWord::Kind::Shot: {
            const std::string path = w.path;
            // The word is used up before the lock is released, so a screenshot that fails is
            // reported once and not tried again.
            ++m_next_word;
            const auto writer = m_screenshot;
            lock.unlock();
            if (!writer || !writer(path))
                host::detail_line("vantu: the screenshot %s could not be written", path.c_str());
            lock.lock();
            break;
        }
        case ScriptWord::Kind::Wait:
            if (request == Request::Wait) { // a blocking read passes over WAIT words
                ++m_next_word;
                m_wait_started = false;
                break;
            }
            // With WAIT:2 the first poll loads 2 and leaves 1, the second leaves 0 and moves to
            // the next word; both find nothing, and the third poll gets what follows.
            if (!m_wait_started) {
                m_wait_left = w.polls;
                m_wait_started = true;
            }
            // WAIT:0 costs no poll. Without this test the decrement below would wrap the unsigned
            // count to 4294967295.
            if (m_wait_left == 0) {
                ++m_next_word;
                m_wait_started = false;
                break;
            }
            if (--m_wait_left == 0) {
                ++m_next_word;
                m_wait_started = false;
            }
            return {ScriptAnswer::Kind::Nothing, {}};
        case ScriptWord::Kind::Key:
            ++m_next_word;
            return {ScriptAnswer::Kind::Key, {w.key_data, w.shift}};
        }
    }
    // The default answer is UsedUp; an empty script gets here at once.
    return {};
}

void Keyboard::mark_busy()
{
    m_busy_us = m_clock.now_us();
    m_active = false;
}

// Expects the lock to be held, since shift_state() reads the same modifiers from other threads.
uint16_t Keyboard::take(const KeyStroke& key)
{
    m_last_shift = key.shift;
    mark_busy();
    return key.key_data;
}

std::optional<uint16_t> Keyboard::poll()
{
    std::unique_lock<std::mutex> lock(m_lock);
    const ScriptAnswer a = from_script(Request::Poll, lock);
    if (a.kind == ScriptAnswer::Kind::Key)
        return take(a.key);
    if (a.kind == ScriptAnswer::Kind::Nothing)
        return std::nullopt;
    // Reached when the script is used up or held by an UNTIL word.
    if (!m_buffer.empty()) {
        const KeyStroke k = m_buffer.front();
        m_buffer.pop_front();
        return take(k);
    }
    // Must come before the idle test: activity noted since the last poll moves the start of the
    // count to now, so a scan in progress is not taken for idling.
    if (m_active)
        mark_busy();
    // Busy at retrace 1000, a poll at retrace 1599 still returns and one at 1600 ends the run.
    if (m_at_end == ScriptEnd::EndsRun &&
        m_clock.retrace_count() - RetraceClock::retrace_count_at(m_busy_us) >= idle_retraces)
        end_for_want_of_keys(lock);
    return std::nullopt;
}

uint16_t Keyboard::wait_key()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Nothing cannot come back here, because a blocking read skips WAIT words; Held and UsedUp
    // both go on to the buffer.
    const ScriptAnswer a = from_script(Request::Wait, lock);
    if (a.kind == ScriptAnswer::Kind::Key)
        return take(a.key);
    // A waiting UNTIL word cannot be met while the program waits for a key:
    // headless, nothing else will come, so the run ends as below.
    for (;;) {
        // Tested again after every wake-up, which may be a key, the timeout or a spurious one.
        if (!m_buffer.empty()) {
            const KeyStroke k = m_buffer.front();
            m_buffer.pop_front();
            return take(k);
        }
        if (m_at_end == ScriptEnd::EndsRun)
            end_for_want_of_keys(lock);
        // Releases the lock while sleeping so that press() can add a key; the timeout bounds how
        // long a signal goes unnoticed.
        m_key_pressed.wait_for(lock, SIGNAL_CHECK_PERIOD);
        if (host::interrupt_pending()) {
            lock.unlock();
            host::check_interrupt();
            lock.lock();
        }
    }
}

uint8_t Keyboard::shift_state() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // SHIFT held (0x01) after a CTRL key was taken (0x10) gives 0x11.
    return static_cast<uint8_t>(m_held | m_last_shift);
}

void Keyboard::reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The modifiers of the last key taken stay in the shift state.
    m_buffer.clear();
}

void Keyboard::press(uint16_t key_data, uint8_t shift_bits)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_buffer.size() >= buffer_keys)
            return; // the buffer is full: the key is lost
        m_buffer.push_back({key_data, shift_bits});
    }
    m_key_pressed.notify_all();
}

void Keyboard::set_held_shift(uint8_t bits)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_held = bits;
}

void Keyboard::set_screenshot_writer(std::function<bool(const std::string& path)> writer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_screenshot = std::move(writer);
}

void Keyboard::set_text_finder(std::function<bool(const std::string& text)> finder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_text_finder = std::move(finder);
}

bool Keyboard::script_done() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A WAIT word partly counted or an UNTIL word still waiting keeps this false.
    return m_next_word >= m_script.size();
}

void Keyboard::end_for_want_of_keys(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    host::console_write("[Vantu]: " + host::tx("キー入力がありません.") + "\r\n");
    host::say_waiting_question();
    host::exit_program(255);
}

} // namespace vantu::machine
