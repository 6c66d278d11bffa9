// The window front end: an SDL2 window showing the composed screen.
#include "frontends/window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "frontends/key_mapping.h"
#include "frontends/sdl_library.h"
#include "frontends/window_frame.h"
#include "frontends/x_errors.h"
#include "host/exit.h"
#include "machine/keyboard.h"
#include "machine/pc98_machine.h"

namespace vantu::frontends {

namespace {

constexpr int screen_width = machine::ScreenPicture::width;
constexpr int screen_height = machine::ScreenPicture::height;
// Room left for the window's title bar and borders when choosing the scale.
constexpr int decoration_room = 48;
// Redraws come at most once per displayed frame of the PC-98 (56.42 Hz) while
// keys are being pressed; on an idle screen at most once per nine frames
// (idle_redraw_frames), a ninth of the processor time.
constexpr auto frame_time = std::chrono::microseconds(17724);
constexpr auto idle_frame_time = idle_redraw_frames * frame_time;
// A redraw at least this often, so that a change nobody announced still shows.
constexpr auto idle_refresh = std::chrono::milliseconds(1000);
// How long open() waits for the window to come up.
constexpr auto open_limit = std::chrono::seconds(5);

#ifdef VANTU_HAVE_SDL2
// The video drivers that put a window in front of a person.
bool is_display_driver(const char* name)
{
    return name != nullptr && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

// Starts SDL's video through a display server: x11 when DISPLAY names one,
// wayland when WAYLAND_DISPLAY does, or the driver SDL_VIDEODRIVER names. False
// (and SDL shut down again) when none connects or SDL settles on a driver that
// shows no window (offscreen, dummy, a framebuffer); `why` then says which.
bool start_display_video(std::string& why)
{
    if (!load_sdl_library(why))
        return false;
    // The run's own handlers deal with SIGINT and SIGTERM.
    sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked == nullptr || *asked == '\0') {
        // Only the servers that are named are tried.
        std::string drivers;
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        if (x != nullptr && *x != '\0')
            drivers = "x11";
        if (w != nullptr && *w != '\0')
            drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty()) {
            why = no_display_server_named;
            return false;
        }
        sdl().SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (sdl().Init(SDL_INIT_VIDEO) != 0) {
        why = sdl().GetError();
        return false;
    }
    if (!is_display_driver(sdl().GetCurrentVideoDriver())) {
        why = std::string("the video driver ") + sdl().GetCurrentVideoDriver() + " shows no window";
        sdl().Quit();
        return false;
    }
    return true;
}
#endif

} // namespace

bool window_display_connects(std::chrono::milliseconds limit, std::string& why)
{
#ifdef VANTU_HAVE_SDL2
    // On a thread of its own, so that a display that never answers costs no
    // more than the limit; such a thread is left behind, SDL is not used again.
    // SDL keeps its error text per thread: the answer carries it back.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> connects = answer->get_future();
    try {
        std::thread([answer] {
            std::string failed;
            const bool ok = start_display_video(failed);
            if (ok)
                sdl().Quit();
            answer->set_value(ok ? std::nullopt : std::optional<std::string>(failed));
        }).detach();
    } catch (const std::system_error&) {
        why = "no thread for the display probe";
        return false;
    }
    if (connects.wait_for(limit) != std::future_status::ready) {
        why = "the display server did not answer in time";
        return false;
    }
    const std::optional<std::string> failed = connects.get();
    if (failed)
        why = *failed;
    return !failed;
#else
    (void)limit;
    why = "built without SDL2";
    return false;
#endif
}

WindowFrontEnd::WindowFrontEnd(machine::Pc98Machine& m) : m_machine(m), m_keys(m) { m_keys.start(); }

WindowFrontEnd::~WindowFrontEnd() { close(); }

int WindowFrontEnd::scale_for(int width, int height)
{
    return std::max(1, std::min(width / screen_width, (height - decoration_room) / screen_height));
}

bool WindowFrontEnd::open()
{
    std::lock_guard<std::mutex> hold(m_open_lock);
    if (m_opened)
        return true;
    if (m_closed)
        return false;
#ifdef VANTU_HAVE_SDL2
    auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> result = opened->get_future();
    m_stop = false;
    if (!m_thread.start([this, opened] { run(*opened); }))
        return false;
    if (result.wait_for(open_limit) != std::future_status::ready || !result.get()) {
        m_stop = true;
        m_thread.stop_within(std::chrono::milliseconds(500));
        return false;
    }
    m_opened = true;
    // From now on keys come from the window.
    m_keys.stop();
    return true;
#else
    return false;
#endif
}

void WindowFrontEnd::close()
{
    std::lock_guard<std::mutex> hold(m_open_lock);
    if (m_closed)
        return;
    m_closed = true;
    m_keys.stop();
    if (!m_opened)
        return;
    m_stop = true;
    // With the X server gone the window's thread waits inside Xlib for the
    // process to end: it is not woken, nor waited for.
    if (x_display_lost()) {
        m_thread.stop_within(std::chrono::milliseconds(0));
    } else {
        push_wake();
        m_thread.stop_within(std::chrono::milliseconds(1000));
    }
    m_opened = false;
}

void WindowFrontEnd::display_changed()
{
    m_notified = true;
    if (m_wake_event != 0 && !m_changed.exchange(true))
        push_wake();
}

void WindowFrontEnd::push_wake()
{
#ifdef VANTU_HAVE_SDL2
    const uint32_t type = m_wake_event;
    if (type != 0 && !x_display_lost()) {
        SDL_Event e{};
        e.type = type;
        sdl().PushEvent(&e);
    }
#endif
}

#ifdef VANTU_HAVE_SDL2

namespace {

// Starts SDL's video and opens the window at the largest scale that fits the
// desktop; null (and SDL shut down) when either fails.
SDL_Window* open_sdl_window(int& scale)
{
    std::string why; // the probe before the window has said it already
    if (!start_display_video(why))
        return nullptr;
    scale = 1;
    SDL_Rect usable{};
    if (sdl().GetDisplayUsableBounds(0, &usable) == 0)
        scale = WindowFrontEnd::scale_for(usable.w, usable.h);
    SDL_Window* window = sdl().CreateWindow("Vantu", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                            screen_width * scale, screen_height * scale, SDL_WINDOW_SHOWN);
    if (!window)
        sdl().Quit();
    return window;
}

// Copies the changed chunks of line y of the picture (all of them when
// `whole`) into the surface, each dot as a square of scale x scale, the
// picture's top left corner at (left, top).
void copy_line(SDL_Surface* surface, const WindowFrame& picture, int y, bool whole, int scale, int left, int top)
{
    const uint32_t mask = whole ? ~0u : picture.changed_chunks(y);
    if (mask == 0)
        return;
    const SDL_PixelFormat* f = surface->format;
    const bool plain = f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const std::size_t chunk_bytes = static_cast<std::size_t>(frame_chunk_dots * scale) * 4;
    const uint32_t* src = picture.line(y);
    auto* first = reinterpret_cast<uint32_t*>(pixels + (top + y * scale) * surface->pitch) + left;
    for (int chunk = 0; chunk < frame_chunks; ++chunk) {
        if (!(mask & (1u << chunk)))
            continue;
        const int x0 = chunk * frame_chunk_dots;
        uint32_t* to = first + x0 * scale;
        for (int x = x0; x < x0 + frame_chunk_dots; ++x) {
            const uint32_t c = plain ? src[x]
                                     : sdl().MapRGB(f, static_cast<uint8_t>(src[x] >> 16),
                                                    static_cast<uint8_t>(src[x] >> 8), static_cast<uint8_t>(src[x]));
            for (int dx = 0; dx < scale; ++dx)
                *to++ = c;
        }
        for (int dy = 1; dy < scale; ++dy)
            std::memcpy(pixels + (top + y * scale + dy) * surface->pitch + (left + x0 * scale) * 4,
                        first + x0 * scale, chunk_bytes);
    }
}

} // namespace

void WindowFrontEnd::run(std::promise<bool>& opened)
{
    // The picture goes to the window as it is, without OpenGL: a software
    // OpenGL would cost far more processor time than the copy itself.
    sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int scale = 1;
    SDL_Window* window = open_sdl_window(scale);
    if (!window) {
        opened.set_value(false);
        return;
    }
    const uint32_t wake_event = sdl().RegisterEvents(1);
    if (wake_event == static_cast<uint32_t>(-1)) {
        sdl().DestroyWindow(window);
        sdl().Quit();
        opened.set_value(false);
        return;
    }
    // From here a window destroyed from outside, or the X server gone, ends
    // the run as a close request does.
    end_run_on_x_errors();
    sdl().StartTextInput();
    m_wake_event = wake_event;
    opened.set_value(true);

    serve(window, scale);

    m_wake_event = 0;
    // A window destroyed from outside is not destroyed again: Xlib would
    // report that once SDL has put its own handlers back. The run is ending.
    if (x_window_failed())
        return;
    sdl().StopTextInput();
    sdl().DestroyWindow(window);
    sdl().Quit();
}

void WindowFrontEnd::draw(SDL_Window* window, int scale, WindowFrame& picture, bool& whole)
{
    LineRange lines = picture.update(m_machine);
    SDL_Surface* surface = sdl().GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4)
        return;
    if (whole) {
        lines = {0, screen_height};
        sdl().FillRect(surface, nullptr, 0);
    }
    if (lines.empty())
        return;
    const int left = (surface->w - screen_width * scale) / 2;
    const int top = (surface->h - screen_height * scale) / 2;
    if (left < 0 || top < 0)
        return; // the window is smaller than the picture: nothing fits
    if (SDL_MUSTLOCK(surface) && sdl().LockSurface(surface) != 0)
        return;
    for (int y = lines.first; y < lines.last; ++y)
        copy_line(surface, picture, y, whole, scale, left, top);
    if (SDL_MUSTLOCK(surface))
        sdl().UnlockSurface(surface);
    if (whole) {
        sdl().UpdateWindowSurface(window);
        whole = false;
    } else {
        SDL_Rect band{0, std::max(0, top + lines.first * scale), surface->w, (lines.last - lines.first) * scale};
        sdl().UpdateWindowSurfaceRects(window, &band, 1);
    }
}

