// Whole headless runs of the program driven by key scripts: the trial read,
// the trial-read question, the framing screen, the scan and the files left.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/run_program.h"

using vantu::testing::ProgramResult;
using vantu::testing::ProgramRun;
using vantu::testing::run_program;
using vantu::testing::TempDir;

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A place for runs: the working directory, TMP for the saved settings, the
// preview picture and the banks, and a state directory of its own.
struct Place {
    TempDir dir;
    std::string tmp = dir / "tmp";
    Place() { std::filesystem::create_directory(tmp); }

    ProgramResult run(std::vector<std::string> args, const std::string& keys, std::map<std::string, std::string> extra = {})
    {
        ProgramRun r;
        r.args = std::move(args);
        r.cwd = dir.path();
        r.env = {{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}, {"TMP", tmp},
                 {"VANTU_DISPLAY", "none"}, {"VANTU_CHARSET", "utf8"}, {"VANTU_KEYS", keys}};
        for (auto& [k, v] : extra)
            r.env[k] = v;
        return run_program(r);
    }
    std::string settings() const { return read_file(tmp + "/~VNTUNDO.TMP"); }
    std::string preview() const { return read_file(tmp + "/~VNTIMAG.frm"); }
    std::string out(const std::string& name) const { return dir / name; }
};

std::string settings_text(const char* reso, const char* size, const char* pos, const char* len)
{
    return std::string("[PROG_NAME] Vantu.exe version0.32\nreso\t") + reso + "\nsize\t" + size + "\npos\t" + pos +
           "\nlen\t" + len + "\n";
}

const std::string default_settings = settings_text("4000,4000", "200,320", "1600,2560", "3200,5120");

// True when any bank file is left in the directory.
bool banks_left(const std::string& dir)
{
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.rfind("~VNT", 0) == 0 && n.size() == 13 && n.substr(8) == ").TMP")
            return true;
    }
    return false;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// Where each text first appears, in order; false when one is missing or out of order.
::testing::AssertionResult in_order(const std::string& hay, std::initializer_list<std::string> texts)
{
    std::size_t at = 0;
    for (auto& t : texts) {
        std::size_t p = hay.find(t, at);
        if (p == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: " << t;
        at = p + t.size();
    }
    return ::testing::AssertionSuccess();
}

const char* const question = "[Vantu]: \e[33m試し読みしますか ? \e[m[Y]:する  \e[31m[ﾘﾀｰﾝ]:しない  \e[36m[ESC]:中止\e[m\r\n";
const char* const trial_text = "[Vantu]: \e[5m試し読み中です.\e[0m\r\n";

} // namespace

TEST(WholeRun, FirstRunReadsTheBedThenFramesAndScans)
{
    Place p;
    auto r = p.run({"-sb", "pic"}, "WAIT:642 RET");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(in_order(r.err, {"\e*[Vantu]: " + p.tmp + "/~VNTIMAG.frm が見つかりません.\r\n",
                                 "[Vantu]: \e[36m[ESC] を押し続けると緊急停止できます.\e[m\r\n", "\e*\e[>1h",
                                 trial_text, "[Vantu]: \e[36m[ESC] で中止できます.\e[m\r\n",
                                 "[Vantu]: \e[32m緑色\e[mを走査します.\e[1A\r\n", "\e[>1h\e[>5h", "\e[>1l\e[>5l\e*",
                                 "[Vantu]: 読み取り中です.\r\n", "[Vantu]: \e[31m赤色\e[mを走査します.\e[1A\r\n",
                                 "[Vantu]: \e[36m青色\e[mを走査します.\e[1A\r\n", "[Vantu]: ＢＭＰファイルを作成中です.\r\n",
                                 "[Vantu]: 終わりました\r\n", "\x07"}));
    EXPECT_FALSE(contains(r.err, question)) << "no question without a saved picture";
    // The default frame at 4000 dots per metre: 200 x 320 pixels, 24-bit BMP.
    EXPECT_EQ(std::filesystem::file_size(p.out("pic.BMP")), 54u + 600u * 320u);
    EXPECT_EQ(p.settings(), default_settings);
    EXPECT_EQ(p.settings().size(), 90u);
    EXPECT_EQ(p.preview().size(), 128000u);
    EXPECT_FALSE(banks_left(p.tmp));
}

