// The screenshot PNG, decoded by an independent reader (Python's PIL): a known
// plane picture under the palette, with text over it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine/keyboard.h"
#include "machine/pc98_machine.h"

namespace vantu::machine {
namespace {

// A Python with PIL, or empty.
std::string python_with_pil()
{
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        std::string cmd = std::string(py) + " -c 'import PIL.Image' 2>/dev/null";
        if (std::system(cmd.c_str()) == 0)
            return py;
    }
    return "";
}

// Pixels of a PNG at the given dots, read by PIL: size first, then R G B per dot.
std::vector<int> read_with_pil(const std::string& python, const std::string& path,
                               const std::vector<std::pair<int, int>>& dots)
{
    std::ostringstream script;
    script << "import PIL.Image\n"
           << "im = PIL.Image.open('" << path << "')\n"
           << "print(im.mode, im.size[0], im.size[1])\n"
           << "im = im.convert('RGB')\n";
    for (auto [x, y] : dots)
        script << "print(*im.getpixel((" << x << ", " << y << ")))\n";
    const std::string script_path = path + ".py";
    if (std::FILE* f = std::fopen(script_path.c_str(), "w")) {
        std::fputs(script.str().c_str(), f);
        std::fclose(f);
    }
    std::vector<int> values;
    std::FILE* p = popen((python + " " + script_path).c_str(), "r");
    if (p == nullptr)
        return values;
    char mode[8] = {};
    int w = 0, h = 0;
    if (std::fscanf(p, "%7s %d %d", mode, &w, &h) == 3 && std::string(mode) == "RGB") {
        values = {w, h};
        int v;
        while (std::fscanf(p, "%d", &v) == 1)
            values.push_back(v);
    }
    pclose(p);
    return values;
}

class Screenshot : public ::testing::Test {
protected:
    std::string python = python_with_pil();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantu_shot_" + std::to_string(getpid()));

