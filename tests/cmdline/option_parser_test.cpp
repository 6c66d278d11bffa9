// The option parser over whole lines: what each option sets, the refusals
// with their exact console bytes, file names, lengths, the lasting "err-",
// and the two modes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/console_capture.h"
#include "common/run_program.h"
#include "host/charset.h"
#include "host/files.h"
#include "src/cmdline/option_parser.h"

using namespace vantu;
using vantu::testing::TempDir;

namespace {

struct Outcome {
    int16_t result;      // what parse_options returned
    std::string console; // the console stream meanwhile
};

Outcome parse(ScanSettings& s, uint16_t mode, const std::string& line)
{
    test::ConsoleCapture cap;
    ::testing::internal::CaptureStdout();
    int16_t r = parse_options(s, mode, line);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << line; // only "h", "?", "hio" and "#" print there
    return {r, cap.bytes};
}

std::string invalid(const std::string& token) { return "[Vantu]: " + token + " は無効なオプションです."; }
std::string bad_number(const std::string& token) { return "[Vantu]: " + token + " は数値が異常です."; }
std::string message(const std::string& text) { return "[Vantu]: " + text + "\r\n"; }

const std::string aspect = message("アスペクト比が設定範囲を超えています.");
const std::string range = message("解像度が設定範囲を超えています.");
const std::string brightness = message("明度の値が異常です.");
const std::string io_address = message("設定できないＩ／Ｏアドレスを指定しました.");
const std::string too_long = message("パス名またはオプションが長すぎます.");

// Changes the current directory for the life of the object.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old; // where the test was before
};

class OptionParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_option_parser();
        host::set_console_charset(host::Charset::Utf8);
    }
    void TearDown() override
    {
        reset_option_parser();
        host::set_console_charset(host::Charset::Utf8);
    }
};

} // namespace

TEST_F(OptionParser, Resolutions)
{
    struct Case {
        const char* line;
        int16_t result;
        std::string console;
        uint32_t x, y; // dots per metre afterwards
    } cases[] = {
        {"-r8 ", 0, "", 8000, 8000},
        {"-r8,4 ", 0, "", 8000, 4000},
        {"-r12.5,8 ", 0, "", 12500, 8000},
        {"-d400 ", 0, "", 15750, 15750},
        {"-d101.6 ", 0, "", 4001, 4001},
        {"-r8,1 ", 0, "", 8000, 1000},
        {"-r9,1 ", -1, aspect, 9000, 1000},
        {"-r0.2 ", -1, range, 200, 200},
        {"-d6.5 ", 0, "", 257, 257},
        {"-d1625 ", 0, "", 63978, 63978},
        {"-r64 ", 0, "", 64000, 64000},
        {"-d1625.6 ", -1, bad_number("-d1625.6"), 4000, 4000},
        {"-d7000 ", -1, bad_number("-d7000"), 4000, 4000},
        {"-d6553.5 ", -1, bad_number("-d6553.5"), 4000, 4000},
        {"-d6553. ", -1, range, 257994, 257994},
        {"-r1.25 ", -1, bad_number("-r1.25"), 4000, 4000},
        {"-r8x ", -1, invalid("-r8x"), 4000, 4000},
        {"-r100 ", -1, range, 100000, 100000},
        {"-err- -r100 ", 0, "", 100000, 100000},
        {"-r100 -err- ", 0, "", 100000, 100000},
        {"-r0 ", -1, range, 0, 0},
        {"-err- -r0 ", -1, range, 0, 0},
        {"-err- -r8,0 ", -1, range, 8000, 0},
        {"-r ", -1, range, 0, 0},
        // A refused token ends the parse before the resolutions are written back.
        {"-r8 -zz ", -1, invalid("-zz"), 4000, 4000},
    };
    for (const Case& c : cases) {
        reset_option_parser();
        ScanSettings s;
        Outcome o = parse(s, PARSE_COMMAND_LINE, c.line);
        EXPECT_EQ(o.result, c.result) << c.line;
        EXPECT_EQ(o.console, c.console) << c.line;
        EXPECT_EQ(s.geometry.x_res, c.x) << c.line;
        EXPECT_EQ(s.geometry.y_res, c.y) << c.line;
        EXPECT_EQ(s.geometry.x_res_unit, 0) << c.line;
        EXPECT_EQ(s.geometry.y_res_unit, 0) << c.line;
    }
}

