// The saved-settings file: its exact bytes, loading by position the way the
// formatted scan reads, the frame that is not taken, and symbolic links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/run_program.h"
#include "host/files.h"
#include "src/driver/settings_file.h"

using namespace vantu;
using vantu::testing::TempDir;

namespace {

const std::string default_file = "[PROG_NAME] Vantu.exe version0.32\n"
                                 "reso\t4000,4000\n"
                                 "size\t400,400\n"
                                 "pos\t1600,2560\n"
                                 "len\t3200,5120\n";

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The eight values the file holds, for comparing.
struct Saved {
    uint32_t x_res, y_res;
    uint16_t width, height, pos_x, pos_y, len_x, len_y;
    bool operator==(const Saved&) const = default;
};

Saved saved_of(const ScanSettings& s)
{
    return {s.geometry.x_res, s.geometry.y_res, s.geometry.width, s.geometry.height,
            s.frame.pos_x,    s.frame.pos_y,    s.frame.len_x,    s.frame.len_y};
}

std::ostream& operator<<(std::ostream& o, const Saved& v)
{
    return o << "reso " << v.x_res << "," << v.y_res << " size " << v.width << "," << v.height << " pos " << v.pos_x
             << "," << v.pos_y << " len " << v.len_x << "," << v.len_y;
}

const Saved defaults{4000, 4000, 400, 400, 1600, 2560, 3200, 5120};

} // namespace

TEST(SettingsFile, MissingFileChangesNothing)
{
    TempDir d;
    ScanSettings s;
    EXPECT_EQ(settings_load(s, d / "~VNTUNDO.TMP"), -1);
    EXPECT_EQ(saved_of(s), defaults);
}

TEST(SettingsFile, DefaultsGiveTheNinetyByteFile)
{
    TempDir d;
    ScanSettings s;
    ASSERT_EQ(settings_save(s, d / "~VNTUNDO.TMP"), 0);
    std::string bytes = read_file(d / "~VNTUNDO.TMP");
    EXPECT_EQ(bytes.size(), 90u);
    EXPECT_EQ(bytes, default_file);
}

TEST(SettingsFile, SavedValuesComeBack)
{
    TempDir d;
    ScanSettings s;
    s.geometry.x_res = 64000;
    s.geometry.y_res = 254;
    s.geometry.width = 65535;
    s.geometry.height = 1;
    s.frame = {0, 0, 6400, 10240};
    ASSERT_EQ(settings_save(s, d / "f"), 0);
    EXPECT_EQ(read_file(d / "f"), "[PROG_NAME] Vantu.exe version0.32\nreso\t64000,254\nsize\t65535,1\n"
                                  "pos\t0,0\nlen\t6400,10240\n");
    ScanSettings t;
    ASSERT_EQ(settings_load(t, d / "f"), 0);
    EXPECT_EQ(saved_of(t), saved_of(s));
    // The unit codes are not touched by a load.
    EXPECT_EQ(t.geometry.x_res_unit, 0);
}

