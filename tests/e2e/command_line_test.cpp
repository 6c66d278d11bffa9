// Whole-program runs of the command-line outputs: usage, version, switch
// diagram, the parser's refusals and the driver's first questions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/run_program.h"
#include "common/text_lines.h"

using vantu::testing::ProgramResult;
using vantu::testing::ProgramRun;
using vantu::testing::run_program;
using vantu::testing::TempDir;
using vantu::test::split_lines;

namespace {

// The usage text; line 1 (our credit) is checked on its own.
const char* const usage_lines[22] = {
    " Vantu.exe version0.32       ＪＸ－１００ユーザーのためのスキャナ読み取りツール",
    nullptr,
    "-------------------------------------------------------------------------------",
    "【使い方】 : Vantu.exe [ｵﾌﾟｼｮﾝ][数値]...[ﾌｧｲﾙ名]",
    "",
    "□画像ファイル形式",
    "  -sb   : ＢＭＰ",
    "  -sr   : ＲＧＢ＋ＦＡＬ",
    "  -sq   : Ｑ０＋ＦＡＬ",
    "",
    "□画像形式",
    "  -oc   : フルカラー　★初期設定",
    "  -om   : ２５６階調グレイスケール",
    "  -om3  : ２５６階調グレイスケール（３走査）",
    "",
    "□読み取り画質",
    "  -qh   : 高画質　★初期設定",
    "  -qv   : 普通画質（高速）",
    "",
    "□解像度",
    "  -r    : 解像度（画素／ｍｍ）               [ x, y]  1.0 ~ 64.0",
    "  -d    : 解像度（ＰＰＩ）                   [ x, y] 25.4 ~ 1625.6",
};

// A headless run in a fresh directory that also holds HOME and the state directory.
struct Cli {
    // The run's working directory, HOME and state directory all point into this directory, so the
    // object has to live until go() has returned and the files are checked.
    TempDir dir;
    ProgramRun run;
    // `extra` is applied after the defaults, so a test can replace one of them as well as add to
    // them: {"VANTU_CHARSET", "sjis"} takes the place of "utf8". Tests may still change `run`
    // between construction and go().
    Cli(std::vector<std::string> args, std::map<std::string, std::string> extra = {})
    {
        run.args = std::move(args);
        run.cwd = dir.path();
        // The state path is only named here, not created. A run that saves something makes a
        // visible entry in `dir`, which is what the is_empty() checks of the tests look for.
        run.env = {{"HOME", dir.path()},
                   {"XDG_STATE_HOME", dir / "state"},
                   {"VANTU_DISPLAY", "none"},
                   {"VANTU_CHARSET", "utf8"}};
        for (auto& [k, v] : extra)
            run.env[k] = v;
    }
    ProgramResult go() { return run_program(run); }
};

// Needs UTF-8 output. The ASSERTs leave only this helper when they fail: the calling test goes on
// with its own checks.
void expect_usage(const std::string& out)
{
    auto lines = split_lines(out);
    // Comes before back() and the indexing below, which need a text that is not empty and has a
    // line for every entry of the table.
    ASSERT_EQ(lines.size(), 22u) << out;
    EXPECT_EQ(out.back(), '\n');
    for (int i = 0; i < 22; ++i) {
        // The null entry is the credit line, checked by position below.
        if (usage_lines[i] != nullptr)
            EXPECT_EQ(lines[i], usage_lines[i]) << "usage line " << i;
    }
    const std::string& credit = lines[1];
    // Guards the fixed columns below: bytes 0 to 19 are the platform text, 20 to 54 are blanks,
    // and byte 55 is the first of the credit itself (20 + 35 = 55).
    ASSERT_GT(credit.size(), 55u);
    EXPECT_EQ(credit.substr(0, 20), "  for PC-98x1 PC-x86");
    EXPECT_EQ(credit.substr(20, 35), std::string(35, ' '));
    EXPECT_NE(credit[55], ' ');
    EXPECT_NE(credit.find("2026"), std::string::npos);
}

// Shift-JIS bytes of a UTF-8 text by an independent encoder (Python's cp932 codec).
std::string cp932_of(const std::string& utf8)
{
    // The text goes through a file, not the command line, so the shell never interprets it. If
    // popen() or the encoding fails, the result is an empty string, which then fails the
    // comparison with any line that is not blank.
    TempDir d;
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and
    // closed before Python opens the file.
    std::ofstream(d / "in", std::ios::binary) << utf8;
    // Writing to sys.stdout.buffer passes the encoded bytes on as they are; the text layer of
    // stdout would encode by the locale.
    std::string cmd = "python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1], encoding='utf-8').read().encode('cp932'))\" " + (d / "in");
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

} // namespace

TEST(CommandLine, NoArgumentsShowsTheUsageAndTouchesNothing)
{
    Cli cli({});
    auto r = cli.go();
    EXPECT_EQ(r.status, 0);
    expect_usage(r.out);
    EXPECT_EQ(r.err, "");
    // Everything the run is pointed at lies below this directory, so a settings or state file
    // written on the way would show here.
    EXPECT_TRUE(std::filesystem::is_empty(cli.dir.path())) << "a file was made";
}

TEST(CommandLine, UsageInShiftJisIsTheSameText)
{
    Cli cli({}, {{"VANTU_CHARSET", "sjis"}});
    auto r = cli.go();
    EXPECT_EQ(r.status, 0);
    // Line feeds can be split on in Shift-JIS as well: the second byte of a two-byte character is
    // 40H or higher, so 0AH is never half of a character.
    auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 22u);
    for (int i = 0; i < 22; ++i) {
        if (usage_lines[i] != nullptr)
            EXPECT_EQ(lines[i], cp932_of(usage_lines[i])) << "usage line " << i;
    }
    // Half-width katakana stay one byte each in Shift-JIS and half-width forms in UTF-8.
    EXPECT_NE(lines[3].find("\xB5\xCC\xDF\xBC\xAE\xDD"), std::string::npos);
}