TEST_F(OptionParser, OtherOptions)
{
    using Check = std::function<bool(const ScanSettings&)>;
    struct Case {
        const char* line;
        int16_t result;
        std::string console;
        Check check;
    } cases[] = {
        {"-zda -zdb ", 0, "", [](auto& s) { return s.mode.z_mode == 2; }},
        {"-zdb -zda ", 0, "", [](auto& s) { return s.mode.z_mode == 1; }},
        {"-zpa ", 0, "", [](auto& s) { return s.mode.z_mode == 0; }},
        {"-zpb ", 0, "", [](auto& s) { return s.mode.z_mode == 16; }},
        {"-zpc ", 0, "", [](auto& s) { return s.mode.z_mode == 32; }},
        {"-qv ", 0, "", [](auto& s) { return s.mode.quality_code == 0x01FF && s.mode.loop_type == 1; }},
        {"-qv -qh ", 0, "", [](auto& s) { return s.mode.quality_code == 0x1019 && s.mode.loop_type == 2; }},
        {"-pss- ", 0, "", [](auto& s) { return s.preview_mode == 16; }},
        {"-ps- ", 0, "", [](auto& s) { return s.preview_mode == 16; }},
        {"-ps ", -1, invalid("-ps"), [](auto& s) { return s.preview_mode == 17; }},
        {"-psf ", 0, "", [](auto& s) { return s.preview_fill == 0; }},
        {"-psf -psf- ", 0, "", [](auto& s) { return s.preview_fill == 1; }},
        {"-em ", 0, "", [](auto& s) { return s.mode.mode_flags == 0x8000; }},
        {"-l7 ", -1, brightness, [](auto& s) { return s.mode.brightness == 7; }},
        {"-l6 -l ", 0, "", [](auto& s) { return s.mode.brightness == 0; }},
        {"-l3x ", 0, "", [](auto& s) { return s.mode.brightness == 3; }},
        {"-l65535 ", -1, brightness, [](auto&) { return true; }},
        {"-l65536 ", -1, bad_number("-l65536"), [](auto&) { return true; }},
        {"-sbx ", 0, "", [](auto& s) { return s.output.format == 257 && s.output.extension == ".BMP"; }},
        {"-sr ", 0, "", [](auto& s) { return s.output.format == 4098 && s.output.extension == ".RGB"; }},
        {"-sq ", 0, "", [](auto& s) { return s.output.format == 4098 && s.output.extension == ".Q0"; }},
        {"-SB ", -1, invalid("-SB"), [](auto& s) { return s.output.format == 0; }},
        {"-om3 ", 0, "",
         [](auto& s) { return s.output.tone == 771 && s.output.channels == 3 && s.geometry.bytes_per_pixel == 1; }},
        {"-om ", 0, "",
         [](auto& s) { return s.output.tone == 257 && s.output.channels == 1 && s.geometry.bytes_per_pixel == 1; }},
        {"-om -oc ", 0, "",
         [](auto& s) { return s.output.tone == 4099 && s.output.channels == 3 && s.geometry.bytes_per_pixel == 3; }},
        {"-ioD4H ", 0, "", [](auto& s) { return s.ports.status_port == 0xD4 && s.ports.data_port == 0xD6; }},
        {"-io0d0h ", 0, "", [](auto& s) { return s.ports.status_port == 0xD0 && s.ports.data_port == 0xD2; }},
        {"-io ", 0, "", [](auto& s) { return s.ports.status_port == 0 && s.ports.data_port == 2; }},
        {"-io0D2H ", -1, io_address, [](auto& s) { return s.ports.status_port == 0xD2; }},
        {"-ioD0 ", -1, invalid("-ioD0"), [](auto&) { return true; }},
        {"-io10000H ", -1, bad_number("-io10000H"), [](auto&) { return true; }},
        {"-tp1/tmp/a -tp3/x/y/ ", 0, "",
         [](auto& s) {
             return s.output.temp_dir[0] == "/tmp/a" && s.output.temp_dir[1].empty() && s.output.temp_dir[2] == "/x/y/";
         }},
        // An empty directory would stand for the root.
        {"-tp2 ", -1, message("テンポラリファイルのパス名が無効です."), [](auto& s) { return s.output.temp_dir[1].empty(); }},
        {"-tp4 ", -1, invalid("-tp4"), [](auto&) { return true; }},
        // The first refused token ends the parse: later ones have no effect.
        {"-x -sb ", -1, invalid("-x"), [](auto& s) { return s.output.format == 0; }},
        {"-sb -x ", -1, invalid("-x"), [](auto& s) { return s.output.format == 257; }},
        {"- ", -1, invalid("-"), [](auto&) { return true; }},
        // Tabs are no separators.
        {"-sb\t-om ", 0, "", [](auto& s) { return s.output.format == 257 && s.output.tone == 4099; }},
        // What follows the last blank is not looked at.
        {"-sb -om", 0, "", [](auto& s) { return s.output.format == 257 && s.output.tone == 4099; }},
    };
    for (const Case& c : cases) {
        reset_option_parser();
        ScanSettings s;
        Outcome o = parse(s, PARSE_COMMAND_LINE, c.line);
        EXPECT_EQ(o.result, c.result) << c.line;
        EXPECT_EQ(o.console, c.console) << c.line;
        EXPECT_TRUE(c.check(s)) << c.line;
    }
}