bool WindowFrontEnd::take_event(const SDL_Event& e)
{
    machine::Keyboard& keyboard = m_machine.keyboard();
    switch (e.type) {
    case SDL_QUIT:
        host::request_interrupt();
        return false;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            host::request_interrupt();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            return true;
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            keyboard.set_held_shift(0);
        return false;
    case SDL_KEYDOWN:
        keyboard.set_held_shift(shift_bits_from_sdl(static_cast<uint16_t>(sdl().GetModState())));
        if (auto k = key_from_sdl_keydown(e.key.keysym.sym, e.key.keysym.mod))
            press_key(m_machine, *k);
        return false;
    case SDL_KEYUP:
        keyboard.set_held_shift(shift_bits_from_sdl(static_cast<uint16_t>(sdl().GetModState())));
        return false;
    case SDL_TEXTINPUT:
        for (const Pc98Key& k : keys_from_sdl_text(e.text.text, static_cast<uint16_t>(sdl().GetModState())))
            press_key(m_machine, k);
        return false;
    default:
        return false;
    }
}

void WindowFrontEnd::serve(SDL_Window* window, int scale)
{
    WindowFrame picture;
    bool whole = true; // the next draw brings the whole window up to date
    using clock = std::chrono::steady_clock;
    auto last_draw = clock::now() - frame_time;
    bool pending = true;
    while (!m_stop) {
        const auto now = clock::now();
        const auto frame = keys_recently_pressed() || whole ? std::chrono::duration_cast<clock::duration>(frame_time)
                                                           : std::chrono::duration_cast<clock::duration>(idle_frame_time);
        const bool due = now - last_draw >= frame;
        // A change notice is taken only when a redraw is due: until then the
        // notices that follow wake nobody. Without change notices from the
        // wiring, every frame is looked at.
        if (due && (m_changed.exchange(false) || !m_notified))
            pending = true;
        if (pending && due) {
            draw(window, scale, picture, whole);
            last_draw = now;
            pending = !m_notified;
        }
        const auto wait = pending || m_changed.load() ? frame - (now - last_draw)
                                                      : std::chrono::duration_cast<clock::duration>(idle_refresh);
        const int wait_ms = std::max(1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
        SDL_Event e;
        if (!sdl().WaitEventTimeout(&e, wait_ms)) {
            if (!pending)
                pending = true; // the idle refresh
            continue;
        }
        do {
            if (take_event(e))
                pending = whole = true;
        } while (sdl().PollEvent(&e));
    }
}

#else

void WindowFrontEnd::run(std::promise<bool>& opened) { opened.set_value(false); }

#endif

std::unique_ptr<FrontEnd> make_window_front_end(machine::Pc98Machine& m)
{
    return std::make_unique<WindowFrontEnd>(m);
}

} // namespace vantu::frontends