TEST(CommandLine, HelpOptionsShowTheUsageAndEndWith255)
{
    for (const char* opt : {"-h", "-?"}) {
        Cli cli({opt});
        auto r = cli.go();
        // The short options print the same text as an empty command line but end with 255, not 0.
        EXPECT_EQ(r.status, 255) << opt;
        expect_usage(r.out);
        EXPECT_EQ(r.err, "") << opt;
    }
}

TEST(CommandLine, VersionEndsWith254)
{
    Cli cli({"-#"});
    auto r = cli.go();
    EXPECT_EQ(r.status, 254);
    auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "Vantu.exe version0.32");
    // rfind() with position 0 can only match at the start, so this is a "begins with" test; what
    // follows the prefix is left open.
    EXPECT_EQ(lines[3].rfind("made at ", 0), 0u) << lines[3];
    EXPECT_EQ(r.err, "");
}

TEST(CommandLine, SwitchDiagram)
{
    // Switch n stands for address bit n + 1 and is ON when that bit is 0. D0H is 11010000 in
    // binary: bits 2, 3 and 5 are clear, so switches 1, 2 and 4 are ON, while bits 4, 6 and 7 put
    // 3, 5 and 6 at OFF. 0H and FCH are the two ends, all ON and all OFF.
    struct Case {
        const char* opt;
        const char* on;
        const char* off;
    } cases[] = {
        {"-hioD0H", "| ON  ﾛ ﾛ   ﾛ     |", "| OFF     ﾛ   ﾛ ﾛ |"},
        {"-hio0H", "| ON  ﾛ ﾛ ﾛ ﾛ ﾛ ﾛ |", "| OFF             |"},
        {"-hioFCH", "| ON              |", "| OFF ﾛ ﾛ ﾛ ﾛ ﾛ ﾛ |"},
    };
    for (auto& c : cases) {
        Cli cli({c.opt});
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << c.opt;
        EXPECT_EQ(r.out, std::string("+-----------------+\n|     1 2 3 4 5 6 |\n") + c.on + "\n" + c.off +
                             "\n+-----------------+\n")
            << c.opt;
        EXPECT_EQ(r.err, "") << c.opt;
    }
    // Addresses the six switches cannot express: D2H has bit 1 set, below the lowest switch, and
    // 100H needs a bit above the highest. The status is the same 255 as for a diagram, so only the
    // two output streams tell the cases apart.
    for (const char* opt : {"-hioD2H", "-hio100H"}) {
        Cli cli({opt});
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << opt;
        EXPECT_EQ(r.out, "") << opt;
        EXPECT_EQ(r.err, "[Vantu]: 指定したI/Oアドレスは設定できません.\r\n") << opt;
    }
}

