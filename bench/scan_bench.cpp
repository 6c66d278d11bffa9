// Scan benchmark: the largest scan (colour, 64000 dots per metre, the whole bed:
// 6400 x 10240 from step 800, a BMP of 196,608,054 bytes) by the program itself,
// headless, as a user runs it; side by side with it in every round Pillow's
// bilinear resize of the same 800 x 1280 bed picture to 6400 x 10240 saved as
// BMP, and the plain file traffic of such a scan (3000 files of 64 KB written,
// read back and deleted, then the output's bytes written once: the file-system
// floor). The figures are the medians over the rounds of each round's ratios,
// so that a busy machine slows both sides of a pair alike.
//
// Each is measured in wall time and in processor time (user + system, of the
// process and all its threads).
//
// Also: the program's peak memory with an 800 x 1280 and with a 100 x 160 bed
// picture (the same output), a headless trial read inside this process, the
// system calls made on each bank file (strace), and the vertical blend of the
// largest scan timed in this process with every vector unit the processor has.
//
// Targets: at most 0.4 x Pillow's wall time and 0.7 x its processor time, and
// at most 1.5 x the floor; peak memory at most 16 MB (800 x 1280 picture) and
// 12 MB (100 x 160); a trial read below 50 ms. bench/README.md keeps figures.
//
// Usage: bench_scan_bench [ROUNDS [DIRECTORY]]   (5 rounds by default; the
// temporary files go to DIRECTORY, else to a directory of their own). The
// environment variable VANTU_BENCH_BINARY names another build of the program
// to measure (an earlier one, say).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifndef VANTU_BINARY
#define VANTU_BINARY "vantu"
#endif

#include "src/banks/bank_files.h"
#include "src/scan/line_resample.h"
#include "src/writers/pixel_interleave.h"
#include "tests/common/scan_harness.h"

using namespace vantu;
using namespace vantu::testing;

namespace {

constexpr uint16_t FULL_WIDTH = 6400; // the bed at 64000 dots per metre
constexpr uint16_t FULL_HEIGHT = 10240;
constexpr long long BMP_BYTES = 54 + 3LL * FULL_WIDTH * FULL_HEIGHT;

struct Measure {
    double seconds = -1; // wall time; negative when it did not run
    double cpu = 0;      // processor time (user + system) of the process and its threads
    long peak_kb = 0;    // peak resident set of the process that did the work
    int status = -1;     // its exit status
};

// Runs `work` in a child process and measures it there, so that each figure's
// peak memory is its own. The child's exit status is work()'s result.
Measure in_child(const std::function<int()>& work)
{
    std::fflush(stdout); // nothing buffered is inherited and printed twice
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    Measure m;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0)
        return m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peak_kb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

// Runs a program (argv[0] a path) with the environment `env` added, output
// thrown away; its exit status.
int run_quietly(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env)
        putenv(const_cast<char*>(e.c_str()));
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execv(args[0], args.data());
    return 127;
}

// A headless scan by the program in `dir`: tmp/ for the banks, with saved
// settings that frame the whole bed at `reso` dots per metre (`size` the
// frame in dots), the bed picture `bed`, and the output `out` (.BMP) not there.
struct ScanSetup {
    std::string out;              // the output name given to the program
    std::vector<std::string> env; // the environment added to the program's
    std::string program;          // the build measured
};
ScanSetup prepare_scan(const std::string& dir, const std::string& bed, const std::string& reso, const std::string& size)
{
    const std::string tmp = dir + "/tmp", state = dir + "/state";
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(state);
    std::ofstream(tmp + "/~VNTUNDO.TMP") << "[PROG_NAME] Vantu.exe version0.32\nreso\t" << reso << "\nsize\t" << size
                                         << "\npos\t0,0\nlen\t6400,10240\n";
    ScanSetup s;
    s.out = dir + "/out";
    std::filesystem::remove(s.out + ".BMP");
    s.env = {"HOME=" + dir,        "XDG_STATE_HOME=" + state, "TMP=" + tmp,    "VANTU_DISPLAY=none",
             "VANTU_CHARSET=utf8", "VANTU_SCANNER=sim:" + bed, "VANTU_KEYS=RET"};
    const char* binary = std::getenv("VANTU_BENCH_BINARY");
    s.program = binary && *binary ? binary : VANTU_BINARY;
    return s;
}