    void SetUp() override
    {
        if (python.empty())
            GTEST_SKIP() << "no python3 with PIL";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(Screenshot, PlanesThroughThePaletteWithTextOverThem)
{
    Pc98Machine pc98(MachineOptions{});
    // Grey palette with entry 5 red-ish to tell components apart.
    for (uint8_t i = 0; i < 16; ++i) {
        pc98.out8(0xA8, i);
        pc98.out8(0xAC, i);
        pc98.out8(0xAA, i);
        pc98.out8(0xAE, i);
    }
    pc98.out8(0xA8, 5);
    pc98.out8(0xAC, 14);
    pc98.out8(0xAA, 3);
    pc98.out8(0xAE, 1);
    // Pixel value 5 (planes 0 and 2) on lines 0-63 at dots 0-15; 12 (planes 2, 3) at dot 600 of line 300.
    for (int y = 0; y < 64; ++y) {
        pc98.plane(0)[80 * y] = pc98.plane(0)[80 * y + 1] = 0xFF;
        pc98.plane(2)[80 * y] = pc98.plane(2)[80 * y + 1] = 0xFF;
    }
    pc98.plane(2)[80 * 300 + 75] = 0x80;
    pc98.plane(3)[80 * 300 + 75] = 0x80;
    BiosRegs on;
    on.ax = 0x4000;
    pc98.int18(on);
    // "A" in red at the top-left, a reverse blank cyan cell in row 2, column 1.
    pc98.console_input("\e[1;1H\e[31mA\e[3;2H\e[36;7m \e[m");

    const std::string path = (dir / "screen.png").string();
    ASSERT_TRUE(write_screenshot(pc98, path));
    // Unifont "A": line 4 is 0x18, dots 3 and 4 set.
    const std::vector<int> got = read_with_pil(python, path, {{3, 4}, {0, 4}, {12, 20}, {600, 300}, {601, 300},
                                                             {8, 32}, {15, 47}, {16, 32}, {5, 396}, {0, 396}});
    ASSERT_EQ(got.size(), 2u + 3 * 10);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 2), (std::vector<int>{640, 400}));
    auto dot = [&](int i) { return std::vector<int>(got.begin() + 2 + 3 * i, got.begin() + 5 + 3 * i); };
    EXPECT_EQ(dot(0), (std::vector<int>{255, 0, 0})) << "glyph dot of A in red";
    EXPECT_EQ(dot(1), (std::vector<int>{238, 51, 17})) << "beside it the graphics: entry 5 = (14, 3, 1) x 17";
    EXPECT_EQ(dot(2), (std::vector<int>{238, 51, 17})) << "a blank cell lets the graphics through";
    EXPECT_EQ(dot(3), (std::vector<int>{204, 204, 204})) << "entry 12";
    EXPECT_EQ(dot(4), (std::vector<int>{0, 0, 0})) << "entry 0";
    EXPECT_EQ(dot(5), (std::vector<int>{0, 255, 255})) << "a reverse blank cell is solid colour";
    EXPECT_EQ(dot(6), (std::vector<int>{0, 255, 255}));
    EXPECT_EQ(dot(7), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(dot(8), (std::vector<int>{0, 0, 0})) << "function-key line: no label at column 0";
    EXPECT_EQ(dot(9), (std::vector<int>{0, 0, 0}));
}

TEST_F(Screenshot, FunctionKeyLabelsAndHiddenText)
{
    Pc98Machine pc98(MachineOptions{});
    const std::string with_text = (dir / "text.png").string();
    const std::string without_text = (dir / "no_text.png").string();
    ASSERT_TRUE(write_screenshot(pc98, with_text));
    BiosRegs off;
    off.ax = 0x0D00;
    pc98.int18(off);
    ASSERT_TRUE(write_screenshot(pc98, without_text));
    const std::vector<int> a = read_with_pil(python, with_text, {{48, 390}, {47, 390}});
    const std::vector<int> b = read_with_pil(python, without_text, {{48, 390}});
    EXPECT_EQ(a, (std::vector<int>{640, 400, 255, 255, 255, 0, 0, 0})) << "label f1 begins at column 6";
    EXPECT_EQ(b, (std::vector<int>{640, 400, 0, 0, 0})) << "text switched off";
}

TEST_F(Screenshot, ShotWordOfTheKeyScriptAndAFailedWrite)
{
    const std::string path = (dir / "shot.png").string();
    MachineOptions o;
    o.key_script = "SHOT:" + path + " RET";
    Pc98Machine pc98(o);
    BiosRegs r;
    r.ax = 0x0500;
    pc98.int18(r);
    EXPECT_EQ(r.ax, 0x1C0D);
    EXPECT_EQ(read_with_pil(python, path, {}), (std::vector<int>{640, 400}));

    const std::string nowhere = (dir / "missing" / "x.png").string();
    EXPECT_FALSE(write_screenshot(pc98, nowhere));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// What stands at the screenshot's path: a regular file is replaced by the
// whole picture; a FIFO is not waited on, a link is not written through, a
// device node and a directory are not touched. A screenshot that cannot be
// written leaves the path as it was and no file of its own beside it. A
// watchdog opens a FIFO's other end after a while, so that a write that waits
// on it still ends, and tells.
TEST_F(Screenshot, OnlyARegularFileAtThePathIsReplaced)
{
    enum class At { Nothing, File, Fifo, Link, Device, Directory };
    struct Case {
        const char* what;
        At at;
        bool written;
    } cases[] = {
        {"nothing", At::Nothing, true},  {"a regular file", At::File, true}, {"a FIFO", At::Fifo, false},
        {"a link", At::Link, false},     {"a device node", At::Device, false}, {"a directory", At::Directory, false},
    };
    // A write into a FIFO whose reader has gone fails instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    MachineOptions o;
    Pc98Machine pc98(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path case_dir = dir / ("case" + std::to_string(&c - cases));
        std::filesystem::create_directories(case_dir);
        const std::string path = (case_dir / "shot.png").string();
        const std::string victim = case_dir.string() + ".victim";
        std::ofstream(victim) << "someone else's";
        switch (c.at) {
        case At::Nothing: break;
        case At::File: std::ofstream(path) << "an old picture"; break;
        case At::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case At::Link: ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); break;
        case At::Device:
            // The numbers of /dev/full, where every write fails; only root may make one.
            if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
                continue;
            break;
        case At::Directory: std::filesystem::create_directory(path); break;
        }

        std::atomic<bool> done{false};
        std::atomic<bool> watchdog_fired{false};
        std::thread watchdog([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            while (!done) {
                watchdog_fired = true;
                int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (fd >= 0)
                    close(fd);
            }
        });
        const bool written = write_screenshot(pc98, path);
        done = true;
        watchdog.join();

        EXPECT_FALSE(watchdog_fired) << "the screenshot waited on a FIFO";
        EXPECT_EQ(written, c.written);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << "the path was removed";
        switch (c.at) {
        case At::Nothing:
        case At::File: EXPECT_EQ(read_with_pil(python, path, {}), (std::vector<int>{640, 400})); break;
        case At::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
        case At::Link: EXPECT_TRUE(S_ISLNK(st.st_mode)); break;
        case At::Device: EXPECT_TRUE(S_ISCHR(st.st_mode)); break;
        case At::Directory: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
        }
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's") << "written through the link";
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(case_dir)) {
            if (e.path().extension() != ".py") // the reader's script
                names.push_back(e.path().filename().string());
        }
        EXPECT_EQ(names.size(), 1u) << "a file of the screenshot's own stayed beside the path";
    }
}

} // namespace
} // namespace vantu::machine
