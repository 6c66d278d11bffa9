// The log in the user's language, in whole runs with the log to a pipe: under
// en_US.UTF-8 every line of the log is the English text of the Japanese line
// it stands for, line for line, with the same values in the same order; under
// C.UTF-8 the log is the program's own Japanese text, byte for byte the log of
// a run with no locale at all. Detail lines ("vantu: ...") are English either way.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "common/background_program.h"
#include "common/headless_scan.h"

namespace vantu::testing {
namespace {

// A SANE configuration of the test's own: SANE's `test` backend alone.
class TestBackendConfig {
public:
    TestBackendConfig()
    {
        std::ofstream(m_dir / "dll.conf") << "test\n";
        std::ofstream(m_dir / "test.conf") << "number_of_devices 1\nresolution_min 1.0\nresolution 50\n";
    }
    const std::string& path() const { return m_dir.path(); }

private:
    TempDir m_dir; // dll.conf and test.conf
};

struct LogCase {
    const char* name;
    // The run in a fresh directory (the locale is added to it).
    std::function<ProgramRun(const ScanRunDir&, const TestBackendConfig&)> run;
    // The run is interrupted (SIGINT) once standard error holds this text, in Japanese / in English.
    const char* signal_ja;
    const char* signal_en;
    int status;
    std::vector<std::string> japanese; // lines the Japanese log holds, in this order
    std::vector<std::string> english;  // the lines that stand for them in the English log
};

// The first run of a user: a trial read, Return on the framing screen, the colour scan.
ProgramRun first_scan(const ScanRunDir& d, const TestBackendConfig&) { return d.run({"-sb", d.output_word()}, "WAIT:642 RET"); }

// A window asked for where there is no display server: refused, SDL's or our own words below.
ProgramRun window_refused(const ScanRunDir& d, const TestBackendConfig&)
{
    ProgramRun r = d.run({"-sb", d.output_word()}, "");
    r.env["VANTU_DISPLAY"] = "window";
    return r;
}

// The replace question kept up by screenshots until the signal comes.
ProgramRun replace_question(const ScanRunDir& d, const TestBackendConfig&)
{
    std::ofstream(d / "out/scan.BMP") << "old picture";
    std::string keys;
    for (int i = 0; i < 40; ++i)
        keys += "SHOT:" + (d / "question.png") + " ";
    return d.run({"-sb", "-ps-", d.output_word()}, keys + "ESC");
}

// A SANE device that cannot be opened: SANE's words below our message. (A
// device that faults while it scans is waited for in real time, as a scanner
// that stops answering is: 600 retraces for the scan and as many for the
// release, too long for this test.)
ProgramRun sane_device_missing(const ScanRunDir& d, const TestBackendConfig& c)
{
    ProgramRun r = d.run({"-sb", d.output_word()}, "WAIT:642 RET");
    r.env["VANTU_SCANNER"] = "sane:test:9";
    r.env["SANE_CONFIG_DIR"] = c.path();
    return r;
}

const LogCase cases[] = {
    {"scan", first_scan, nullptr, nullptr, 0,
     {"[Vantu]: 試し読み中です.", "[Vantu]: 読み取り中です.", "[Vantu]: 緑色を走査します.", "[Vantu]: 緑色 : 残り 90 %",
      "[Vantu]: 赤色を走査します.", "[Vantu]: 青色を走査します.", "[Vantu]: 青色 : 残り  0 %",
      "[Vantu]: ＢＭＰファイルを作成中です.", " 残り  0 %", "[Vantu]: 終わりました"},
     {"[Vantu]: Making a trial read.", "[Vantu]: Scanning.", "[Vantu]: Scanning green.",
      "[Vantu]: green :  90 % to go", "[Vantu]: Scanning red.", "[Vantu]: Scanning blue.", "[Vantu]: blue :   0 % to go",
      "[Vantu]: Writing the BMP file.", "   0 % to go", "[Vantu]: Done"}},
    {"refusal with a detail line", window_refused, nullptr, nullptr, 255,
     {"[Vantu]: 画面を開けません.", "vantu: window: neither DISPLAY nor WAYLAND_DISPLAY names a display server"},
     {"[Vantu]: Cannot open the screen.", "vantu: window: neither DISPLAY nor WAYLAND_DISPLAY names a display server"}},
    {"interrupt", replace_question, "すでに存在しています.", "It already exists.", 255,
     {"[Vantu]: すでに存在しています.  [ESC]:中止  [Y]:上書き(削除)して続行", "[Vantu]: 中断しました."},
     {"[Vantu]: It already exists.  [ESC]: cancel  [Y]: overwrite (delete it) and go on", "[Vantu]: Interrupted."}},
    {"SANE fault", sane_device_missing, nullptr, nullptr, 255,
     {"[Vantu]: スキャナ test:9 を開けません.", "vantu: SANE: Invalid argument"},
     {"[Vantu]: Cannot open the scanner test:9.", "vantu: SANE: Invalid argument"}},
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The digits of a line, in order: the values a translation keeps.
std::string digits_of(const std::string& line)
{
    std::string out;
    for (char c : line)
        if (c >= '0' && c <= '9')
            out.push_back(c);
    return out;
}

bool is_ascii(const std::string& line)
{
    for (char c : line)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

// True when `wanted` stands in `lines` in this order (other lines between them).
bool holds_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line == wanted[next])
            ++next;
    return next == wanted.size();
}

// The case run with LC_ALL set to `locale` (none at all when empty), the log to a pipe.
ProgramResult run_case(const LogCase& k, const std::string& locale, bool english)
{
    ScanRunDir d;
    TestBackendConfig c;
    ProgramRun run = k.run(d, c);
    run.env["VANTU_CONSOLE"] = "log";
    if (!locale.empty())
        run.env["LC_ALL"] = locale;
    if (k.signal_ja != nullptr) {
        run.signal_after_stderr = SIGINT;
        run.signal_when = english ? k.signal_en : k.signal_ja;
    }
    run.time_limit = std::chrono::seconds(60);
    ProgramResult r = run_program(run);
    // Each run has a directory of its own: its name is the same word in every log.
    for (std::size_t at = r.err.find(d.path()); at != std::string::npos; at = r.err.find(d.path(), at))
        r.err.replace(at, d.path().size(), "DIR");
    return r;
}

TEST(LogLanguage, EnglishLineForLineAndTheProgramsOwnTextUnderCUtf8)
{
    ASSERT_EQ(run_command("locale -a | grep -qix 'en_US.utf-\\?8'").status, 0)
        << "the locale en_US.UTF-8 is missing: tools/install-deps.sh generates it";
    for (const LogCase& k : cases) {
        SCOPED_TRACE(k.name);
        auto none = std::async(std::launch::async, run_case, std::cref(k), "", false);
        auto c_utf8 = std::async(std::launch::async, run_case, std::cref(k), "C.UTF-8", false);
        auto english = std::async(std::launch::async, run_case, std::cref(k), "en_US.UTF-8", true);
        const ProgramResult own = none.get();
        const ProgramResult c = c_utf8.get();
        const ProgramResult en = english.get();

        EXPECT_EQ(own.status, k.status) << own.err;
        EXPECT_EQ(c.status, k.status);
        EXPECT_EQ(en.status, k.status) << en.err;
        EXPECT_EQ(c.err, own.err) << "C.UTF-8 changed the log";
        const std::vector<std::string> ja = lines_of(c.err);
        const std::vector<std::string> lines = lines_of(en.err);
        EXPECT_TRUE(holds_in_order(ja, k.japanese)) << c.err;
        EXPECT_TRUE(holds_in_order(lines, k.english)) << en.err;
        ASSERT_EQ(lines.size(), ja.size()) << en.err;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(ja[i]);
            EXPECT_TRUE(is_ascii(lines[i])) << lines[i];
            EXPECT_EQ(digits_of(lines[i]), digits_of(ja[i])) << lines[i];
            if (!is_ascii(ja[i]))
                EXPECT_NE(lines[i], ja[i]);
        }
        EXPECT_EQ(en.out, own.out);
    }
}

// What stays the program's own under any locale: standard error with
// VANTU_CONSOLE=raw (detail lines included) and the usage text of -h; the
// usage text of --help follows the locale.
TEST(LogLanguage, RawConsoleAndDashHStayAsTheyAreWhileDashDashHelpIsEnglish)
{
    ASSERT_EQ(run_command("locale -a | grep -qix 'en_US.utf-\\?8'").status, 0)
        << "the locale en_US.UTF-8 is missing: tools/install-deps.sh generates it";
    auto run_in = [](const std::vector<std::string>& args, const char* console, const char* locale) {
        ScanRunDir d;
        TestBackendConfig c;
        // The usage texts in a headless run, the refusal as above.
        ProgramRun run = args.size() == 1 ? d.run(args, "") : window_refused(d, c);
        run.env["VANTU_CONSOLE"] = console;
        if (*locale != '\0')
            run.env["LC_ALL"] = locale;
        return run_program(run);
    };
    const ProgramResult raw_own = run_in({"-sb", "out"}, "raw", "");
    const ProgramResult raw_en = run_in({"-sb", "out"}, "raw", "en_US.UTF-8");
    EXPECT_EQ(raw_own.err, "[Vantu]: 画面を開けません.\r\nvantu: window: neither DISPLAY nor WAYLAND_DISPLAY names a display server\n");
    EXPECT_EQ(raw_en.err, raw_own.err);

    const ProgramResult h_own = run_in({"-h"}, "log", "");
    const ProgramResult h_en = run_in({"-h"}, "log", "en_US.UTF-8");
    EXPECT_EQ(h_en.status, h_own.status);
    EXPECT_EQ(h_en.out, h_own.out);
    EXPECT_NE(h_own.out.find("【使い方】 : Vantu.exe [ｵﾌﾟｼｮﾝ][数値]...[ﾌｧｲﾙ名]\n"), std::string::npos) << h_own.out;

    const ProgramResult help_own = run_in({"--help"}, "log", "C.UTF-8");
    const ProgramResult help_en = run_in({"--help"}, "log", "en_US.UTF-8");
    EXPECT_EQ(help_own.out, h_own.out);
    const std::vector<std::string> usage = lines_of(help_en.out);
    ASSERT_EQ(usage.size(), 22u) << help_en.out;
    EXPECT_EQ(usage[3], "[Usage]   : Vantu.exe [option][number]...[file name]");
    EXPECT_EQ(usage[20], "  -r    : resolution (dots per mm)           [ x, y]  1.0 ~ 64.0");
    EXPECT_EQ(usage[2], lines_of(h_own.out)[2]); // a line that is English already
}

} // namespace
} // namespace vantu::testing