TEST(SettingsFile, LoadingTakesValuesByPosition)
{
    struct Case {
        const char* name;
        std::string bytes;
        Saved expected;
    } cases[] = {
        {"any three words on line 1",
         "one two three\nreso\t8000,9000\nsize\t300,200\npos\t100,200\nlen\t1000,2000\n",
         {8000, 9000, 300, 200, 100, 200, 1000, 2000}},
        {"lines in another order: size goes into the resolution",
         "[PROG_NAME] Vantu.exe version0.32\nsize\t300,200\nreso\t5000,6000\npos\t100,200\nlen\t1000,2000\n",
         {300, 200, 5000, 6000, 100, 200, 1000, 2000}},
        {"short file: the rest keeps its values",
         "[PROG_NAME] Vantu.exe version0.32\nreso\t8000,9000\nsize\t12",
         {8000, 9000, 12, 400, 1600, 2560, 3200, 5120}},
        {"only the first line", "[PROG_NAME] Vantu.exe version0.32\n", defaults},
        {"empty file", "", defaults},
        {"resolution out of range is loaded as it is",
         "[PROG_NAME] Vantu.exe version0.32\nreso\t100,100000\nsize\t400,400\npos\t1600,2560\nlen\t3200,5120\n",
         {100, 100000, 400, 400, 1600, 2560, 3200, 5120}},
        {"CR LF line ends read the same",
         "[PROG_NAME] Vantu.exe version0.32\r\nreso\t8000,9000\r\nsize\t300,200\r\npos\t0,0\r\nlen\t6400,10240\r\n",
         {8000, 9000, 300, 200, 0, 0, 6400, 10240}},
        {"a value that does not convert keeps its value",
         "[PROG_NAME] Vantu.exe version0.32\nreso\t8000,\nsize\t300,200\npos\t0,0\nlen\t256,abc\n",
         {8000, 4000, 300, 200, 0, 0, 256, 5120}},
        // Without its ",", the line's scan stops after the first value; the
        // next scan takes "9000" as its word and fails on "size", and the
        // scan after it reads the size line into the frame position.
        {"a missing comma shifts the later lines",
         "a b c\nreso\t8000 9000\nsize\t300,200\npos\t1000,2000\nlen\t3,4\n",
         {8000, 4000, 400, 400, 300, 200, 1000, 2000}},
        {"values beyond 16 bits stop at the largest",
         "a b c\nreso\t99999999999,4000\nsize\t70000,200\n",
         {0xFFFFFFFFu, 4000, 65535, 200, 1600, 2560, 3200, 5120}},
    };
    for (const Case& c : cases) {
        TempDir d;
        write_file(d / "f", c.bytes);
        ScanSettings s;
        EXPECT_EQ(settings_load(s, d / "f"), 0) << c.name;
        EXPECT_EQ(saved_of(s), c.expected) << c.name;
    }
}

TEST(SettingsFile, FrameOffTheBedIsNotTaken)
{
    const FrameArea kept{1600, 2560, 3200, 5120};
    struct Case {
        const char* pos_len;
        FrameArea expected;
    } cases[] = {
        {"pos\t3200,5120\nlen\t3200,5120\n", {3200, 5120, 3200, 5120}}, // ends exactly at the bed's edges
        {"pos\t0,0\nlen\t256,256\n", {0, 0, 256, 256}},                 // the smallest frame
        {"pos\t3201,0\nlen\t3200,5120\n", kept},                       // x beyond 6400
        {"pos\t0,5121\nlen\t3200,5120\n", kept},                       // y beyond 10240
        {"pos\t0,0\nlen\t255,5120\n", kept},                           // too narrow
        {"pos\t0,0\nlen\t3200,255\n", kept},                           // too short
        {"pos\t65535,0\nlen\t3200,5120\n", kept},                      // no 16-bit wrap lets it through
        {"pos\t100,100\n", {100, 100, 3200, 5120}},                      // the lengths kept fit the new position
        {"pos\t6000,100\n", kept},                                       // they do not fit this one
    };
    for (const Case& c : cases) {
        TempDir d;
        write_file(d / "f", std::string("v 0.32 x\nreso\t8000,8000\nsize\t10,20\n") + c.pos_len);
        ScanSettings s;
        ASSERT_EQ(settings_load(s, d / "f"), 0);
        // The resolution and size lines are taken either way.
        EXPECT_EQ(saved_of(s), (Saved{8000, 8000, 10, 20, c.expected.pos_x, c.expected.pos_y, c.expected.len_x,
                                      c.expected.len_y}))
            << c.pos_len;
    }
}