TEST(WholeRun, SecondRunAnswersTheTrialReadQuestion)
{
    Place p;
    // A first run that moves the frame one dot to the right.
    ASSERT_EQ(p.run({"-sb", "first"}, "WAIT:642 RIGHT RET").status, 0);
    std::string moved = settings_text("4000,4000", "200,320", "1600,2576", "3200,5120");
    ASSERT_EQ(p.settings(), moved);
    std::string picture = p.preview();

    // Return: the saved picture stays, no trial read, the saved frame is used.
    auto r = p.run({"-sb", "ret"}, "RET RET");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(in_order(r.err, {question, "[Vantu]: 読み取り中です.\r\n"}));
    EXPECT_FALSE(contains(r.err, trial_text));
    EXPECT_EQ(p.preview(), picture);
    EXPECT_EQ(p.settings(), moved);

    // Y: resolution, size and frame start again from the defaults, after a new trial read.
    r = p.run({"-sb", "yes"}, "y WAIT:642 RET");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(in_order(r.err, {question, trial_text, "[Vantu]: 読み取り中です.\r\n"}));
    EXPECT_EQ(p.settings(), default_settings);

    // ESC: the run stops at the question; nothing is written.
    std::string before = p.settings();
    r = p.run({"-sb", "esc2"}, "ESC");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.err, {question, "[Vantu]: 中止しました.\r\n"}));
    EXPECT_FALSE(std::filesystem::exists(p.out("esc2.BMP")));
    EXPECT_EQ(p.settings(), before);
}

TEST(WholeRun, EscapeOnTheFramingScreenStillSavesTheSettings)
{
    Place p;
    auto r = p.run({"-ps-", "-sb", "pic"}, "UP UP ESC");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.err, {"\e[>1l\e[>5l\e*", "[Vantu]: 中止します.\r\n"}));
    EXPECT_FALSE(contains(r.err, "見つかりません")) << "-ps- skips the saved picture";
    EXPECT_FALSE(std::filesystem::exists(p.out("pic.BMP")));
    // Two steps up move position x by two dots (32 units).
    EXPECT_EQ(p.settings(), settings_text("4000,4000", "200,320", "1632,2560", "3200,5120"));
    EXPECT_FALSE(std::filesystem::exists(p.tmp + "/~VNTIMAG.frm"));
}

TEST(WholeRun, FramingWithoutPreviewThenScan)
{
    Place p;
    auto r = p.run({"-ps-", "-sr", "-om", "pic"}, "RET");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(contains(r.err, trial_text));
    EXPECT_EQ(std::filesystem::file_size(p.out("pic.RGB")), 3u * 200u * 320u);
    EXPECT_EQ(read_file(p.out("pic.FAL")), "F_ALL(V1.00)\r\n  200   320     0     0\r\n   1.00   255   255   255   0\r\n");
}

TEST(WholeRun, OneBitTrialReadShowsOnlyBlackAndNearWhite)
{
    Place p;
    auto r = p.run({"-psf", "-sb", "pic"}, "WAIT:642 ESC");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string planes = p.preview();
    ASSERT_EQ(planes.size(), 128000u);
    bool seen[16] = {};
    for (std::size_t off = 0; off < 32000; ++off) {
        for (int bit = 0; bit < 8; ++bit) {
            int level = 0;
            for (int k = 0; k < 4; ++k)
                level |= ((static_cast<unsigned char>(planes[k * 32000 + off]) >> (7 - bit)) & 1) << k;
            seen[level] = true;
        }
    }
    for (int level = 0; level < 16; ++level)
        EXPECT_EQ(seen[level], level == 0 || level == 14) << "level " << level;
}

TEST(WholeRun, ExistingOutputFileAnsweredYes)
{
    Place p;
    std::ofstream(p.out("pic.BMP")) << "old";
    auto r = p.run({"-ps-", "-sb", "pic"}, "y ESC");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.err, {"すでに存在しています.", "[Vantu]: 中止します.\r\n"}));
    EXPECT_FALSE(std::filesystem::exists(p.out("pic.BMP"))) << "deleted at the question";
}

TEST(WholeRun, FramingScreenWithoutKeysEnds)
{
    Place p;
    auto r = p.run({"-ps-", "-sb", "pic"}, "");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(r.err, "[Vantu]: キー入力がありません.\r\n")) << r.err;
    EXPECT_FALSE(banks_left(p.tmp));
}