TEST(CommandLine, SwitchDiagramMarkInShiftJis)
{
    Cli cli({"-hio0H"}, {{"VANTU_CHARSET", "sjis"}});
    auto r = cli.go();
    // The mark is the single byte DBH here. The space after each one also ends the hex escape,
    // which would otherwise take in any hex digits that follow.
    EXPECT_NE(r.out.find("| ON  \xDB \xDB \xDB \xDB \xDB \xDB |\n"), std::string::npos) << r.out;
}

TEST(CommandLine, RefusalsPrintTheTokenWithoutLineEnd)
{
    // Two shapes of refusal. An unknown or malformed word gives one message with no line end; a
    // value out of range gives a message ending in CR LF and then a reason line with the value as
    // it was understood. For -r that is dots per mm times 1000: -r0.2 becomes 200, below 254, and
    // -r9,1 becomes 9000 x 1000, exactly 9 times and so already refused. Case counts (-SB), and a
    // stray letter spoils the whole word (-r8x).
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"-SB"}, "[Vantu]: -SB は無効なオプションです."},
        {{"-ioD0"}, "[Vantu]: -ioD0 は無効なオプションです."},
        {{"-r8x"}, "[Vantu]: -r8x は無効なオプションです."},
        {{"-d1625.6"}, "[Vantu]: -d1625.6 は数値が異常です."},
        {{"-d7000"}, "[Vantu]: -d7000 は数値が異常です."},
        {{"-sb", "-r9,1", "x"},
         "[Vantu]: アスペクト比が設定範囲を超えています.\r\n"
         "vantu: -r9,1: 9000 x 1000 dots per metre, neither may be 9 or more times the other\n"},
        {{"-r0.2"}, "[Vantu]: 解像度が設定範囲を超えています.\r\nvantu: -r0.2: 200 dots per metre, the range is 254..64000\n"},
        {{"-r100"}, "[Vantu]: 解像度が設定範囲を超えています.\r\nvantu: -r100: 100000 dots per metre, the range is 254..64000\n"},
        {{"-err-", "-r0"}, "[Vantu]: 解像度が設定範囲を超えています.\r\nvantu: -r0: 0 dots per metre, the range is 254..64000\n"},
        {{"-l7"}, "[Vantu]: 明度の値が異常です.\r\nvantu: -l7: 7, the range is 0..6\n"},
        {{"-io0D2H"},
         "[Vantu]: 設定できないＩ／Ｏアドレスを指定しました.\r\nvantu: -io0D2H: D2H, the address is a multiple of 4 (D0H, D4H, ...)\n"},
        // The first refused word ends the parse: the later one is not looked at.
        {{"-x", "-y"}, "[Vantu]: -x は無効なオプションです."},
    };
    for (auto& c : cases) {
        Cli cli(c.args);
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << c.args[0];
        // Compared whole, not searched, so a line end added after the first kind of message would
        // fail.
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
    }
}

TEST(CommandLine, RefusedEnvironmentOptionsWithEmptyCommandLine)
{
    // -sb is accepted and -zz is refused. An empty command line would otherwise mean the usage
    // text and status 0; the bad VNT takes precedence.
    Cli cli({}, {{"VNT", "-sb -zz"}});
    auto r = cli.go();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "") << "no usage text";
    // The parser's message, then the driver's on the same line.
    EXPECT_EQ(r.err, "[Vantu]: -zz は無効なオプションです.[Vantu]: 環境変数を確認して下さい.\r\n");
}

