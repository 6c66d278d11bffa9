// The terminal front end: takes the terminal, draws the screen, gives it back.
#include "frontends/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "host/reason.h"

namespace vantu::frontends {

namespace {

constexpr int in_fd = STDIN_FILENO;
constexpr int out_fd = STDERR_FILENO;

// Alternate screen, cursor hidden, no line wrap at the right edge, as far as
// the terminal has them.
std::string take_sequence(const TerminalAbilities& a)
{
    return a.enter_screen + a.hide_cursor + a.wrap_off + a.plain + a.erase_screen;
}
// Colours reset, line wrap and cursor back, main screen.
std::string give_back_sequence(const TerminalAbilities& a) { return a.plain + a.wrap_on + a.show_cursor + a.leave_screen; }

// A redraw at least this often, so that a change nobody announced still shows.
constexpr int idle_refresh_ms = 1000;

// The write end of the wake pipe of the terminal that is taken, for SIGWINCH.
std::atomic<int> g_winch_fd{-1};
std::atomic<bool> g_resized{false};

void on_winch(int)
{
    const int saved_errno = errno;
    g_resized = true;
    const int fd = g_winch_fd;
    if (fd >= 0) {
        const char byte = 'w';
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
    errno = saved_errno;
}

// Writes all bytes; false when the terminal refuses them.
bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

TerminalSize measured_size()
{
    winsize ws{};
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        return {ws.ws_col, ws.ws_row};
    if (ioctl(in_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        return {ws.ws_col, ws.ws_row};
    return {text_columns, text_rows};
}

// The terminal's size; the first time it is smaller than the text screen, a
// reason line says so (once a run).
TerminalSize terminal_size()
{
    static bool said_small = false;
    const TerminalSize size = measured_size();
    if (!said_small && (size.columns < text_columns || size.rows < text_rows)) {
        said_small = true;
        host::reason_line("the terminal is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                          ", smaller than the screen's " + std::to_string(text_columns) + " x " +
                          std::to_string(text_rows) + ": the picture is reduced and its text may overlap");
    }
    return size;
}

} // namespace

TerminalFrontEnd::TerminalFrontEnd(machine::Pc98Machine& m, const TerminalAbilities& abilities)
    : m_machine(m), m_keys(m), m_abilities(abilities), m_picture(abilities)
{
    m_keys.start();
}

TerminalFrontEnd::~TerminalFrontEnd() { close(); }

bool TerminalFrontEnd::open()
{
    std::lock_guard<std::mutex> hold(m_open_lock);
    if (m_taken)
        return true;
    if (m_closed || !isatty(in_fd) || !isatty(out_fd) || !m_abilities.can_draw())
        return false;
    if (tcgetattr(in_fd, &m_saved) != 0)
        return false;
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    // Keys one by one, no echo, no flow control, CR as it comes; the signal
    // keys stay, except those that would stop or kill the program without
    // giving the terminal back (suspend, quit).
    termios raw = m_saved;
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP));
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    m_raw = raw;
    if (tcsetattr(in_fd, TCSANOW, &raw) != 0) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        m_wake[0] = m_wake[1] = -1;
        return false;
    }

    g_winch_fd = m_wake[1];
    g_resized = false;
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &m_saved_winch);

    m_taken = true;
    write_all(out_fd, take_sequence(m_abilities));
    m_screen = std::make_unique<ShownScreen>();
    m_picture.invalidate();
    m_changed = true;
    m_stop = false;
    // Keys keep coming from the same reader, now one by one.
    m_keys.start();
    m_keys.set_screen_holder(this);
    if (!m_render.start([this] { render_loop(); })) {
        m_taken = false;
        write_all(out_fd, give_back_sequence(m_abilities));
        tcsetattr(in_fd, TCSANOW, &m_saved);
        sigaction(SIGWINCH, &m_saved_winch, nullptr);
        g_winch_fd = -1;
        return false;
    }
    return true;
}