// The program's largest scan in `dir` (the whole bed at 64000 dots per metre),
// headless, from the bed picture, with the lanes of the file layer named in
// `lanes_off` (VANTU_FILE_LANES_OFF) done on the program's thread. The output
// is removed afterwards; 0 when it was whole.
Measure program_scan(const std::string& dir, const std::string& bed, const std::string& lanes_off = "")
{
    ScanSetup s = prepare_scan(dir, bed, "64000,64000", "6400,10240");
    if (!lanes_off.empty())
        s.env.push_back("VANTU_FILE_LANES_OFF=" + lanes_off);
    Measure m = in_child([&] { return run_quietly({s.program, "-pss-", "-r64", "-sb", s.out}, s.env); });
    std::error_code ec;
    const auto size = std::filesystem::file_size(s.out + ".BMP", ec);
    if (m.status == 0 && (ec || static_cast<long long>(size) != BMP_BYTES))
        m.status = 2;
    std::filesystem::remove(s.out + ".BMP", ec);
    return m;
}

// The system calls on bank files of a scan of the whole bed at 16000 dots per
// metre (about 200 banks), followed by strace with every descriptor named by
// its path: each call's name and count over all the banks, or nothing when
// strace cannot be run. `banks` receives the number of banks made.
std::map<std::string, long> system_calls(const std::string& dir, const std::string& bed, long& banks)
{
    std::map<std::string, long> calls;
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        return calls;
    const std::string log = dir + "/strace.txt";
    const ScanSetup s = prepare_scan(dir, bed, "16000,16000", "1600,2560");
    Measure m = in_child([&] {
        return run_quietly({"/usr/bin/strace", "-f", "-y", "-qq", "-o", log, s.program, "-pss-", "-r16", "-sb", s.out},
                           s.env);
    });
    std::filesystem::remove(s.out + ".BMP");
    if (m.status != 0)
        return calls;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // "PID name(args...) = result", a call that another thread interrupted
        // in two lines: "PID name(args <unfinished ...>" and "PID <... name resumed>...".
        if (line.find(" resumed>") != std::string::npos)
            continue;
        // A call on a bank file: its name stands in the line.
        const auto at = line.find("~VNT");
        if (at == std::string::npos || !is_bank_file_name(std::string_view(line).substr(at, 12)))
            continue;
        // The PID is padded with blanks to a width of its own.
        const auto name_start = line.find_first_not_of(' ', line.find(' '));
        const auto paren = line.find('(');
        if (name_start == std::string::npos || paren == std::string::npos || paren < name_start)
            continue;
        ++calls[line.substr(name_start, paren - name_start)];
    }
    banks = calls.count("unlink") ? calls["unlink"] : 0; // every bank is deleted once, when read back
    return calls;
}

// A python interpreter that has Pillow, or an empty string.
std::string python_with_pillow()
{
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return {};
}

Measure pillow_resize(const std::string& python, const std::string& bed_ppm, const std::string& out_bmp)
{
    const std::string script = "import sys; from PIL import Image; "
                               "Image.open(sys.argv[1]).convert('RGB').resize((" +
                               std::to_string(FULL_WIDTH) + ", " + std::to_string(FULL_HEIGHT) +
                               "), Image.BILINEAR).save(sys.argv[2], 'BMP')";
    std::string path = python;
    if (path.find('/') == std::string::npos)
        path = "/usr/bin/" + python;
    Measure m = in_child([&] { return run_quietly({path, "-c", script, bed_ppm, out_bmp}, {}); });
    std::error_code ec;
    std::filesystem::remove(out_bmp, ec);
    return m;
}