TEST(CommandLine, NoFormatOrNoFileName)
{
    // In turn: a format without a name, a name without a format, and options that supply neither.
    for (auto args : {std::vector<std::string>{"-sb"}, std::vector<std::string>{"picture"},
                      std::vector<std::string>{"-oc", "-r8"}}) {
        Cli cli(args);
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << args[0];
        EXPECT_EQ(r.err, "[Vantu]: 画像ファイル形式とファイル名を指定して下さい.\r\n") << args[0];
    }
}

TEST(CommandLine, ExistingOutputFileAnsweredNo)
{
    // Only a clear yes may replace the file: RET counts as a refusal just as n and ESC do.
    for (const char* key : {"n", "ESC", "RET"}) {
        Cli cli({"-sb", "pic"}, {{"VANTU_KEYS", key}});
        std::ofstream(cli.dir / "pic.BMP") << "old";
        auto r = cli.go();
        EXPECT_EQ(r.status, 0) << key;
        // The message shows the full path with the extension, though the command line gave only
        // "pic".
        std::string name = cli.dir / "pic.BMP";
        EXPECT_EQ(r.err, "[Vantu]: \e[31m" + name + " は,\e[m\r\n"
                         "[Vantu]: \e[31mすでに存在しています.  \e[33m[ESC]:中止  \e[m[Y]:上書き(削除)して続行\r\n"
                         "[Vantu]: 中止しました.\r\n")
            << key;
        EXPECT_TRUE(std::filesystem::exists(name)) << key;
    }
}

TEST(CommandLine, ExistingOutputFileWithoutAnyKeyLeft)
{
    Cli cli({"-sb", "pic"});
    std::ofstream(cli.dir / "pic.BMP") << "old";
    auto r = cli.go();
    // Running out of keys at the question is a fault, so 255, unlike the 0 of a user who answers
    // no. The old file stays in both cases.
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("[Vantu]: キー入力がありません.\r\n"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(cli.dir / "pic.BMP"));
}

TEST(CommandLine, OutputPathThatCannotBeCreated)
{
    Cli cli({"-sb", "no/such/dir/pic"}, {{"VANTU_CONSOLE", "raw"}});
    auto r = cli.go();
    EXPECT_EQ(r.status, 255);
    // The first message names the picture file, the reason line the directory that is missing.
    EXPECT_EQ(r.err, "[Vantu]: " + (cli.dir / "no/such/dir/pic.BMP") + " は,\r\n[Vantu]: 画像ファイルのパス名が無効です.\r\n" +
                         "vantu: " + (cli.dir / "no/such/dir/") + ": No such file or directory\n");
}

// Every output name refused before the scan is named, the FAL name when it is
// the FAL file that cannot be written.
TEST(CommandLine, RefusedOutputNamesAreNamed)
{
    struct Case {
        std::vector<std::string> args; // the format and the output word
        std::string named;             // the path the refusal names, below the run's directory
        std::string reason;            // the reason line after the path
    } cases[] = {
        {{"-sb", "."}, ".", "Is a directory"},
        {{"-sb", "sub"}, "sub.BMP", "Is a directory"},
        {{"-sb", "~VNT000).TMP"}, "~VNT000).TMP", "the name of a bank file in a temporary directory"},
        {{"-sr", "pic"}, "pic.FAL", "not a regular file"},
    };
    for (const Case& c : cases) {
        Cli cli(c.args, {{"VANTU_CONSOLE", "raw"}});
        // The bank file case depends on this: the output lands in the run's directory, which
        // therefore has to be the temporary directory too.
        cli.run.env["TMP"] = cli.dir.path();
        // Both directories are made for every case; each blocks only the case whose finished name
        // meets it. "sub" runs into sub.BMP once the extension is added, and "pic" with -sr into
        // pic.FAL.
        std::filesystem::create_directory(cli.dir / "sub.BMP");
        std::filesystem::create_directory(cli.dir / "pic.FAL");
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << c.named;
        EXPECT_EQ(r.err, "[Vantu]: " + (cli.dir / c.named) + " は,\r\n[Vantu]: 画像ファイルのパス名が無効です.\r\n" +
                             "vantu: " + (cli.dir / c.named) + ": " + c.reason + "\n");
    }
}

