// The long options for scripts, through the whole program: --frame scans the
// frame it names at once, as a framing screen confirmed over that frame would;
// --replace puts a new picture over an old one without the question, and only
// once the new one is whole.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/headless_scan.h"
#include "common/tmpfs_mount.h"

using namespace vantu::testing;

namespace {

// The key script that takes the framing screen's default frame (1600, 2560,
// 3200, 5120) to the whole bed: CTRL moves and sizes 256 units at a time, and
// the moves stop at the bed's edges.
std::string whole_bed_keys()
{
    std::string keys;
    auto repeat = [&](const char* key, int n) {
        for (int i = 0; i < n; ++i)
            keys += std::string(key) + " ";
    };
    repeat("CTRL+DOWN", 7);
    repeat("CTRL+LEFT", 10);
    repeat("CTRL+SHIFT+UP", 13);
    repeat("CTRL+SHIFT+RIGHT", 20);
    return keys + "RET";
}

// The frame the saved settings hold: their "pos" and "len" lines.
std::string saved_frame(const ScanRunDir& d)
{
    std::string text = file_bytes(d.tmp() + "/~VNTUNDO.TMP");
    auto pos = text.find("pos\t");
    return pos == std::string::npos ? "none" : text.substr(pos);
}

} // namespace

TEST(FrameOption, WholeBedWithoutKeysEqualsTheFramingScreensWholeBed)
{
    ScanRunDir keyed;
    ScanRunDir given;
    auto by_keys = std::async(std::launch::async, [&] {
        return run_program(keyed.run({"-pss-", "-sb", "-om", keyed.output_word()}, whole_bed_keys()));
    });
    ProgramRun run = given.run({"--frame=0,0,100,160", "-sb", "-om", given.output_word()}, "");
    run.env.erase("VANTU_KEYS");
    const ProgramResult r = run_program(run);
    const ProgramResult k = by_keys.get();
    ASSERT_EQ(k.status, 0) << k.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("試し読み"), std::string::npos) << "no trial read";
    const auto a = keyed.outputs();
    const auto b = given.outputs();
    ASSERT_EQ(a.count("scan.BMP"), 1u);
    ASSERT_EQ(b.count("scan.BMP"), 1u);
    EXPECT_EQ(a.at("scan.BMP").size(), 1078u + 400u * 640u);
    EXPECT_TRUE(a.at("scan.BMP") == b.at("scan.BMP")) << "the pictures differ";
    // The saved settings get the frame, as after the framing screen.
    EXPECT_EQ(file_bytes(given.tmp() + "/~VNTUNDO.TMP"), file_bytes(keyed.tmp() + "/~VNTUNDO.TMP"));
    EXPECT_EQ(saved_frame(given), "pos\t0,0\nlen\t6400,10240\n");
}