TEST(WholeRun, TemporaryDirectoryResolution)
{
    struct Case {
        std::map<std::string, std::string> env; // TMP / TEMP / VNT, with DIR standing for the place
        const char* settings_in;                 // where the saved settings land, below the place
    } cases[] = {
        {{{"TMP", "DIR/a"}, {"TEMP", "DIR/b"}}, "a"},
        {{{"TEMP", "DIR/b"}}, "b"},
        {{}, "state/vantu"},
        {{{"TMP", "DIR/a"}, {"VNT", "-tp1DIR/c"}}, "c"},
        {{{"TMP", "DIR/a/"}}, "a"},
        // A variable set to an empty value counts as unset.
        {{{"TMP", ""}, {"TEMP", "DIR/b"}}, "b"},
        {{{"TMP", ""}, {"TEMP", ""}}, "state/vantu"},
    };
    for (auto& c : cases) {
        Place p;
        std::map<std::string, std::string> env;
        for (auto& [k, v] : c.env) {
            std::string val = v;
            if (auto at = val.find("DIR"); at != std::string::npos)
                val.replace(at, 3, p.dir.path());
            env[k] = val;
        }
        for (const char* d : {"a", "b", "c"})
            std::filesystem::create_directory(p.dir / d);
        ProgramRun run;
        run.args = {"-ps-", "-sb", "pic"};
        run.cwd = p.dir.path();
        run.env = {{"HOME", p.dir.path()}, {"XDG_STATE_HOME", p.dir / "state"}, {"VANTU_DISPLAY", "none"},
                   {"VANTU_KEYS", "ESC"}};
        for (auto& [k, v] : env)
            run.env[k] = v;
        auto r = run_program(run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(p.dir / (std::string(c.settings_in) + "/~VNTUNDO.TMP"))) << c.settings_in;
    }
}

// Each command-line word is one token, blanks and all; VNT is still cut at blanks.
TEST(WholeRun, WordsWithBlanksStayWhole)
{
    Place p;
    std::filesystem::create_directory(p.dir / "my scans");
    std::filesystem::create_directory(p.dir / "t m p");
    auto r = p.run({"-tp1" + p.dir / "t m p", "my scans/page 1"}, "WAIT:642 RET", {{"VNT", "-sr -om"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::filesystem::file_size(p.dir / "my scans/page 1.RGB"), 3u * 200u * 320u);
    EXPECT_TRUE(std::filesystem::exists(p.dir / "my scans/page 1.FAL"));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "1.RGB"));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "my scans/page"));
    // The preview picture goes to temporary directory 1 as the command line left it.
    EXPECT_EQ(std::filesystem::file_size(p.dir / "t m p/~VNTIMAG.frm"), 128000u) << "-tp1 with a blank";
    EXPECT_FALSE(std::filesystem::exists(p.tmp + "/~VNTIMAG.frm"));

    // A VNT word with a blank is two words: "-sb" and a file name.
    Place q;
    r = q.run({"-ps-"}, "RET", {{"VNT", "-sb my pic"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(q.out("pic.BMP")));
    EXPECT_FALSE(std::filesystem::exists(q.out("my pic.BMP")));
}

// UNTIL:TEXT in the key script: no key until the text stands on the text screen.
TEST(WholeRun, UntilWaitsOutTheTrialReadWithoutCountingPolls)
{
    Place p;
    auto r = p.run({"-sb", "first"}, "UNTIL:解像度 RET", {{"VANTU_CONSOLE", "raw"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(in_order(r.err, {trial_text, "\e[>1h\e[>5h", "[Vantu]: 読み取り中です.\r\n"}));
    EXPECT_EQ(std::filesystem::file_size(p.out("first.BMP")), 54u + 600u * 320u);
    EXPECT_EQ(p.preview().size(), 128000u);

    // The headless recipe of every run: no trial-read offer, the frame once the panel is up.
    for (const char* name : {"second", "third"}) {
        r = p.run({"-pss-", "-sb", name}, "UNTIL:解像度 RET");
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(std::filesystem::file_size(p.out(std::string(name) + ".BMP")), 54u + 600u * 320u) << name;
    }

    // The text is looked for in the console charset.
    r = p.run({"-pss-", "-sb", "sjis"}, "UNTIL:\x89\xF0\x91\x9C\x93\x78 RET", {{"VANTU_CHARSET", "sjis"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(p.out("sjis.BMP")));
}

TEST(WholeRun, UntilIsBoundedLikeAnyWaitForKeys)
{
    // A text that never comes: the trial read runs to its end, then the
    // framing screen waits its 600 retraces and the run ends.
    Place p;
    auto r = p.run({"-sb", "pic"}, "UNTIL:nowhere RET", {{"VANTU_CONSOLE", "raw"}});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(in_order(r.err, {trial_text, "\e[>1h\e[>5h", "[Vantu]: キー入力がありません.\r\n"})) << r.err;
    EXPECT_EQ(p.preview().size(), 128000u) << "the trial read was not cut short";
    EXPECT_FALSE(std::filesystem::exists(p.out("pic.BMP")));
    EXPECT_FALSE(banks_left(p.tmp));

    // A question cannot bring the text: a later run that asks about the
    // trial read ends there, before the framing screen.
    r = p.run({"-sb", "pic"}, "UNTIL:解像度 RET", {{"VANTU_CONSOLE", "raw"}});
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(in_order(r.err, {question, "[Vantu]: キー入力がありません.\r\n"})) << r.err;
    EXPECT_FALSE(contains(r.err, "\e[>1h\e[>5h"));
    EXPECT_FALSE(std::filesystem::exists(p.out("pic.BMP")));
}
