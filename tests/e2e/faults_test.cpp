// Faults through the whole program: every file operation failing in turn
// (once, and from then on), a full temporary drive, a full output drive, a
// read-only temporary or output directory, and the scanner faults of the
// simulated scanner.
//
// Every outcome must be one of two: status 0 with the output exactly as a run
// without faults makes it, or status 255 with a clear last message and no
// output file. Either way no bank file stays behind and the scanner is not
// left attached.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/headless_scan.h"
#include "common/tmpfs_mount.h"

using namespace vantu::testing;

namespace {

// The last words of a run that ended with status 255 after a failure.
const char* const failure_endings[] = {
    "[Vantu]: 画像ファイルのパス名が無効です.\r\n",           // the output path cannot be created
    "テンポラリファイルのパス名を確認して下さい.",            // a bank file cannot be created
    "がオープンできません.",                                   // a bank file cannot be opened
    "の読み書きに失敗しました.\r\n",                          // a bank not written or read in full
    "が書き込めません.\r\n",                                  // the output file not written in full
};

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool ends_with_failure(const std::string& err)
{
    for (const char* e : failure_endings) {
        if (ends_with(err, e))
            return true;
    }
    return false;
}

std::string tail_of(const std::string& s) { return s.substr(s.size() > 200 ? s.size() - 200 : 0); }

// The outputs of a run without faults.
struct Reference {
    std::map<std::string, std::string> outputs;
};

// One of the two allowed outcomes, nothing left in the temporary directory,
// the scanner released.
void expect_clean_outcome(const ProgramResult& r, const ScanRunDir& d, const Reference& ref)
{
    if (r.status == 0) {
        EXPECT_TRUE(d.outputs() == ref.outputs)
            << "status 0 with other output: " << ScanRunDir::describe(d.outputs()) << tail_of(r.err);
    } else {
        EXPECT_EQ(r.status, 255) << tail_of(r.err);
        EXPECT_TRUE(ends_with_failure(r.err)) << "no clear last message: " << tail_of(r.err);
        EXPECT_TRUE(d.outputs().empty()) << "left: " << ScanRunDir::describe(d.outputs());
    }
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty()) << "a bank file stayed";
    EXPECT_EQ(r.err.find(SCANNER_LEFT_ATTACHED), std::string::npos);
}

std::vector<std::string> with_output(std::vector<std::string> options, const ScanRunDir& d)
{
    options.push_back(d.output_word());
    return options;
}

// Fills the file system that holds `dir` with one file until it is full.
void fill_file_system(const std::string& dir)
{
    int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

} // namespace

// File operation N fails, once or from then on, for N = 1, 2, ... until a
// fault from then on no longer fires (the run then ends like one without
// faults). A first run: trial read, preview and settings saved, the default
// frame scanned and written.
TEST(FileFaults, EveryFailingOperationEndsCleanly)
{
    struct Format {
        const char* name;
        std::vector<std::string> options;
    } formats[] = {
        {"colour BMP", {"-sb"}},
        {"grey RGB with its FAL file", {"-sr", "-om"}},
    };
    const std::string keys = "WAIT:642 RET";
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        Reference ref;
        {
            ScanRunDir d;
            ProgramResult r = run_program(d.run(with_output(f.options, d), keys));
            ASSERT_EQ(r.status, 0) << tail_of(r.err);
            ref.outputs = d.outputs();
            ASSERT_FALSE(ref.outputs.empty());
        }
        constexpr unsigned limit = 1000;
        unsigned n = 1;
        for (; n < limit; ++n) {
            bool fault_fired = false;
            for (const char* repeat : {"", "+"}) {
                SCOPED_TRACE("VANTU_FILE_FAULT=" + std::to_string(n) + repeat);
                ScanRunDir d;
                ProgramRun run = d.run(with_output(f.options, d), keys);
                run.env["VANTU_FILE_FAULT"] = std::to_string(n) + repeat;
                ProgramResult r = run_program(run);
                expect_clean_outcome(r, d, ref);
                // From then on, a fault that fires spoils every later operation,
                // the last close of the output among them.
                if (*repeat == '+')
                    fault_fired = r.status != 0 || !(d.outputs() == ref.outputs);
            }
            if (!fault_fired)
                break;
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_LT(n, limit) << "the faults never stopped firing";
        EXPECT_GT(n, 20u) << "too few file operations: is the fault injection working?";
    }
}

// The temporary drive fills up during the scan: the last bank does not fit.
// The default frame takes 48 pages of banks; the drive has 47 (and passes
// the checks, which count bytes).
TEST(FullDisk, TemporaryDriveFillsDuringTheScan)
{
    ScanRunDir d;
    TmpfsMount small(d / "small", 0, "size=188k");
    SKIP_UNLESS_MOUNTED(small);
    const std::string dir = d / "small/";
    ProgramResult r = run_program(d.run({"-sb", "-ps-", "-tp1" + dir, "-tp2" + dir, "-tp3" + dir, d.output_word()}, "RET"));
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(ends_with(r.err, "の読み書きに失敗しました.\r\n")) << tail_of(r.err);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a bank file stayed on the full drive";
    EXPECT_TRUE(d.outputs().empty());
}