TEST(SettingsFile, AnyContentIsSafe)
{
    // A word far longer than any buffer, NUL bytes and high bytes: read
    // without harm, values that do not convert stay.
    std::string huge(200000, 'w');
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    for (const std::string& bytes : {huge, binary + binary, "a b c " + huge + " 5,6", std::string("a\0b c\nreso 1\0,2", 16)}) {
        TempDir d;
        write_file(d / "f", bytes);
        ScanSettings s;
        EXPECT_EQ(settings_load(s, d / "f"), 0);
        EXPECT_EQ(s.frame.len_x, 3200);
    }
}

TEST(SettingsFile, SymbolicLinkIsNeitherReadNorWrittenThrough)
{
    TempDir d;
    write_file(d / "real", "a b c\nreso\t8000,8000\n");
    ASSERT_EQ(symlink((d / "real").c_str(), (d / "~VNTUNDO.TMP").c_str()), 0);
    ScanSettings s;
    EXPECT_EQ(settings_load(s, d / "~VNTUNDO.TMP"), -1);
    EXPECT_EQ(saved_of(s), defaults);

    EXPECT_EQ(settings_save(s, d / "~VNTUNDO.TMP"), -1);
    EXPECT_EQ(read_file(d / "real"), "a b c\nreso\t8000,8000\n");
    // A dangling link does not create its target either.
    ASSERT_EQ(symlink((d / "target").c_str(), (d / "dangling").c_str()), 0);
    EXPECT_EQ(settings_save(s, d / "dangling"), -1);
    EXPECT_FALSE(std::filesystem::exists(d / "target"));
}

TEST(SettingsFile, SaveFailures)
{
    TempDir d;
    ScanSettings s;
    EXPECT_EQ(settings_save(s, d / "no/such/dir/f"), -1);
    // The create, the write, the close or the rename into place fails: the
    // file saved before is still there as it was, and nothing else is left.
    const std::string old_file = "[PROG_NAME] Vantu.exe version0.32\nreso\t8000,8000\n";
    for (unsigned long op : {1ul, 2ul, 3ul, 4ul}) {
        write_file(d / "f", old_file);
        host::set_file_fault(op, host::FaultRepeat::Once);
        EXPECT_EQ(settings_save(s, d / "f"), -1) << op;
        host::set_file_fault(0, host::FaultRepeat::Once);
        EXPECT_EQ(read_file(d / "f"), old_file) << op;
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(d.path()))
            files += e.is_regular_file() || e.is_symlink();
        EXPECT_EQ(files, 1u) << "a temporary file stayed after operation " << op;
    }
    EXPECT_EQ(settings_save(s, d / "f"), 0);
    EXPECT_EQ(read_file(d / "f"), default_file);
}

// The file is the user's own: mode 0600 whatever the umask, also when it
// replaces one that others could read.
TEST(SettingsFile, SavedFileIsPrivate)
{
    TempDir d;
    write_file(d / "f", "old");
    ASSERT_EQ(chmod((d / "f").c_str(), 0644), 0);
    const mode_t saved_umask = umask(0);
    ScanSettings s;
    const int16_t r = settings_save(s, d / "f");
    umask(saved_umask);
    ASSERT_EQ(r, 0);
    struct stat st {};
    ASSERT_EQ(stat((d / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Only a short prefix of the file is read (a few KB: the five lines take about
// a hundred bytes), so a huge or sparse file planted in a shared directory
// cannot hold the start-up: values that lie beyond it are not seen.
TEST(SettingsFile, OnlyAShortPrefixIsRead)
{
    struct Case {
        std::size_t padding; // blanks between the first line and the values
        uint32_t x_res;      // what the load gives
    } cases[] = {{100, 8000}, {3000, 8000}, {5000, 4000}, {1000000, 4000}};
    for (const Case& c : cases) {
        TempDir d;
        write_file(d / "f", "[PROG_NAME] Vantu.exe version0.32" + std::string(c.padding, ' ') + "\nreso\t8000,8000\n");
        ScanSettings s;
        EXPECT_EQ(settings_load(s, d / "f"), 0);
        EXPECT_EQ(s.geometry.x_res, c.x_res) << c.padding << " blanks";
    }
}