void TerminalFrontEnd::close()
{
    std::lock_guard<std::mutex> hold(m_open_lock);
    if (m_closed)
        return;
    m_closed = true;
    m_keys.set_screen_holder(nullptr);
    if (!m_taken) {
        m_keys.stop();
        return;
    }
    m_stop = true;
    wake();
    const bool thread_ended = m_render.stop_within(std::chrono::milliseconds(500));
    g_winch_fd = -1;
    sigaction(SIGWINCH, &m_saved_winch, nullptr);
    write_all(out_fd, give_back_sequence(m_abilities));
    tcsetattr(in_fd, TCSANOW, &m_saved);
    m_taken = false;
    if (thread_ended) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    m_wake[0] = m_wake[1] = -1;
    // Last: the key reader gives back the mode the terminal had before the run.
    m_keys.stop();
}

void TerminalFrontEnd::display_changed()
{
    m_notified = true;
    if (!m_changed.exchange(true))
        wake();
}

void TerminalFrontEnd::wake()
{
    const int fd = m_wake[1];
    if (fd >= 0) {
        const char byte = 'c';
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
}

void TerminalFrontEnd::give_back_for_stop()
{
    std::lock_guard<std::mutex> hold(m_draw_lock);
    m_given_back = true;
    write_all(out_fd, give_back_sequence(m_abilities));
    tcsetattr(in_fd, TCSANOW, &m_saved);
}

void TerminalFrontEnd::take_after_stop()
{
    {
        std::lock_guard<std::mutex> hold(m_draw_lock);
        tcsetattr(in_fd, TCSAFLUSH, &m_raw);
        write_all(out_fd, take_sequence(m_abilities));
        m_picture.invalidate();
        m_given_back = false;
    }
    m_changed = true;
    wake();
}

void TerminalFrontEnd::draw()
{
    std::lock_guard<std::mutex> hold(m_draw_lock);
    if (m_given_back)
        return;
    read_shown_screen(m_machine, *m_screen);
    const std::string bytes = m_picture.update(*m_screen, terminal_size());
    if (!write_all(out_fd, bytes))
        m_picture.invalidate();
}

void TerminalFrontEnd::render_loop()
{
    using clock = std::chrono::steady_clock;
    const auto typing_frame = std::chrono::milliseconds(1000 / terminal_frames_per_second);
    const auto idle_frame = std::chrono::duration_cast<std::chrono::milliseconds>(terminal_idle_frame);
    const int wake_fd = m_wake[0];
    auto last_draw = clock::now() - typing_frame;
    bool pending = true;
    while (!m_stop) {
        const auto frame = keys_recently_pressed() ? typing_frame : idle_frame;
        if (g_resized.exchange(false)) {
            m_picture.invalidate();
            pending = true;
        }
        // A change notice is taken only when a redraw is due: until then the
        // notices that follow wake nobody. Without change notices from the
        // wiring, every frame is looked at.
        if (clock::now() - last_draw >= frame && (m_changed.exchange(false) || !m_notified))
            pending = true;
        int timeout_ms = idle_refresh_ms;
        if (pending || m_changed.load()) {
            const auto now = clock::now();
            if (pending && now - last_draw >= frame) {
                draw();
                last_draw = now;
                pending = !m_notified;
                timeout_ms = pending || m_changed.load() ? static_cast<int>(frame.count()) : idle_refresh_ms;
            } else {
                timeout_ms = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(frame - (now - last_draw)).count()) + 1;
            }
        }
        pollfd p{wake_fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeout_ms);
        if (ready == 0 && !pending)
            pending = true; // the idle refresh
        if (ready > 0) {
            char drain[64];
            while (read(wake_fd, drain, sizeof drain) > 0) {
            }
        }
    }
}

std::unique_ptr<FrontEnd> make_terminal_front_end(machine::Pc98Machine& m)
{
    return std::make_unique<TerminalFrontEnd>(m, run_terminal_abilities());
}

} // namespace vantu::frontends