TEST(FrameOption, EdgesRoundingAndRefusals)
{
    const std::string off_bed = "[Vantu]: 読み取り範囲が原稿台を超えています.\r\n";
    struct Case {
        const char* word;
        int status;
        std::string err;   // the end of standard error, for a refusal
        const char* saved; // the saved frame after a scan
    } cases[] = {
        // The smallest frame, at the origin and at the far corner.
        {"--frame=0,0,4,4", 0, "", "pos\t0,0\nlen\t256,256\n"},
        {"--frame=96,156,4,4", 0, "", "pos\t6144,9984\nlen\t256,256\n"},
        // Rounded to the framing screen's 0.25 mm, halves up.
        {"--frame=10.1,20.2,30.3,40.4", 0, "", "pos\t640,1296\nlen\t1936,2592\n"},
        {"--frame=0.125,0.124999,4.0,4.000001", 0, "", "pos\t16,0\nlen\t256,256\n"},
        // Rounding that lands on the edge is on the bed; beyond it is not.
        {"--frame=0,0,100.1,160.12", 0, "", "pos\t0,0\nlen\t6400,10240\n"},
        {"--frame=0,0,100.2,160", 255, off_bed + "vantu: --frame=0,0,100.2,160: LEFT + WIDTH is 100.25 mm, the bed is 100 mm across\n"},
        {"--frame=0,0.25,100,160", 255, off_bed + "vantu: --frame=0,0.25,100,160: TOP + HEIGHT is 160.25 mm, the bed is 160 mm along\n"},
        {"--frame=50,0,3.8,10", 255, off_bed + "vantu: --frame=50,0,3.8,10: a frame is at least 4 x 4 mm\n"},
        {"--frame=999999,0,10,10", 255, off_bed + "vantu: --frame=999999,0,10,10: LEFT + WIDTH is 1000009 mm, the bed is 100 mm across\n"},
        // Malformed: the invalid-option message.
        {"--frame=1,2,3", 255, "[Vantu]: --frame=1,2,3 は無効なオプションです."},
        {"--frame=1,2,3,4,5", 255, "[Vantu]: --frame=1,2,3,4,5 は無効なオプションです."},
        {"--frame=", 255, "[Vantu]: --frame= は無効なオプションです."},
        {"--frame", 255, "[Vantu]: --frame は無効なオプションです."},
        {"--frame=-1,0,10,10", 255, "[Vantu]: --frame=-1,0,10,10 は無効なオプションです."},
        {"--frame=1.,0,10,10", 255, "[Vantu]: --frame=1.,0,10,10 は無効なオプションです."},
        {"--frame=1,,10,10", 255, "[Vantu]: --frame=1,,10,10 は無効なオプションです."},
        {"--frame=1,0,10,1e1", 255, "[Vantu]: --frame=1,0,10,1e1 は無効なオプションです."},
        {"--frame=0,0,1.0000001,10", 255, "[Vantu]: --frame=0,0,1.0000001,10 は無効なオプションです."},
        {"--frames=0,0,10,10", 255, "[Vantu]: --frames=0,0,10,10 は無効なオプションです."},
        {"--replaced", 255, "[Vantu]: --replaced は無効なオプションです."},
    };
    std::vector<ScanRunDir> dirs(std::size(cases));
    std::vector<ProgramRun> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ProgramRun run = dirs[i].run({cases[i].word, "-sb", "-om", dirs[i].output_word()}, "");
        runs.push_back(run);
    }
    const std::vector<ProgramResult> results = run_programs(runs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.word);
        const ProgramResult r = results[i];
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(dirs[i].outputs().count("scan.BMP"), 1u);
            EXPECT_EQ(saved_frame(dirs[i]), c.saved);
        } else {
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(dirs[i].outputs().empty());
            EXPECT_TRUE(std::filesystem::is_empty(dirs[i].tmp()));
        }
    }
}

// Where the framing screen would refuse Return for want of room, --frame ends
// the run at once with the room's reason line, before any scan.
TEST(FrameOption, NoRoomForThePictureEndsTheRunWithTheReason)
{
    ScanRunDir d;
    TmpfsMount small(d / "out", 0, "size=1m");
    if (!small.ok())
        GTEST_SKIP() << "no tmpfs: " << small.error();
    ProgramRun run = d.run({"--frame=0,0,100,160", "-sb", "-r8", d.output_word()}, "");
    const ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 255);
    const std::string reason = "vantu: --frame: the picture needs 3072054 bytes, its drives have ";
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("読み取り中"), std::string::npos) << "a scan began";
    EXPECT_TRUE(d.outputs().empty());
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}

TEST(ReplaceOption, OldFileStaysUntilTheNewOneIsWhole)
{
    struct Case {
        const char* what;
        const char* scanner;
        std::vector<std::string> args;
        int status;
        bool replaced;
    } cases[] = {
        {"a scan that fails", "sim,stall=100", {"--replace", "--frame=0,0,20,30", "-sb"}, 255, false},
        {"a raw scan that fails", "sim,stall=100", {"--replace", "--frame=0,0,20,30", "-sr"}, 255, false},
        {"a finished scan", "sim", {"--replace", "--frame=0,0,20,30", "-sb"}, 0, true},
        {"a finished raw scan", "sim", {"--frame=0,0,20,30", "--replace", "-sr"}, 0, true},
    };
    std::vector<ScanRunDir> dirs(std::size(cases));
    std::vector<ProgramRun> runs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (const char* name : {"scan.BMP", "scan.RGB", "scan.FAL"})
            std::ofstream(dirs[i] / "out" + "/" + name) << "old";
        std::vector<std::string> args = cases[i].args;
        args.push_back(dirs[i].output_word());
        ProgramRun run = dirs[i].run(args, "");
        run.env["VANTU_SCANNER"] = cases[i].scanner;
        runs.push_back(run);
    }
    const std::vector<ProgramResult> results = run_programs(runs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const ProgramResult r = results[i];
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("すでに存在しています"), std::string::npos) << "the question was asked";
        const auto out = dirs[i].outputs();
        ASSERT_EQ(out.size(), 3u) << ScanRunDir::describe(out);
        const bool raw = c.args.back() == "-sr";
        for (const auto& [name, bytes] : out) {
            const bool written = c.replaced && (raw ? name != "scan.BMP" : name == "scan.BMP");
            if (written)
                EXPECT_NE(bytes, "old") << name;
            else
                EXPECT_EQ(bytes, "old") << name;
        }
        EXPECT_TRUE(ScanRunDir::banks_in(dirs[i].tmp()).empty());
    }
}