TEST_F(OptionParser, RefusalsCarryTheRawTokenBytes)
{
    // The token's bytes go out as they are; only the message is encoded.
    host::set_console_charset(host::Charset::Sjis);
    ScanSettings s;
    Outcome o = parse(s, PARSE_COMMAND_LINE, "-\x82\xA0\xE3\x81\x82 ");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.console, "[Vantu]: -\x82\xA0\xE3\x81\x82"
                         " \x82\xCD\x96\xB3\x8C\xF8\x82\xC8\x83I\x83v\x83V\x83\x87\x83\x93\x82\xC5\x82\xB7.");
}

TEST_F(OptionParser, FileNames)
{
    TempDir d;
    InDirectory here(d.path());
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* line;
        std::string name;
    } cases[] = {
        {"pic ", cwd + "/pic"},
        {"sub/pic.bmp ", cwd + "/sub/pic.bmp"},
        {"/abs/pic ", "/abs/pic"},  // "/" begins a path here, not an option
        {"/x ", "/x"},
        {"first second ", cwd + "/second"},
        {"-sb  ", cwd + "/"},      // an empty word counts as a file name
        {"pic -sb ", cwd + "/pic"},
    };
    for (const Case& c : cases) {
        ScanSettings s;
        Outcome o = parse(s, PARSE_COMMAND_LINE, c.line);
        EXPECT_EQ(o.result, 0) << c.line;
        EXPECT_EQ(o.console, "") << c.line;
        EXPECT_EQ(s.output.file_name, c.name) << c.line;
    }
}

TEST_F(OptionParser, FileNameInTheRoot)
{
    InDirectory root("/");
    ScanSettings s;
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, "pic ").result, 0);
    EXPECT_EQ(s.output.file_name, "/pic");
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, "-sb  ").result, 0);
    EXPECT_EQ(s.output.file_name, "/");
}

TEST_F(OptionParser, EmptyWordOfTheEnvironmentIsReplacedByTheCommandLine)
{
    TempDir d;
    InDirectory here(d.path());
    const std::string cwd = std::filesystem::current_path().string();
    ScanSettings s;
    EXPECT_EQ(parse(s, PARSE_ENVIRONMENT, "-sb  ").result, 0);
    EXPECT_EQ(s.output.file_name, cwd + "/");
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, "pic ").result, 0);
    EXPECT_EQ(s.output.file_name, cwd + "/pic");
}

TEST_F(OptionParser, TooLong)
{
    const std::size_t max = host::max_path_bytes;
    struct Case {
        std::string line;
        int16_t result;
    } cases[] = {
        {std::string("/").append(max - 1, 'a').append(" "), 0},
        {std::string("/").append(max, 'a').append(" "), -1},
        {"-tp1" + std::string(max, 'a') + " ", 0},
        {"-tp2" + std::string(max + 1, 'a') + " ", -1},
        {"-tp3" + std::string(max + 1, 'a') + " ", -1},
        {std::string(max, 'a') + " ", -1}, // the current directory goes in front
    };
    for (const Case& c : cases) {
        ScanSettings s;
        Outcome o = parse(s, PARSE_COMMAND_LINE, c.line);
        EXPECT_EQ(o.result, c.result) << c.line.size();
        EXPECT_EQ(o.console, c.result == 0 ? "" : too_long) << c.line.size();
        if (c.result != 0) {
            EXPECT_EQ(s.output.file_name, "");
            EXPECT_EQ(s.output.temp_dir, (std::array<std::string, 3>{}));
        }
    }
    // A line of the largest length is taken; one byte more is refused before
    // any word acts.
    std::string line = "-tp1" + std::string(max, 'a') + " -tp2" + std::string(MAX_OPTION_LINE - max - 10, 'b') + " ";
    ASSERT_EQ(line.size(), MAX_OPTION_LINE);
    ScanSettings s;
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, line).result, 0);
    ScanSettings t;
    Outcome o = parse(t, PARSE_ENVIRONMENT, "-sb " + line);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.console, too_long);
    EXPECT_EQ(t.output.format, 0);
}