// The output drive is filled by someone else while the scan runs: the writer
// cannot write the image. The program is held in the scan passes (at a
// progress line, on a full standard error) while the drive is filled; the
// frame is 400 x 640 pixels (768 KB), so that the passes last a while and the
// picture still fits the drive.
TEST(FullDisk, OutputDriveFillsBeforeTheWriter)
{
    ScanRunDir d;
    TmpfsMount out(d / "out", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(out);
    std::ofstream(d.tmp() + "/~VNTUNDO.TMP", std::ios::binary)
        << "[PROG_NAME] Vantu.exe version0.32\nreso\t8000,8000\nsize\t400,640\npos\t1600,2560\nlen\t3200,5120\n";
    ProgramRun run = d.run({"-sb", "-ps-", d.output_word()}, "RET");
    run.hold_when = "を走査します.";
    run.while_held = [&](pid_t) { fill_file_system(d / "out"); };
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(ends_with(r.err, "[Vantu]: 画像ファイル " + d.output_word() + ".BMP が書き込めません.\r\n"))
        << tail_of(r.err);
    auto left = d.outputs();
    left.erase("filler");
    EXPECT_TRUE(left.empty()) << "left: " << ScanRunDir::describe(left);
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}

// A temporary directory on a read-only drive is refused at once, naming it,
// before the saved settings are read or any scan runs.
TEST(ReadOnly, TemporaryDirectory)
{
    ScanRunDir d;
    TmpfsMount ro(d / "ro", MS_RDONLY, "size=1m");
    SKIP_UNLESS_MOUNTED(ro);
    ProgramRun run = d.run({"-sb", d.output_word()}, "WAIT:642 RET");
    run.env["TMP"] = d / "ro";
    run.env["VANTU_CONSOLE"] = "raw";
    ProgramResult r = run_program(run);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "[Vantu]: " + (d / "ro/") + " は,\r\n[Vantu]: テンポラリファイルのパス名が無効です.\r\n" + "vantu: " +
                         (d / "ro/") + ": Read-only file system\n");
    EXPECT_TRUE(std::filesystem::is_empty(d / "ro"));
    EXPECT_TRUE(d.outputs().empty());
}

// The output on a read-only drive is refused at once, before any scan.
TEST(ReadOnly, OutputDirectory)
{
    ScanRunDir d;
    TmpfsMount ro(d / "out", MS_RDONLY, "size=1m");
    SKIP_UNLESS_MOUNTED(ro);
    ProgramResult r = run_program(d.run({"-sb", d.output_word()}, "WAIT:642 RET"));
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(ends_with(r.err, "[Vantu]: " + d.output_word() + ".BMP は,\r\n[Vantu]: 画像ファイルのパス名が無効です.\r\n" +
                                     "vantu: " + (d / "out/") + ": Read-only file system\n"))
        << tail_of(r.err);
    EXPECT_EQ(r.err.find("試し読み中です."), std::string::npos) << "a scan before the refusal";
    EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
}

// The simulated scanner's faults, in the trial read and in the real scan: a
// run that ends on a fault ends with status 255 either way.
TEST(ScannerFaults, EndToEnd)
{
    enum class Scan { Trial, Real };
    struct Case {
        const char* scanner;
        Scan scan;
        int status;
        const char* ending; // the last message; "" for a finished scan
    } cases[] = {
        {"none", Scan::Trial, 255, "[Vantu]: Ｉ／Ｏアドレスを確認して下さい.\r\n"},
        {"none", Scan::Real, 255, "[Vantu]: Ｉ／Ｏアドレスを確認して下さい.\r\n"},
        {"sim,unplugged", Scan::Trial, 255, "[Vantu]: スキャナまたはＡＣアダプタの接続を確認して下さい.\e[m\r\n"},
        {"sim,unplugged", Scan::Real, 255, "[Vantu]: スキャナまたはＡＣアダプタの接続を確認して下さい.\e[m\r\n"},
        {"sim,answer=601", Scan::Real, 255, "[Vantu]: スキャナまたはＡＣアダプタの接続を確認して下さい.\e[m\r\n"},
        {"sim,stall=100", Scan::Trial, 255, "[Vantu]: スキャナが応答しません.\r\n"},
        {"sim,stall=100", Scan::Real, 255, "[Vantu]: スキャナが応答しません.\r\n"},
        {"sim,stall=70000", Scan::Real, 255, "[Vantu]: スキャナが応答しません.\r\n"}, // after the first pass
        {"sim,length=2000", Scan::Trial, 0, ""},
        {"sim,length=2000", Scan::Real, 0, ""},
        {"sim,length=1", Scan::Real, 0, ""},
        {"sim,length=0", Scan::Real, 0, ""},
    };
    std::size_t complete_size = 0;
    {
        ScanRunDir d;
        ASSERT_EQ(run_program(d.run({"-sb", "-ps-", d.output_word()}, "RET")).status, 0);
        complete_size = d.outputs().at("scan.BMP").size();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scanner) + (c.scan == Scan::Trial ? ", trial read" : ", real scan"));
        ScanRunDir d;
        std::vector<std::string> args{"-sb"};
        if (c.scan == Scan::Real)
            args.push_back("-ps-");
        ProgramRun run = d.run(with_output(args, d), c.scan == Scan::Trial ? "WAIT:642 RET" : "RET");
        run.env["VANTU_SCANNER"] = c.scanner;
        ProgramResult r = run_program(run);
        EXPECT_EQ(r.status, c.status) << tail_of(r.err);
        EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
        EXPECT_EQ(r.err.find(SCANNER_LEFT_ATTACHED), std::string::npos);
        if (*c.ending != '\0') {
            EXPECT_TRUE(ends_with(r.err, c.ending)) << tail_of(r.err);
            EXPECT_TRUE(d.outputs().empty());
            // A trial read that failed saves no picture.
            EXPECT_FALSE(exists_at(d.tmp() + "/~VNTIMAG.frm"));
        } else {
            // A faulty length is read in step and cut to the line: a whole image.
            ASSERT_EQ(d.outputs().count("scan.BMP"), 1u) << tail_of(r.err);
            EXPECT_EQ(d.outputs().at("scan.BMP").size(), complete_size);
        }
    }
}
