// The output files from outside: the image file and the FAL file appear at
// their names only when whole, are never written through a link planted at
// those names, and two runs writing one name leave one whole picture. Names
// that cannot be an output (a directory, ".", "..", a file that cannot be
// deleted, a bank name of the temporary directories) are refused before any
// scan.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "common/headless_scan.h"
#include "common/tmpfs_mount.h"

using namespace vantu::testing;

namespace {

const char* const BAD_OUTPUT_PATH = "[Vantu]: 画像ファイルのパス名が無効です.\r\n";
const char* const SOMEONE_ELSES = "someone else's";

std::string tail_of(const std::string& s) { return s.substr(s.size() > 300 ? s.size() - 300 : 0); }

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_link(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A run whose console bytes on standard error are compared exactly.
ProgramRun raw_console(ProgramRun run)
{
    run.env["VANTU_CONSOLE"] = "raw";
    return run;
}

// True when standard error shows that a scan (the trial read or the real one) began.
bool scanned(const ProgramResult& r)
{
    return r.err.find("試し読み中です.") != std::string::npos || r.err.find("を走査します.") != std::string::npos;
}

// Waits until `count` parties have arrived (at most 120 s: on a busy machine a run
// can take long to reach its writer), for runs held at once.
class Meeting {
public:
    explicit Meeting(int count) : m_left(count) {}
    // False when the others did not come in time.
    bool arrive()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (--m_left <= 0) {
            m_all.notify_all();
            return true;
        }
        return m_all.wait_for(hold, std::chrono::seconds(120), [this] { return m_left <= 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_all;
    int m_left;
};

} // namespace

// A link planted at the output name (or the FAL name) while the scan runs: the
// finished file is not written through it and does not replace it; the run
// says that the picture cannot be written, leaves the link and its target as
// they were, and leaves no other file.
TEST(OutputFiles, ALinkPlantedDuringTheScanIsNotWrittenThrough)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const char* planted; // the name in out/ where the link appears
        const char* failing; // the file the run says it cannot write
    } cases[] = {
        {"BMP", {"-sb", "-ps-"}, "scan.BMP", "scan.BMP"},
        {"RGB", {"-sr", "-om", "-ps-"}, "scan.RGB", "scan.RGB"},
        {"FAL of an RGB", {"-sr", "-om", "-ps-"}, "scan.FAL", "scan.FAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRunDir d;
        d.save_whole_bed_settings();
        const std::string victim = d / "victim";
        std::ofstream(victim) << SOMEONE_ELSES;
        const std::string link = d / "out/" + c.planted;
        std::vector<std::string> args = c.options;
        args.push_back(d.output_word());
        ProgramRun run = raw_console(d.run(args, "RET"));
        run.hold_when = "を走査します.";
        bool planted = false;
        run.while_held = [&](pid_t) { planted = symlink(victim.c_str(), link.c_str()) == 0; };
        ProgramResult r = run_program(run);

        ASSERT_TRUE(planted);
        EXPECT_TRUE(file_bytes(victim) == SOMEONE_ELSES) << "written through the link";
        EXPECT_TRUE(is_link(link)) << "the planted link was replaced or removed";
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(ends_with(r.err, "[Vantu]: 画像ファイル " + d / "out/" + c.failing + " が書き込めません.\r\n"))
            << tail_of(r.err);
        auto left = d.outputs();
        left.erase(c.planted);
        EXPECT_TRUE(left.empty()) << "left: " << ScanRunDir::describe(left);
        EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
    }
}

// What is at the FAL name before the run: a regular file belongs to the output
// and is replaced without a question; a link or a directory there is refused
// before any scan and stays as it was.
TEST(OutputFiles, AnExistingFalFileIsReplacedButNeverALink)
{
    enum class At { File, Link, Directory };
    for (At at : {At::File, At::Link, At::Directory}) {
        SCOPED_TRACE(at == At::File ? "file" : at == At::Link ? "link" : "directory");
        ScanRunDir d;
        const std::string fal = d / "out/scan.FAL";
        const std::string victim = d / "victim";
        std::ofstream(victim) << SOMEONE_ELSES;
        if (at == At::File)
            std::ofstream(fal) << "old header";
        if (at == At::Link)
            ASSERT_EQ(symlink(victim.c_str(), fal.c_str()), 0);
        if (at == At::Directory)
            ASSERT_TRUE(std::filesystem::create_directory(fal));

        ProgramResult r = run_program(raw_console(d.run({"-sr", "-om", "-ps-", d.output_word()}, "RET")));
        EXPECT_TRUE(file_bytes(victim) == SOMEONE_ELSES) << "written through the link";
        if (at == At::File) {
            EXPECT_EQ(r.status, 0) << tail_of(r.err);
            EXPECT_EQ(file_bytes(fal).substr(0, 14), "F_ALL(V1.00)\r\n");
            EXPECT_EQ(d.outputs().count("scan.RGB"), 1u);
            continue;
        }
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(std::string(BAD_OUTPUT_PATH) + "vantu: "), std::string::npos) << tail_of(r.err);
        EXPECT_FALSE(scanned(r)) << "a scan before the refusal";
        EXPECT_FALSE(exists_at(d / "out/scan.RGB"));
        if (at == At::Link)
            EXPECT_TRUE(is_link(fal));
        else
            EXPECT_TRUE(std::filesystem::is_directory(fal));
    }
}

// Two runs write one output name at the same time, each held in its writer
// until both are there: the name ends up holding one whole picture, the one
// or the other, never a mix of both, and nothing else is left beside it.
TEST(OutputFiles, TwoRunsWritingOneNameLeaveOneWholePicture)
{
    ScanRunDir shared;
    const std::string output = shared.output_word();
    // Run 1 scans the built-in chart, run 2 a flat picture: the same geometry,
    // other bytes.
    const std::string picture = shared / "flat.ppm";
    {
        std::ofstream ppm(picture, std::ios::binary);
        ppm << "P6\n8 8\n255\n" << std::string(8 * 8 * 3, '\x60');
    }
    ScanRunDir first, second;
    auto make_run = [&](const ScanRunDir& d, bool flat, const std::string& out) {
        d.save_whole_bed_settings();
        ProgramRun run = d.run({"-sb", "-ps-", out}, "RET");
        if (flat)
            run.env["VANTU_SCANNER"] = "sim:" + picture;
        return run;
    };
    // Each picture as a run alone writes it.
    std::string alone[2];
    for (int k = 0; k < 2; ++k) {
        ScanRunDir d;
        ProgramResult r = run_program(make_run(d, k == 1, d.output_word()));
        ASSERT_EQ(r.status, 0) << tail_of(r.err);
        alone[k] = d.outputs()["scan.BMP"];
    }
    ASSERT_NE(alone[0], alone[1]);
    ASSERT_EQ(alone[0].size(), alone[1].size());

    Meeting both_held(2);
    bool met[2] = {false, false};
    ProgramResult result[2];
    std::thread runs[2];
    for (int k = 0; k < 2; ++k) {
        runs[k] = std::thread([&, k] {
            ProgramRun run = make_run(k == 0 ? first : second, k == 1, output);
            run.hold_when = "ＢＭＰファイルを作成中です.";
            run.while_held = [&](pid_t) { met[k] = both_held.arrive(); };
            result[k] = run_program(run);
        });
    }
    for (auto& t : runs)
        t.join();

    ASSERT_TRUE(met[0] && met[1]) << "the two runs were not in their writers at once; the first ended with "
                                  << result[0].status << ":\n" << tail_of(result[0].err) << "\nthe second with "
                                  << result[1].status << ":\n" << tail_of(result[1].err);
    EXPECT_EQ(result[0].status, 0) << tail_of(result[0].err);
    EXPECT_EQ(result[1].status, 0) << tail_of(result[1].err);
    auto left = shared.outputs();
    ASSERT_EQ(left.size(), 1u) << ScanRunDir::describe(left);
    const std::string& got = left["scan.BMP"];
    EXPECT_TRUE(got == alone[0] || got == alone[1]) << "a mixed picture of " << got.size() << " bytes";
}

// Output names that can never receive the picture are refused before anything
// is scanned, with the message for a bad output path, and what stands there
// stays: a directory (also "." and ".."), a bank name of this run's temporary
// directories (however the directory is spelt), and an existing file that
// cannot be deleted once the replace question is answered with Y.
TEST(OutputFiles, NamesThatCannotBeAnOutputAreRefusedBeforeAnyScan)
{
    struct Case {
        const char* what;
        std::string word;     // the output word, "%d" standing for the run's directory
        const char* stays;    // what must still be there afterwards, below the run's directory; "" nothing
    } cases[] = {
        {"the current directory", ".", ""},
        {"its parent", "..", ""},
        {"a directory", "%d/out/pictures.d", "out/pictures.d"},
        {"the first bank name", "%d/tmp/~VNT000).TMP", ""},
        {"a bank name, the directory spelt otherwise", "%d/tmp/./~VNT002).TMP", ""},
        {"a bank name, through a link to the directory", "%d/tmp-link/~VNT001).TMP", ""},
        {"a file that cannot be deleted", "%d/ro/locked.BMP", "ro/locked.BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanRunDir d;
        std::string word = c.word;
        if (auto at = word.find("%d"); at != std::string::npos)
            word.replace(at, 2, d.path());
        std::filesystem::create_directory(d / "out/pictures.d");
        std::filesystem::create_directory_symlink(d.tmp(), d / "tmp-link");
        TmpfsMount ro(d / "ro", 0, "size=64k");
        if (std::string(c.stays) == "ro/locked.BMP") {
            if (!ro.ok())
                continue; // no tmpfs to make read-only here
            std::ofstream(d / "ro/locked.BMP") << "a picture";
            ASSERT_TRUE(ro.remount_read_only());
        }

        ProgramResult r = run_program(raw_console(d.run({"-sb", "-ps-", word}, "Y RET")));
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(std::string(BAD_OUTPUT_PATH) + "vantu: "), std::string::npos) << tail_of(r.err);
        EXPECT_FALSE(scanned(r)) << "a scan before the refusal";
        if (*c.stays)
            EXPECT_TRUE(exists_at(d / c.stays));
        EXPECT_TRUE(ScanRunDir::banks_in(d.tmp()).empty());
        std::vector<std::string> in_tmp;
        for (const auto& e : std::filesystem::directory_iterator(d.tmp()))
            in_tmp.push_back(e.path().filename().string());
        EXPECT_TRUE(in_tmp.empty()) << "the temporary directory holds " << in_tmp.size() << " files, the first "
                                    << (in_tmp.empty() ? "" : in_tmp[0]);
    }
}