// The command line's words: each one token, whole, blanks included; the line
// they would make is held to the same capacity.
TEST_F(OptionParser, CommandLineWordsAreWholeTokens)
{
    TempDir d;
    InDirectory here(d.path());
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        std::vector<std::string> words;
        std::string name;  // the output file name after the parse
        std::string tmp1;  // temporary directory 1
        std::string console;
    } cases[] = {
        {{"-sb", "my scans/page 1"}, cwd + "/my scans/page 1", "", ""},
        {{"/abs dir/a b"}, "/abs dir/a b", "", ""},
        {{"-tp1/t m p/", "pic"}, cwd + "/pic", "/t m p/", ""},
        {{"-sb", ""}, cwd + "/", "", ""}, // an empty word is an empty token
        {{" pic "}, cwd + "/ pic ", "", ""},
        // A blank inside an option word is part of its value: refused whole.
        {{"-r8 4"}, "", "", invalid("-r8 4")},
        {{"-sb x"}, "", "", ""}, // "sb": the rest of a name without a value is ignored
    };
    for (const Case& c : cases) {
        ScanSettings s;
        test::ConsoleCapture cap;
        int16_t r = parse_option_words(s, PARSE_COMMAND_LINE, c.words);
        EXPECT_EQ(r, c.console.empty() ? 0 : -1) << c.words[0];
        EXPECT_EQ(cap.bytes, c.console) << c.words[0];
        EXPECT_EQ(s.output.file_name, c.name) << c.words[0];
        EXPECT_EQ(s.output.temp_dir[0], c.tmp1) << c.words[0];
    }
    // Words and their blanks up to the capacity are taken; one byte more is
    // refused before any word acts.
    std::vector<std::string> words = {"-sb", "-tp1/" + std::string(4000, 'a'), "-tp2/" + std::string(4000, 'b')};
    const std::size_t used = 4 + 4006 + 4006; // the first three words and their blanks
    words.push_back(std::string("/").append(MAX_OPTION_LINE - used - 2, 'c'));
    ScanSettings s;
    EXPECT_EQ(parse_option_words(s, PARSE_COMMAND_LINE, words), 0);
    EXPECT_EQ(s.output.file_name, words[3]);
    words[3] += 'c';
    ScanSettings t;
    test::ConsoleCapture cap;
    EXPECT_EQ(parse_option_words(t, PARSE_COMMAND_LINE, words), -1);
    EXPECT_EQ(cap.bytes, too_long);
    EXPECT_EQ(t.output.format, 0);
}

TEST_F(OptionParser, ErrOffLastsIntoTheNextCall)
{
    ScanSettings s;
    EXPECT_EQ(parse(s, PARSE_ENVIRONMENT, "-err- ").result, 0);
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, "-r100 -l9 -io1H ").result, 0);
    EXPECT_EQ(s.geometry.x_res, 100000u);
    reset_option_parser();
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, "-r8 ").console, brightness);
}

TEST_F(OptionParser, ChecksJudgeWhatEarlierLayersLeft)
{
    // A saved-settings resolution out of range is refused by the command-line
    // call without any resolution option.
    ScanSettings s;
    s.geometry.x_res = 100;
    s.geometry.y_res = 100;
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, "-sb pic ").console, range);
    s.geometry.x_res = 40000;
    EXPECT_EQ(parse(s, PARSE_COMMAND_LINE, "-sb pic ").console, aspect);
    // A VNT value is judged again by the command-line call.
    ScanSettings t;
    EXPECT_EQ(parse(t, PARSE_ENVIRONMENT, "-l5 ").result, 0);
    EXPECT_EQ(parse(t, PARSE_COMMAND_LINE, "-l7 ").console, brightness);
    // Checks in their order: the ratio before the range, the range before the brightness.
    ScanSettings u;
    EXPECT_EQ(parse(u, PARSE_COMMAND_LINE, "-r100,1 -l9 -io1H ").console, aspect);
    EXPECT_EQ(parse(u, PARSE_COMMAND_LINE, "-r100 ").console, range);
    EXPECT_EQ(parse(u, PARSE_COMMAND_LINE, "-r8 ").console, brightness);
    EXPECT_EQ(parse(u, PARSE_COMMAND_LINE, "-l0 ").console, io_address);
}

TEST_F(OptionParser, ImmediateOptionsDoNothingInTheEnvironment)
{
    for (const char* line : {"-off ", "-# ", "-hio ", "-hioZZ ", "-hioD2H ", "-h ", "-? ", "-hx "}) {
        ScanSettings s;
        Outcome o = parse(s, PARSE_ENVIRONMENT, line);
        EXPECT_EQ(o.result, 0) << line;
        EXPECT_EQ(o.console, "") << line;
    }
}