// The file traffic of the largest scan done plainly: 3000 banks of 64 KB written,
// read back and deleted, then the output's bytes written once.
int file_traffic(const std::string& dir)
{
    std::vector<char> block(65536, 'v');
    for (int i = 0; i < 3000; ++i) {
        std::ofstream out(dir + "/bank" + std::to_string(i), std::ios::binary);
        if (!out.write(block.data(), static_cast<std::streamsize>(block.size())))
            return 1;
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string name = dir + "/bank" + std::to_string(i);
        std::ifstream in(name, std::ios::binary);
        if (!in.read(block.data(), static_cast<std::streamsize>(block.size())))
            return 2;
        in.close();
        std::remove(name.c_str());
    }
    const std::string output = dir + "/output.bmp";
    std::ofstream out(output, std::ios::binary);
    for (long long done = 0; done < BMP_BYTES; done += 65504) {
        const auto n = static_cast<std::streamsize>(std::min<long long>(65504, BMP_BYTES - done));
        if (!out.write(block.data(), n))
            return 3;
    }
    const bool ok = static_cast<bool>(out.flush());
    out.close();
    std::remove(output.c_str());
    return ok ? 0 : 4;
}

int trial_read()
{
    ScanMachine machine("sim");
    return TrialRecords{}.scan() == 0 ? 0 : 1;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void report(const char* what, const Measure& m)
{
    if (m.seconds < 0 || m.status != 0)
        std::printf("  %-46s did not run (status %d)\n", what, m.status);
    else
        std::printf("  %-46s %7.3f s wall %7.3f s CPU %7.1f MB peak\n", what, m.seconds, m.cpu, m.peak_kb / 1024.0);
}

// The largest scan with lanes of the file layer off (their jobs done plainly
// on the program's thread, VANTU_FILE_LANES_OFF), run in every round beside the
// scan as built: what a lane saves is the share of the scan's wall time without
// it that the lane takes off.
struct LaneOff {
    const char* lanes;         // the value of VANTU_FILE_LANES_OFF
    const char* what;          // its line in the report
    std::vector<double> saved; // each round's 1 - (scan as built) / (scan without the lane), wall time
    std::vector<double> cpu;   // each round's processor time of the scan without the lane
};

// Each lane's saving and the processor time without it, medians.
void report_lanes(const std::vector<LaneOff>& lanes)
{
    std::printf("  what each lane saves of the scan's wall time without it (kept at 10 %% or more):\n");
    for (const LaneOff& lane : lanes)
        std::printf("    %-28s %5.1f %%  (%.3f s CPU without it)\n", lane.lanes, 100 * median(lane.saved),
                    median(lane.cpu));
}

// A vector unit and its name in the figures.
struct NamedUnit {
    VectorUnit unit;
    const char* name;
};

// The time of `work` with each of `units` (widest last) that the processor
// has, in this process, best of three. Seconds per unit, in that order.
std::vector<double> seconds_by_unit(const std::vector<NamedUnit>& units, const std::function<void(VectorUnit)>& work)
{
    std::vector<double> seconds;
    for (const NamedUnit& u : units) {
        if (u.unit > vector_unit_available())
            break;
        double best = 1e9;
        for (int k = 0; k < 3; ++k) {
            const auto start = std::chrono::steady_clock::now();
            work(u.unit);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        seconds.push_back(best);
    }
    return seconds;
}

// The vertical blend's share of the largest scan, by vector unit: the same
// blends as the passes make (three passes of 10240 lines of 6400 dots).
const std::vector<NamedUnit> BLEND_UNITS = {
    {VectorUnit::None, "one dot at a time"}, {VectorUnit::Sse2, "SSE2"}, {VectorUnit::Avx2, "AVX2"}};
std::vector<double> vertical_blend_seconds()
{
    constexpr int lines = 3 * FULL_HEIGHT;
    std::vector<uint16_t> ha(FULL_WIDTH), hb(FULL_WIDTH);
    std::vector<uint8_t> out(FULL_WIDTH);
    for (std::size_t i = 0; i < ha.size(); ++i) {
        ha[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        hb[i] = static_cast<uint16_t>(i * 40503u);
    }
    return seconds_by_unit(BLEND_UNITS, [&](VectorUnit unit) {
        for (int line = 0; line < lines; ++line)
            blend_vertical(ha.data(), hb.data(), static_cast<uint8_t>(line % 255), FULL_WIDTH, out.data(), unit);
    });
}

// The BMP writer's interleave of the largest scan, by vector unit: its pixels
// (6400 x 10240) in runs of one bank's bytes, read backwards as the writer
// reads them.
const std::vector<NamedUnit> INTERLEAVE_UNITS = {
    {VectorUnit::None, "one pixel at a time"}, {VectorUnit::Sse2, "SSE2"}, {VectorUnit::Ssse3, "SSSE3"}};
std::vector<double> interleave_seconds()
{
    constexpr std::size_t run = BANK_BUFFER_BYTES;
    constexpr std::size_t pixels = std::size_t{FULL_WIDTH} * FULL_HEIGHT;
    std::vector<uint8_t> planes(3 * run), out(3 * run);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    return seconds_by_unit(INTERLEAVE_UNITS, [&](VectorUnit unit) {
        for (std::size_t done = 0; done < pixels; done += run)
            interleave_three(planes.data() + 2 * run, planes.data(), planes.data() + run, std::min(run, pixels - done),
                             ReadOrder::Backward, out.data(), unit);
    });
}

// The system calls on each bank file of a scan (system_calls), per bank.
void report_system_calls(const std::string& dir, const std::string& bed)
{
    long banks = 0;
    const auto calls = system_calls(dir, bed, banks);
    if (calls.empty() || banks == 0) {
        std::printf("  system calls: not counted (no strace)\n");
        return;
    }
    std::printf("  system calls on the bank files of a 1600 x 2560 scan (%ld banks), per bank:\n   ", banks);
    long all = 0;
    for (const auto& [name, count] : calls) {
        std::printf(" %s %.2f", name.c_str(), static_cast<double>(count) / banks);
        all += count;
    }
    std::printf("  (%.2f in all)\n", static_cast<double>(all) / banks);
}

// One computation's time by vector unit (`seconds`, in the order of
// `units`), each unit's saving against the one before as a share of the
// scan's wall time.
void report_units(const char* what, const std::vector<double>& seconds, const std::vector<NamedUnit>& units,
                  double scan_seconds)
{
    std::printf("  %s, by vector unit (a wider unit kept where it saves 3 %%"
                " of the scan's time or more):\n",
                what);
    for (std::size_t u = 0; u < seconds.size(); ++u) {
        std::printf("    %-18s %6.1f ms", units[u].name, seconds[u] * 1000);
        if (u > 0)
            std::printf("  %5.1f %% of the scan saved against %s",
                        100 * (seconds[u - 1] - seconds[u]) / scan_seconds, units[u - 1].name);
        std::printf("\n");
    }
}

// The vertical blend and the interleave by vector unit.
void report_vector_units(double scan_seconds)
{
    report_units("the vertical blend of the largest scan", vertical_blend_seconds(), BLEND_UNITS, scan_seconds);
    report_units("the BMP writer's interleave of the largest scan", interleave_seconds(), INTERLEAVE_UNITS,
                 scan_seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TempDir own;
    const std::string base = argc > 2 ? argv[2] : own.path();
    const std::string scan_dir = base + "/scan", traffic_dir = base + "/traffic";
    std::filesystem::create_directories(scan_dir);
    std::filesystem::create_directories(traffic_dir);

    const std::string bed = base + "/bed.ppm", small_bed = base + "/bed-small.ppm";
    write_ppm(bed, noise_picture(800, 1280, 42));
    write_ppm(small_bed, noise_picture(100, 160, 42));
    const std::string python = python_with_pillow();

    std::printf("Scan benchmark: the program's 6400 x 10240 colour BMP from an 800 x 1280 bed picture, %d rounds\n",
                rounds);
    std::vector<LaneOff> lanes = {
        {"writes", "the same, bank writes on the program's thread", {}, {}},
        {"reads", "the same, bank opens and deletes there", {}, {}},
        {"writes,reads", "the same, every file job there", {}, {}},
    };
    std::vector<double> scan_s, scan_cpu, pillow_ratio, pillow_cpu_ratio, floor_ratio;
    long peak_kb = 0;
    bool ran = true;
    for (int r = 1; r <= rounds; ++r) {
        std::printf("round %d\n", r);
        const Measure scan = program_scan(scan_dir, bed);
        report("largest scan (vantu -r64 -sb, whole bed)", scan);
        for (LaneOff& lane : lanes) {
            const Measure off = program_scan(scan_dir, bed, lane.lanes);
            report(lane.what, off);
            if (scan.status == 0 && off.status == 0) {
                lane.saved.push_back(1 - scan.seconds / off.seconds);
                lane.cpu.push_back(off.cpu);
            }
        }
        Measure pillow;
        if (!python.empty()) {
            pillow = pillow_resize(python, bed, base + "/pillow.bmp");
            report("Pillow bilinear resize + BMP save", pillow);
        }
        const Measure traffic = in_child([&] { return file_traffic(traffic_dir); });
        report("file-system floor (3000 x 64 KB + output)", traffic);
        if (scan.status != 0 || traffic.status != 0) {
            ran = false;
            continue;
        }
        scan_s.push_back(scan.seconds);
        scan_cpu.push_back(scan.cpu);
        peak_kb = std::max(peak_kb, scan.peak_kb);
        floor_ratio.push_back(scan.seconds / traffic.seconds);
        if (pillow.status == 0) {
            pillow_ratio.push_back(scan.seconds / pillow.seconds);
            pillow_cpu_ratio.push_back(scan.cpu / pillow.cpu);
        }
    }
    const Measure small = program_scan(scan_dir, small_bed);
    report("the same scan from a 100 x 160 bed picture", small);
    const Measure trial = in_child(trial_read);
    report("trial read (400 x 640 at step 400, in process)", trial);

    report_system_calls(scan_dir, bed);

    bool ok = ran && small.status == 0 && trial.status == 0;
    std::printf("medians over %zu rounds:\n", scan_s.size());
    std::printf("  scan time:                   %.3f s wall, %.3f s CPU\n", median(scan_s), median(scan_cpu));
    if (python.empty())
        std::printf("  scan / Pillow:               not measured (no python3 with Pillow)\n");
    else {
        std::printf("  scan / Pillow, wall time:    %.2f (target at most 0.4)\n", median(pillow_ratio));
        std::printf("  scan / Pillow, CPU time:     %.2f (target at most 0.7)\n", median(pillow_cpu_ratio));
        ok = ok && !pillow_ratio.empty() && median(pillow_ratio) <= 0.4 && median(pillow_cpu_ratio) <= 0.7;
    }
    std::printf("  scan / file-system floor:    %.2f (target at most 1.5)\n", median(floor_ratio));
    std::printf("  peak memory, 800 x 1280:     %.1f MB (target at most 16)\n", peak_kb / 1024.0);
    std::printf("  peak memory, 100 x 160:      %.1f MB (target at most 12)\n", small.peak_kb / 1024.0);
    std::printf("  trial read:                  %.0f ms (target below 50)\n", trial.seconds * 1000);
    report_lanes(lanes);
    report_vector_units(median(scan_s));
    ok = ok && median(floor_ratio) <= 1.5 && peak_kb <= 16 * 1024 && small.peak_kb <= 12 * 1024 &&
         trial.seconds < 0.05;
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok ? 0 : 1;
}
