// The whole program in window mode on a virtual X server (Xvfb): the window
// shows what the headless screenshot shows, and keys typed into the window
// reach the framing screen. Skipped when Xvfb, xdotool or xwd is missing.
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/background_program.h"
#include "common/run_program.h"
#include "common/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using vantu::testing::BackgroundProgram;
using vantu::testing::have_tool;
using vantu::testing::run_command;
using vantu::testing::shell_quote;
using vantu::testing::TempDir;
using vantu::testing::VirtualDisplay;

// An RGB picture, 3 bytes per dot, top line first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

std::optional<Picture> read_png(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr))
        return std::nullopt;
    return p;
}

uint32_t be32(const std::string& s, std::size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at]) << 24 | static_cast<unsigned char>(s[at + 1]) << 16 |
                                 static_cast<unsigned char>(s[at + 2]) << 8 | static_cast<unsigned char>(s[at + 3]));
}

int mask_shift(uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Decodes an X window dump (xwd: ZPixmap, 24 or 32 bits per dot).
std::optional<Picture> decode_xwd(const std::string& d)
{
    if (d.size() < 100)
        return std::nullopt;
    const uint32_t header_size = be32(d, 0), format = be32(d, 8), width = be32(d, 16), height = be32(d, 20);
    const uint32_t byte_order = be32(d, 28), bits_per_pixel = be32(d, 44), bytes_per_line = be32(d, 48);
    const uint32_t red_mask = be32(d, 56), green_mask = be32(d, 60), blue_mask = be32(d, 64);
    const uint32_t ncolors = be32(d, 76);
    if (format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24))
        return std::nullopt;
    const std::size_t start = header_size + static_cast<std::size_t>(ncolors) * 12;
    if (d.size() < start + static_cast<std::size_t>(bytes_per_line) * height)
        return std::nullopt;
    Picture p;
    p.width = static_cast<int>(width);
    p.height = static_cast<int>(height);
    p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    const int bytes = static_cast<int>(bits_per_pixel / 8);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * static_cast<std::size_t>(bytes);
            uint32_t v = 0;
            for (int b = 0; b < bytes; ++b) {
                const uint32_t byte = static_cast<unsigned char>(d[at + static_cast<std::size_t>(b)]);
                v |= byte_order == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
            }
            uint8_t* out = &p.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = static_cast<uint8_t>((v & red_mask) >> mask_shift(red_mask));
            out[1] = static_cast<uint8_t>((v & green_mask) >> mask_shift(green_mask));
            out[2] = static_cast<uint8_t>((v & blue_mask) >> mask_shift(blue_mask));
        }
    }
    return p;
}

bool write_png(const Picture& p, const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, p.rgb.data(), 0, nullptr) != 0;
}

// Dots of the window (scaled by a whole factor) that differ from the 640 x 400 picture; -1 when the sizes do not fit.
long differing_dots(const Picture& window, const Picture& screen)
{
    if (screen.width != 640 || screen.height != 400 || window.width % 640 != 0 || window.width / 640 * 400 != window.height)
        return -1;
    const int f = window.width / 640;
    long differ = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c)
                if (window.rgb[(static_cast<std::size_t>(y * f) * static_cast<std::size_t>(window.width) + static_cast<std::size_t>(x * f)) * 3 + static_cast<std::size_t>(c)] !=
                    screen.rgb[(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)]) {
                    ++differ;
                    break;
                }
    return differ;
}

// The memory map of a process (its libraries among it).
std::string maps_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tool("Xvfb") || !have_tool("xvfb-run") || !have_tool("xdotool") || !have_tool("xwd"))
            GTEST_SKIP() << "needs Xvfb (xvfb), xdotool and xwd (x11-apps)";
    }

    // The environment of a run in dir, on the framing screen after the trial read.
    static std::map<std::string, std::string> env_in(const TempDir& dir, const std::string& display_mode,
                                                     const std::string& keys)
    {
        std::filesystem::create_directories(dir / "tmp");
        return {{"HOME", dir.path()},
                {"XDG_STATE_HOME", dir / "state"},
                {"TMP", dir / "tmp/"},
                {"VANTU_DISPLAY", display_mode},
                {"VANTU_CHARSET", "utf8"},
                {"VANTU_SCANNER", "sim"},
                {"VANTU_KEYS", keys}};
    }

    // The id of the program's window, once it is there.
    static std::string find_window(const VirtualDisplay& x, BackgroundProgram& program)
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end && !program.exited()) {
            auto r = x.run("xdotool search --name '^Vantu$'");
            if (r.status == 0 && !r.output.empty())
                return r.output.substr(0, r.output.find('\n'));
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
};

