// Scan benchmark: the largest scan (colour, 64000 dots per metre, the whole bed:
// 6400 x 10240 from step 800, BMP) and a trial read, each through the storage
// plan, the scan run, the scanner model and the writer, with wall time and peak
// memory; beside them Pillow's bilinear resize of the same 800 x 1280 scanner
// data to 6400 x 10240 saved as BMP, and the plain file traffic of such a scan
// (3000 files of 64 KB written, read back and deleted, the output's bytes
// written once).
//
// Targets: faster than Pillow, at most three times the file traffic, peak memory
// under 16 MB whatever the image size.
//
// Usage: bench_scan_bench [directory for the temporary files]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// The harness's program runner needs the program's path; the bench never runs it.
#ifndef VANTU_BINARY
#define VANTU_BINARY "vantu"
#endif
#include "tests/common/scan_harness.h"

using namespace vantu;
using namespace vantu::testing;

namespace {

constexpr uint16_t BED_DOTS = 800;    // dots per line at step 800
constexpr uint16_t BED_LINES = 1280;  // lines of the bed at step 800
constexpr uint16_t FULL_WIDTH = 6400; // the bed at 64000 dots per metre
constexpr uint16_t FULL_HEIGHT = 10240;

struct Measure {
    double seconds = -1;  // wall time; negative when it did not run
    long peak_kb = 0;     // peak resident set of the process that did the work
    int status = -1;      // its exit status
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
    m.peak_kb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

// The largest scan: colour BMP of the whole bed at 64000 dots per metre. With
// FORMAT_NONE the same passes run and nothing is stored or written, which
// shows what the scanner model and the resampling take alone.
int largest_scan(const std::string& bed_ppm, uint16_t format)
{
    ScanJob job(QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, FULL_WIDTH, FULL_HEIGHT, 64000, 64000);
    ScanMachine machine("sim:" + bed_ppm);
    if (format == FORMAT_NONE) {
        job.output.format = FORMAT_NONE;
        return scan_run(ScannerPorts{}.status_port, ScannerPorts{}.data_port, job.mode, job.geometry, job.view,
                        job.output, "") == 0 ? 0 : 1;
    }
    if (job.plan_and_scan() != 0)
        return 1;
    const long long want = 54 + 3LL * FULL_WIDTH * FULL_HEIGHT;
    const long long got = static_cast<long long>(std::filesystem::file_size(job.output.file_name));
    if (got != want) {
        std::fprintf(stderr, "output is %lld bytes, not %lld\n", got, want);
        return 2;
    }
    return 0;
}

int trial_read()
{
    ScanMachine machine("sim");
    return TrialRecords{}.scan() == 0 ? 0 : 1;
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

int pillow_resize(const std::string& python, const std::string& bed_ppm, const std::string& out_bmp)
{
    const std::string command = python + " -c 'import sys; from PIL import Image; "
                                         "Image.open(sys.argv[1]).convert(\"RGB\").resize((" +
                                std::to_string(FULL_WIDTH) + ", " + std::to_string(FULL_HEIGHT) +
                                "), Image.BILINEAR).save(sys.argv[2], \"BMP\")' '" + bed_ppm + "' '" + out_bmp + "'";
    const int r = std::system(command.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : 1;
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
    std::ofstream out(dir + "/output.bmp", std::ios::binary);
    const long long total = 54 + 3LL * FULL_WIDTH * FULL_HEIGHT;
    for (long long done = 0; done < total; done += 65504) {
        const auto n = static_cast<std::streamsize>(std::min<long long>(65504, total - done));
        if (!out.write(block.data(), n))
            return 3;
    }
    return out.flush() ? 0 : 4;
}

void report(const char* what, const Measure& m)
{
    if (m.seconds < 0 || m.status != 0)
        std::printf("%-46s  did not run (status %d)\n", what, m.status);
    else
        std::printf("%-46s  %8.2f s  %8.1f MB peak\n", what, m.seconds, m.peak_kb / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    TempDir own;
    const std::string base = argc > 1 ? argv[1] : own.path();
    const std::string scan_dir = base + "/scan", traffic_dir = base + "/traffic";
    std::filesystem::create_directories(scan_dir);
    std::filesystem::create_directories(traffic_dir);

    const std::string bed_ppm = base + "/bed.ppm";
    write_ppm(bed_ppm, noise_picture(BED_DOTS, BED_LINES, 42));

    // Each scan job makes its own temporary directory; TMPDIR puts it in `base`.
    setenv("TMPDIR", scan_dir.c_str(), 1);

    std::printf("Scan benchmark (6400 x 10240 colour BMP from 800 x 1280 scanner dots)\n");
    const Measure scan = in_child([&] { return largest_scan(bed_ppm, FORMAT_BMP); });
    report("largest scan (colour, 64000 dpm, whole bed, BMP)", scan);
    report("  the same passes, nothing stored or written", in_child([&] { return largest_scan(bed_ppm, FORMAT_NONE); }));
    const Measure trial = in_child(trial_read);
    report("trial read (400 x 640 at step 400, live display)", trial);

    const std::string python = python_with_pillow();
    Measure pillow;
    if (python.empty())
        std::printf("%-46s  not measured: no python3 with Pillow\n", "Pillow bilinear resize + BMP");
    else {
        pillow = in_child([&] { return pillow_resize(python, bed_ppm, base + "/pillow.bmp"); });
        report("Pillow bilinear resize + BMP", pillow);
        std::filesystem::remove(base + "/pillow.bmp");
    }
    const Measure traffic = in_child([&] { return file_traffic(traffic_dir); });
    report("file traffic (3000 x 64 KB banks + output)", traffic);

    bool ok = scan.status == 0 && trial.status == 0;
    if (ok) {
        if (pillow.status == 0) {
            std::printf("scan / Pillow time:        %.2f (target below 1)\n", scan.seconds / pillow.seconds);
            ok = ok && scan.seconds < pillow.seconds;
        }
        if (traffic.status == 0) {
            std::printf("scan / file traffic time:  %.2f (target at most 3)\n", scan.seconds / traffic.seconds);
            ok = ok && scan.seconds <= 3 * traffic.seconds;
        }
        std::printf("scan peak memory:          %.1f MB (target below 16)\n", scan.peak_kb / 1024.0);
        ok = ok && scan.peak_kb < 16 * 1024 && trial.peak_kb < 16 * 1024;
    }
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok ? 0 : 1;
}
