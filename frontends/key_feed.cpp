// Keys typed on the controlling terminal, fed into the virtual keyboard.
#include "frontends/key_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <ctime>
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

// Notes of the stop signals for the key reader, and the pipe that wakes it.
volatile sig_atomic_t g_stop_asked = 0;   // SIGTSTP came
volatile sig_atomic_t g_continues = 0;    // SIGCONTs so far (on the reader's thread)
int g_notice[2] = {-1, -1};               // wakes the reader's poll; made once

void note_signal(int sig)
{
    const int saved_errno = errno;
    if (sig == SIGTSTP)
        g_stop_asked = 1;
    else
        g_continues = g_continues + 1;
    const char byte = 's';
    [[maybe_unused]] ssize_t n = write(g_notice[1], &byte, 1);
    errno = saved_errno;
}

bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

} // namespace

void block_continue_signal()
{
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &cont, nullptr);
}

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
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0) {
        m_mode_set = true;
        m_key_mode = keys;
    }
}

void KeyFeed::restore_mode()
{
    release_stops();
    if (!m_mode_set)
        return;
    tcsetattr(STDIN_FILENO, TCSANOW, &m_saved_mode);
    m_mode_set = false;
}

void KeyFeed::catch_stops()
{
    if (m_stops_caught || !m_mode_set)
        return;
    if (g_notice[0] < 0 && pipe2(g_notice, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_stop_asked = 0;
    struct sigaction sa {};
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, &m_old_tstp);
    sigaction(SIGCONT, &sa, &m_old_cont);
    m_stops_caught = true;
}

void KeyFeed::release_stops()
{
    if (!m_stops_caught)
        return;
    sigaction(SIGTSTP, &m_old_tstp, nullptr);
    sigaction(SIGCONT, &m_old_cont, nullptr);
    m_stops_caught = false;
}

void KeyFeed::set_screen_holder(ScreenHolder* holder)
{
    std::lock_guard<std::mutex> hold(m_holder_lock);
    m_holder = holder;
}

void KeyFeed::stop_for_signal()
{
    {
        std::lock_guard<std::mutex> hold(m_holder_lock);
        if (m_holder)
            m_holder->give_back_for_stop();
    }
    if (m_mode_set && in_foreground())
        tcsetattr(STDIN_FILENO, TCSANOW, &m_saved_mode);
    // The stop itself, as the signal's own action, on this thread: the
    // process stops here and goes on here when continued.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &plain, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

void KeyFeed::take_again()
{
    // TCSAFLUSH drops what was typed while the run was stopped.
    if (m_mode_set && in_foreground())
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_key_mode);
    std::lock_guard<std::mutex> hold(m_holder_lock);
    if (m_holder)
        m_holder->take_after_stop();
}

bool KeyFeed::take_stop_notes()
{
    static sig_atomic_t seen_continues = 0;
    char drain[16];
    while (read(g_notice[0], drain, sizeof drain) > 0) {
    }
    bool acted = false;
    if (g_stop_asked) {
        g_stop_asked = 0;
        stop_for_signal();
        acted = true;
    }
    if (g_continues != seen_continues || acted) {
        seen_continues = g_continues;
        take_again();
        acted = true;
    }
    return acted;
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
    catch_stops();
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
    // SIGCONT is taken on this thread (one that came before it started is
    // no continue of its own).
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now{};
    while (sigtimedwait(&cont, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_UNBLOCK, &cont, nullptr);

    const int wake = m_wake[0];
    TerminalKeyDecoder decoder;
    // The terminal's own key sequences, from its entry (read on the program
    // thread when the display was chosen).
    decoder.set_entry_keys(run_terminal_abilities().keys);
    std::vector<Pc98Key> keys;
    while (!m_stopping) {
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}, {g_notice[0], POLLIN, 0}};
        const int ready = poll(fds, 3, decoder.pending() ? escape_wait_ms : -1);
        if (m_stopping)
            return;
        // A stop or a continue first: what was typed meanwhile is dropped.
        if (take_stop_notes()) {
            decoder.flush(keys);
            keys.clear();
            continue;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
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