TEST_F(WindowRun, WindowShowsWhatTheHeadlessScreenshotShows)
{
    // The help page over the trial read's picture: a screen that stays still
    // while the program waits for a key.
    TempDir headless;
    const std::string shot = headless / "help.png";
    vantu::testing::ProgramRun ref;
    ref.args = {"-sb", headless / "out"};
    ref.cwd = headless.path();
    ref.env = env_in(headless, "none", "WAIT:642 HELP SHOT:" + shot);
    vantu::testing::run_program(ref);
    auto expected = read_png(shot);
    ASSERT_TRUE(expected) << "no headless screenshot";

    VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    TempDir dir;
    auto env = env_in(dir, "window", "WAIT:642 HELP");
    env["DISPLAY"] = x.name();
    BackgroundProgram program({"-sb", dir / "out"}, env, dir.path());
    const std::string window = find_window(x, program);
    ASSERT_FALSE(window.empty()) << "no window; standard error:\n" << program.err();
    EXPECT_NE(maps_of(program.pid()).find("libSDL2"), std::string::npos) << "a window without SDL2?";

    long differ = -1;
    std::optional<Picture> seen;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        auto dump = x.run("xwd -silent -id " + window);
        if (auto now = decode_xwd(dump.output)) {
            seen = std::move(now);
            differ = differing_dots(*seen, *expected);
            if (differ == 0)
                break;
        }
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(differ, 0) << "dots of the window that differ from the headless screenshot";
    if (differ != 0 && seen) {
        // Keep both pictures for a look.
        const std::string kept = ::testing::TempDir() + "vantu-window-" + std::to_string(getpid());
        write_png(*seen, kept + "-window.png");
        write_png(*expected, kept + "-headless.png");
        ADD_FAILURE() << "pictures kept in " << kept << "-window.png and -headless.png; standard error:\n"
                      << program.err();
    }

    // Escape leaves the help page, a second one the framing screen: the run ends well.
    // A key that arrives while the framing screen is drawn again is dropped with its
    // key buffer, so on a busy machine Escape is pressed until the run has ended.
    x.run("xdotool windowfocus --sync " + window);
    for (int pressed = 0; pressed < 20 && !program.exited(); ++pressed) {
        x.run("xdotool key Escape");
        for (int i = 0; i < 15 && !program.exited(); ++i)
            std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(program.wait(30s), 0) << program.err();
}

TEST_F(WindowRun, KeysInTheWindowMoveTheFrame)
{
    // The saved settings after UP UP RIGHT and ESC on the framing screen,
    // headless, and without any key.
    auto saved_after = [&](const std::string& keys) {
        TempDir d;
        vantu::testing::ProgramRun run;
        run.args = {"-sb", d / "out"};
        run.cwd = d.path();
        run.env = env_in(d, "none", keys);
        vantu::testing::run_program(run);
        std::ifstream f(d / "tmp/~VNTUNDO.TMP", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const std::string moved = saved_after("WAIT:642 UP UP RIGHT ESC");
    const std::string unmoved = saved_after("WAIT:642 ESC");
    ASSERT_FALSE(moved.empty());
    ASSERT_NE(moved, unmoved);

    VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    TempDir dir;
    auto env = env_in(dir, "window", "WAIT:642");
    env["DISPLAY"] = x.name();
    BackgroundProgram program({"-sb", dir / "out"}, env, dir.path());
    const std::string window = find_window(x, program);
    ASSERT_FALSE(window.empty()) << "no window; standard error:\n" << program.err();
    // The panel is on standard error once the framing screen is up; keys
    // typed before its first poll would be thrown away with the buffer.
    ASSERT_TRUE(program.wait_for_err("(ppi)", 60s)) << program.err();
    std::this_thread::sleep_for(1500ms);
    x.run("xdotool windowfocus --sync " + window);
    x.run("xdotool key --delay 200 Up Up Right");
    std::this_thread::sleep_for(1000ms);
    x.run("xdotool key Escape");
    ASSERT_EQ(program.wait(30s), 0) << program.err();

    std::ifstream f(dir / "tmp/~VNTUNDO.TMP", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, moved);
}

// The window destroyed from outside or its X server killed, on the framing
// screen, while the scanner is slow to attach or as soon as the scan (a
// second's worth of passes) begins, ends the run as a close request does: the interruption message,
// status 255, the scanner released, no lock, bank or output file left, and no
// word from Xlib. Each case on a server of its own, all at once.
TEST_F(WindowRun, WindowOrServerGoingAwayEndsTheRunCleanly)
{
    struct Case {
        const char* what;
        const char* scanner;  // VANTU_SCANNER
        std::vector<std::string> options; // before the output name
        const char* keys;
        const char* when;     // what standard error shows when the window goes
        bool kill_server;     // the server killed, else the window destroyed
        std::string err{};    // what the run wrote
        int status = -1;      // how it ended
        std::vector<std::string> left{}; // files left in the temporary and output directories
        std::chrono::milliseconds after{500}; // how long after `when` the window goes
    };
    // The console's words for the attach ("[ESC] を押し続けると") and a pass
    // ("を走査します").
    const char* const attaching = "[ESC] \xe3\x82\x92\xe6\x8a\xbc\xe3\x81\x97\xe7\xb6\x9a\xe3\x81\x91\xe3\x82\x8b";
    const char* const scanning = "\xe3\x82\x92\xe8\xb5\xb0\xe6\x9f\xbb\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99";
    Case cases[] = {
        {"window closed on the framing screen", "sim", {"-sb", "-ps-"}, "", "(ppi)", false},
        {"server killed on the framing screen", "sim", {"-sb", "-ps-"}, "", "(ppi)", true},
        {"server killed while the scanner attaches", "sim,answer=400", {"-sb", "-ps-"}, "RET", attaching, true},
        {"server killed during the scan", "sim", {"-sb", "-ps-"}, "RET", scanning, true, {}, -1, {}, 0ms},
    };
    auto run_case = [&](Case& c) {
        VirtualDisplay x;
        if (x.name().empty()) {
            c.err = "Xvfb did not start";
            return;
        }
        TempDir dir;
        auto env = env_in(dir, "window", c.keys);
        env["DISPLAY"] = x.name();
        env["VANTU_CONSOLE"] = "raw";
        env["VANTU_SCANNER"] = c.scanner;
        // The whole bed at 16000 dots per metre: 1600 x 2560 dots a pass.
        std::ofstream(dir / "tmp/~VNTUNDO.TMP", std::ios::binary)
            << "[PROG_NAME] Vantu.exe version0.32\nreso\t16000,16000\nsize\t1600,2560\npos\t0,0\nlen\t6400,10240\n";
        std::filesystem::create_directories(dir / "out");
        std::vector<std::string> args = c.options;
        args.push_back(dir / "out/scan");
        BackgroundProgram program(args, env, dir.path());
        const std::string window = find_window(x, program);
        if (window.empty() || !program.wait_for_err(c.when, 60s)) {
            c.err = "never reached: " + program.err();
            return;
        }
        std::this_thread::sleep_for(c.after);
        if (c.kill_server)
            x.kill_server();
        else
            x.run("xdotool windowclose " + window);
        c.status = program.wait(30s);
        c.err = program.err();
        for (const char* sub : {"tmp", "out"})
            for (const auto& e : std::filesystem::directory_iterator(dir / sub))
                if (e.path().filename() != "~VNTIMAG.frm" && e.path().filename() != "~VNTUNDO.TMP")
                    c.left.push_back(e.path().string());
    };
    std::vector<std::thread> runs;
    for (Case& c : cases)
        runs.emplace_back(run_case, std::ref(c));
    for (std::thread& t : runs)
        t.join();
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, 255) << c.what << "\n" << c.err;
        // 中断しました.
        const std::string interrupted = "[Vantu]: \xe4\xb8\xad\xe6\x96\xad\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f.\r\n";
        EXPECT_NE(c.err.find(interrupted), std::string::npos) << c.what << "\n" << c.err;
        for (const char* word : {"X Error", "BadWindow", "X connection", "XIO", "left attached"})
            EXPECT_EQ(c.err.find(word), std::string::npos) << c.what << ": " << word << "\n" << c.err;
        EXPECT_TRUE(c.left.empty()) << c.what << ": " << ::testing::PrintToString(c.left);
    }
}

} // namespace