// A temporary directory that cannot take the run's files is refused as soon as
// it is known, naming it, before any question or scan.
TEST(CommandLine, TemporaryDirectoryThatCannotBeUsedIsRefusedAtOnce)
{
    // The table also fixes the order of the sources: an empty TMP falls through to TEMP, and a -tp
    // option wins over a TMP that would do. A path given without a final slash is reported with
    // one. -tp1 without a path has no directory to name, so its message stands alone.
    struct Case {
        std::vector<std::string> args;          // options before "-sb pic"; DIR stands for the run's directory
        std::map<std::string, std::string> env; // TMP / TEMP / VNT
        std::string named;                      // the directory the message names ("" none)
        std::string after;                      // what follows the message ("" nothing)
    } cases[] = {
        {{"-tp2rel/tmp"}, {}, "rel/tmp/", "vantu: rel/tmp/: a temporary directory is an absolute path\n"},
        {{}, {{"TMP", "relative"}}, "relative/", "vantu: relative/: a temporary directory is an absolute path\n"},
        {{}, {{"TMP", "DIR/missing"}}, "DIR/missing/", "vantu: DIR/missing/: No such file or directory\n"},
        {{}, {{"TMP", "DIR/a-file"}}, "DIR/a-file/", "vantu: DIR/a-file/: Not a directory\n"},
        {{}, {{"TMP", ""}, {"TEMP", "DIR/missing/"}}, "DIR/missing/", "vantu: DIR/missing/: No such file or directory\n"},
        {{"-tp3DIR/missing"}, {}, "DIR/missing/", "vantu: DIR/missing/: No such file or directory\n"},
        {{"-tp1DIR/a-file/"}, {{"TMP", "DIR"}}, "DIR/a-file/", "vantu: DIR/a-file/: Not a directory\n"},
        {{"-tp1"}, {}, "", ""},
        {{}, {{"VNT", "-tp2"}}, "", "[Vantu]: 環境変数を確認して下さい.\r\n"},
    };
    for (const Case& c : cases) {
        Cli cli({}, {{"VANTU_CONSOLE", "raw"}});
        // Each pass has its own directory, so the table can only hold a placeholder. The same
        // replacement is applied to arguments, environment and expected text, which keeps them in
        // step; a word without DIR comes back unchanged.
        const auto with_dir = [&](std::string word) {
            if (auto at = word.find("DIR"); at != std::string::npos)
                word.replace(at, 3, cli.dir.path());
            return word;
        };
        // A regular file where a directory is expected, for the "Not a directory" cases.
        std::ofstream(cli.dir / "a-file") << "x";
        for (const auto& a : c.args)
            cli.run.args.push_back(with_dir(a));
        cli.run.args.push_back("-sb");
        cli.run.args.push_back("pic");
        for (const auto& [k, v] : c.env)
            cli.run.env[k] = with_dir(v);
        const std::string named = c.named.empty() ? "" : "[Vantu]: " + with_dir(c.named) + " は,\r\n";
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << named;
        EXPECT_EQ(r.err, named + "[Vantu]: テンポラリファイルのパス名が無効です.\r\n" + with_dir(c.after)) << named;
    }
}

