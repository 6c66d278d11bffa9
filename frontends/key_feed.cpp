// Keys typed on the controlling terminal, fed into the virtual keyboard.
#include "frontends/key_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "frontends/key_mapping.h"
#include "frontends/terminal_abilities.h"
#include "machine/keyboard.h"
#include "machine/pc98_machine.h"

namespace vantu::frontends {

namespace {

// How long a lone ESC waits for the rest of a sequence before it counts as the
// ESC key. Terminals send a sequence in one write, so a short time suffices.
constexpr int escape_wait_ms = 40;

// When press_key last pressed a key (steady clock, in its own ticks); the
// epoch before the first key.
std::atomic<std::chrono::steady_clock::rep> g_last_key{0};

} // namespace

void press_key(machine::Pc98Machine& m, const Pc98Key& key)
{
    g_last_key.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    m.keyboard().press(key.key_data, key.shift);
}

bool keys_recently_pressed()
{
    using clock = std::chrono::steady_clock;
    const clock::time_point last{clock::duration{g_last_key.load(std::memory_order_relaxed)}};
    return last != clock::time_point{} && clock::now() - last < typing_period;
}

void KeyFeed::set_key_mode()
{
    if (m_mode_set || tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &m_saved_mode) != 0)
        return;
    termios keys = m_saved_mode;
    keys.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    keys.c_lflag |= ISIG;
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    keys.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0)
        m_mode_set = true;
}

void KeyFeed::restore_mode()
{
    if (!m_mode_set)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &m_saved_mode);
    m_mode_set = false;
}

bool KeyFeed::start()
{
    if (m_thread.running())
        return true;
    if (!isatty(STDIN_FILENO))
        return false;
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        return false;
    m_stopping = false;
    set_key_mode();
    if (!m_thread.start([this] { run(); })) {
        close(m_wake[0]);
        close(m_wake[1]);
        m_wake[0] = m_wake[1] = -1;
        restore_mode();
        return false;
    }
    return true;
}

void KeyFeed::stop()
{
    if (!m_thread.running()) {
        restore_mode();
        return;
    }
    m_stopping = true;
    const char byte = 1;
    while (write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    // The pipe stays open when the thread could not be waited for: it may
    // still poll it until the process ends.
    if (m_thread.stop_within(std::chrono::milliseconds(500))) {
        close(m_wake[0]);
        close(m_wake[1]);
    }
    m_wake[0] = m_wake[1] = -1;
    restore_mode();
}

void KeyFeed::run()
{
    const int wake = m_wake[0];
    TerminalKeyDecoder decoder;
    // The terminal's own key sequences, from its entry (read on the program
    // thread when the display was chosen).
    decoder.set_entry_keys(run_terminal_abilities().keys);
    std::vector<Pc98Key> keys;
    while (!m_stopping) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = poll(fds, 2, decoder.pending() ? escape_wait_ms : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (m_stopping)
            return;
        keys.clear();
        if (ready == 0) {
            decoder.flush(keys);
        } else if (fds[0].revents & POLLIN) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return; // the terminal is gone: no more keys
            decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys);
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return;
        }
        for (const Pc98Key& k : keys)
            press_key(m_machine, k);
    }
}

} // namespace vantu::frontends