namespace {

// A display name with no server behind it (no socket, no lock file).
std::string stale_display()
{
    for (int n = 99; n < 200; ++n) {
        const std::string id = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + id) && !std::filesystem::exists("/tmp/.X" + id + "-lock"))
            return ":" + id;
    }
    return ":199";
}

// The display choice never hangs: a window asked for where none can be had
// ends the run at once with "画面を開けません."; without VANTU_DISPLAY a display
// server that does not answer leaves the run headless (standard input and
// error are no terminals here).
TEST(DisplayChoice, NoWindowToBeHadNeverHangs)
{
    const std::string stale = stale_display();
    struct Case {
        const char* name;
        std::map<std::string, std::string> env; // besides the run's own
        int status;
        const char* err; // standard error ends with this (then, when refused, one line saying why)
    };
    const Case cases[] = {
        {"window, no display at all", {{"VANTU_DISPLAY", "window"}}, 255, "[Vantu]: 画面を開けません.\r\n"},
        {"window, stale DISPLAY", {{"VANTU_DISPLAY", "window"}, {"DISPLAY", stale}}, 255,
         "[Vantu]: 画面を開けません.\r\n"},
        {"window, SDL's offscreen driver", {{"VANTU_DISPLAY", "window"}, {"SDL_VIDEODRIVER", "offscreen"}}, 255,
         "[Vantu]: 画面を開けません.\r\n"},
        {"window, SDL's dummy driver", {{"VANTU_DISPLAY", "window"}, {"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", stale}},
         255, "[Vantu]: 画面を開けません.\r\n"},
        {"no choice, stale DISPLAY", {{"DISPLAY", stale}}, 0, "[Vantu]: 中止します.\r\n"},
        {"no choice, offscreen driver", {{"SDL_VIDEODRIVER", "offscreen"}}, 0, "[Vantu]: 中止します.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directories(dir / "tmp");
        std::map<std::string, std::string> env = {{"HOME", dir.path()},
                                                  {"XDG_STATE_HOME", dir / "state"},
                                                  {"TMP", dir / "tmp/"},
                                                  {"VANTU_CHARSET", "utf8"},
                                                  {"VANTU_KEYS", "WAIT:642 ESC"}};
        env.insert(c.env.begin(), c.env.end());
        BackgroundProgram program({"-sb", dir / "out"}, env, dir.path());
        // Far more than the second or two it may take: a hang, not a speed.
        EXPECT_EQ(program.wait(20s), c.status) << program.err();
        // Standard error is read on a thread of its own: it may lag the end.
        const std::string tail = c.err;
        std::string err = program.err();
        for (int tries = 0; tries < 100 && err.find(tail) == std::string::npos; ++tries) {
            std::this_thread::sleep_for(20ms);
            err = program.err();
        }
        if (c.status == 255) {
            // The refusal, then what stood in the way on a line of its own.
            const std::size_t at = err.rfind(tail);
            ASSERT_NE(at, std::string::npos) << err;
            const std::string why = err.substr(at + tail.size());
            EXPECT_EQ(why.rfind("vantu: window: ", 0), 0u) << err;
            EXPECT_EQ(why.find('\n'), why.size() - 1) << err;
        } else {
            EXPECT_TRUE(err.size() >= tail.size() && err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
                << err;
        }
    }
}

// SDL2, and the libraries it brings, are loaded only when a window is wanted:
// a headless run has none of them in its memory (a window run has them, as
// WindowShowsWhatTheHeadlessScreenshotShows checks).
TEST_F(WindowRun, AHeadlessRunLoadsNoSdl)
{
    TempDir headless;
    vantu::testing::ProgramRun run;
    run.args = {"-sb", headless / "out"};
    run.cwd = headless.path();
    run.env = env_in(headless, "none", "WAIT:642 ESC");
    std::string maps;
    run.hold_when = "試し読み中です.";
    run.while_held = [&](pid_t pid) { maps = maps_of(pid); };
    vantu::testing::run_program(run);
    ASSERT_NE(maps.find("/vantu"), std::string::npos) << "the run was not held";
    EXPECT_EQ(maps.find("libSDL2"), std::string::npos);
    EXPECT_EQ(maps.find("libX11"), std::string::npos);
}

// Without VANTU_DISPLAY, a display server that answers gets the window.
TEST_F(WindowRun, AnAnsweringDisplayGetsTheWindowUnasked)
{
    VirtualDisplay x;
    ASSERT_FALSE(x.name().empty()) << "Xvfb did not start";
    TempDir dir;
    auto env = env_in(dir, "window", "WAIT:642");
    env.erase("VANTU_DISPLAY");
    env["DISPLAY"] = x.name();
    BackgroundProgram program({"-sb", dir / "out"}, env, dir.path());
    // Headless, the run would end for want of keys instead.
    const std::string window = find_window(x, program);
    ASSERT_FALSE(window.empty()) << "no window; standard error:\n" << program.err();
    ASSERT_TRUE(program.wait_for_err("(ppi)", 60s)) << program.err();
    std::this_thread::sleep_for(1000ms);
    x.run("xdotool windowfocus --sync " + window);
    x.run("xdotool key Escape");
    EXPECT_EQ(program.wait(30s), 0) << program.err();
}

} // namespace