TEST(CommandLine, TooLongPathOrLine)
{
    // 4101 characters with the slash, more than the 4096 of Linux's PATH_MAX.
    Cli cli({"-sb", "/" + std::string(4100, 'a')});
    auto r = cli.go();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "[Vantu]: パス名またはオプションが長すぎます.\r\n");
    Cli cli2({"-sb", "x"}, {{"VNT", std::string(9000, 'a')}});
    r = cli2.go();
    EXPECT_EQ(r.status, 255);
    // Only the beginning is fixed here, so further text may follow when the overlong line comes
    // from VNT.
    EXPECT_EQ(r.err.rfind("[Vantu]: パス名またはオプションが長すぎます.\r\n", 0), 0u) << r.err;
}

TEST(CommandLine, UnknownHostSettingIsRefusedFirst)
{
    struct Case {
        const char* var;
        const char* value;
    } cases[] = {{"VANTU_SCANNER", "scanner"}, {"VANTU_DISPLAY", "tv"}, {"VANTU_CHARSET", "latin1"},
                 {"VANTU_KEYS", "RET BOGUS"}};
    // The output name is valid and no file stands in its way, so the setting is the only thing to
    // refuse. "RET BOGUS" begins with a good key: the list is checked as a whole, not key by key
    // as the run uses them.
    for (auto& c : cases) {
        Cli cli({"-sb", "pic"}, {{c.var, c.value}});
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << c.var;
        // The message first; the reason line after it is in the table of reason lines.
        EXPECT_EQ(r.err.rfind(std::string("[Vantu]: 環境変数 ") + c.var + " の値が無効です.\r\nvantu: ", 0), 0u) << r.err;
    }
    // Without arguments the usage text still comes first, and nothing is refused.
    Cli cli({}, {{"VANTU_DISPLAY", "tv"}});
    auto r = cli.go();
    // The same VANTU_DISPLAY value that ends a run with 255 above has no effect here.
    EXPECT_EQ(r.status, 0);
    expect_usage(r.out);
}

TEST(CommandLine, LongHelpAndVersionAloneShowTheTextsAndEndWith0)
{
    Cli help({"--help"});
    auto r = help.go();
    // 0, where -h gives 255 for the same text.
    EXPECT_EQ(r.status, 0);
    expect_usage(r.out);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(help.dir.path())) << "a file was made";

    // A second object with a fresh directory, so that the last check sees only what this run made.
    Cli version({"--version"});
    r = version.go();
    EXPECT_EQ(r.status, 0);
    auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "Vantu.exe version0.32");
    EXPECT_EQ(lines[3].rfind("made at ", 0), 0u) << lines[3];
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(version.dir.path())) << "a file was made";
}

TEST(CommandLine, OtherDoubleDashWordsAreRefusedAsOptions)
{
    // The long words are matched exactly, in lower case, and only as the sole argument. With a
    // second word beside them, before or after, they are refused like any unknown option.
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--usage"}, "[Vantu]: --usage は無効なオプションです."},
        {{"--"}, "[Vantu]: -- は無効なオプションです."},
        {{"--helpx"}, "[Vantu]: --helpx は無効なオプションです."},
        {{"--HELP"}, "[Vantu]: --HELP は無効なオプションです."},
        // Not alone: the words are options like any other.
        {{"--help", "-sb"}, "[Vantu]: --help は無効なオプションです."},
        {{"-sb", "--version"}, "[Vantu]: --version は無効なオプションです."},
    };
    for (auto& c : cases) {
        Cli cli(c.args, {{"VANTU_CONSOLE", "raw"}});
        auto r = cli.go();
        EXPECT_EQ(r.status, 255) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
    }
    // In VNT the words are refused as well.
    Cli cli({"--help"}, {{"VNT", "--help"}, {"VANTU_CONSOLE", "raw"}});
    auto r = cli.go();
    // The command line here is a lone --help, which would print the usage and end with 0; VNT is
    // refused before that happens.
    EXPECT_EQ(r.status, 255);
    // As with -zz, the parser's message has no line end, so the driver's follows on the same line.
    EXPECT_EQ(r.err, "[Vantu]: --help は無効なオプションです.[Vantu]: 環境変数を確認して下さい.\r\n");
    EXPECT_EQ(r.out, "");
}
