// Test support for the bank files, the storage plan and the writers: small
// pictures with a distinct value per channel, banks filled the way the scan
// passes store a picture, drives with chosen free space and cluster sizes, and
// runs of a piece of program in a child process (its exit status, console
// bytes and the files it leaves).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/exit.h"
#include "src/banks/bank_files.h"
#include "src/banks/bank_lanes.h"
#include "src/banks/storage_plan.h"
#include "src/driver/scan_settings.h"

namespace vantu::test {

// A picture of W x H pixels, one plane per pass: green (pass 0), red (pass 1),
// blue (pass 2). A one-pass grey scan stores the green plane.
struct TestPicture {
    uint16_t width = 0;         // pixels per line
    uint16_t height = 0;        // lines
    std::vector<uint8_t> green; // pass 0, row-major, line 0 first
    std::vector<uint8_t> red;   // pass 1
    std::vector<uint8_t> blue;  // pass 2

    std::size_t at(unsigned x, unsigned y) const { return std::size_t{y} * width + x; }
    const std::vector<uint8_t>& plane(unsigned pass) const { return pass == 0 ? green : pass == 1 ? red : blue; }
};

// A red "F" on blue, 6 x 5: asymmetric in both directions, a distinct value in
// each channel, so mirrored rows, flipped lines and swapped channels all show.
inline TestPicture letter_f()
{
    static const char* rows[] = {
        ".####.",
        ".#....",
        ".###..",
        ".#....",
        ".#...:",
    };
    TestPicture p{6, 5, {}, {}, {}};
    for (unsigned y = 0; y < 5; ++y) {
        for (unsigned x = 0; x < 6; ++x) {
            char c = rows[y][x];
            // Red letter, blue ground, one odd dot; every channel differs in every kind.
            p.red.push_back(c == '#' ? 230 : c == ':' ? 90 : 20);
            p.green.push_back(c == '#' ? 40 : c == ':' ? 160 : static_cast<uint8_t>(60 + x + 10 * y));
            p.blue.push_back(c == '#' ? 10 : c == ':' ? 120 : 210);
        }
    }
    return p;
}

// A W x H picture whose values change with both coordinates, differently per channel.
inline TestPicture pattern(uint16_t width, uint16_t height)
{
    TestPicture p{width, height, {}, {}, {}};
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            p.green.push_back(static_cast<uint8_t>(x * 7 + y * 3));
            p.red.push_back(static_cast<uint8_t>((x + y * 11) ^ 0x55));
            p.blue.push_back(static_cast<uint8_t>(x * x + y * 5 + 17));
        }
    }
    return p;
}

// Store orders of the scan passes.
enum class StoreOrder {
    Bmp, // each line from its last dot to its first
    Raw, // each line from its first dot to its last
};

// The bytes of the passes in the order the scan stores them: pass 0's lines top
// to bottom, then pass 1's, then pass 2's.
inline std::vector<uint8_t> scan_stream(const TestPicture& p, unsigned passes, StoreOrder order)
{
    std::vector<uint8_t> s;
    for (unsigned pass = 0; pass < passes; ++pass) {
        for (unsigned y = 0; y < p.height; ++y) {
            for (unsigned i = 0; i < p.width; ++i) {
                unsigned x = order == StoreOrder::Bmp ? p.width - 1 - i : i;
                s.push_back(p.plane(pass)[p.at(x, y)]);
            }
        }
    }
    return s;
}

// Writes one bank as the scan passes do (BankWrites) and waits for the write:
// 0, or the program ends with the pass's message.
inline int16_t bank_write(const BankFile* record, const uint8_t* data)
{
    BankWrites writes;
    std::copy(data, data + record->byte_count, writes.buffer());
    writes.write(record);
    writes.finish();
    return 0;
}

// Reads one bank back as the writers do (BankReads) and waits for its delete:
// 0, or the program ends with the writer's message.
inline int16_t bank_read_back(const BankFile* record, uint8_t* buffer)
{
    BankReads reads;
    reads.take(reads.ask(record), buffer);
    reads.finish();
    return 0;
}

// Fills the first `count` banks of the table from the stream, in table order,
// each with its byte count, as the scan passes do (BankWrites).
inline void write_banks(const BankTable& table, uint16_t count, const std::vector<uint8_t>& stream)
{
    BankWrites writes;
    std::size_t at = 0;
    for (uint16_t k = 0; k < count; ++k) {
        std::size_t n = table[k].byte_count;
        std::copy(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n), writes.buffer());
        writes.write(&table[k]);
        at += n;
    }
    writes.finish();
}

// Drives for the storage plan: each path is on the drive of the longest
// directory prefix given, with that drive's free bytes and cluster size; any
// path not absolute has no drive. Put in place for the life of the object.
class FakeDrives {
public:
    struct Drive {
        uint8_t number;    // drive number
        uint32_t free;     // free bytes it reports
        uint16_t cluster;  // cluster size it reports
    };

    FakeDrives()
    {
        set_drive_space_source([this](const std::string& path, uint32_t* f, uint16_t* c) -> uint8_t {
            if (path.empty() || path[0] != '/')
                return NO_DRIVE;
            const Drive* best = nullptr;
            std::size_t best_len = 0;
            for (const auto& [prefix, d] : m_drives) {
                if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best_len) {
                    best = &d;
                    best_len = prefix.size();
                }
            }
            if (best == nullptr)
                return NO_DRIVE;
            *f = best->free;
            *c = best->cluster;
            return best->number;
        });
    }
    ~FakeDrives() { set_drive_space_source({}); }
    FakeDrives(const FakeDrives&) = delete;
    FakeDrives& operator=(const FakeDrives&) = delete;

    // Paths that begin with prefix lie on this drive.
    void add(const std::string& prefix, Drive d) { m_drives[prefix] = d; }

private:
    std::map<std::string, Drive> m_drives; // directory prefix to drive
};

// The names of the files in a directory, sorted.
inline std::set<std::string> files_in(const std::string& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

// The whole content of a file ("" when it cannot be read).
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Sends the console stream to a file, appended as it comes (for a child process).
inline void console_to_file(const std::string& path)
{
    std::remove(path.c_str());
    host::add_console_sink([path](std::string_view b) {
        if (FILE* f = std::fopen(path.c_str(), "ab")) {
            std::fwrite(b.data(), 1, b.size(), f);
            std::fclose(f);
        }
    });
}

// What a piece of program did in a child process.
struct ChildRun {
    int status = -1;     // exit status; -1 when it did not exit normally
    std::string console; // its console stream
};

// Runs fn in a child process that ends through host::exit_program(0) when fn
// returns (so the exit cleanups run as in the program), with its console
// stream collected in console_file.
inline ChildRun run_in_child(const std::function<void()>& fn, const std::string& console_file)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        console_to_file(console_file);
        fn();
        host::exit_program(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ChildRun r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.console = read_file(console_file);
    std::remove(console_file.c_str());
    return r;
}

} // namespace vantu::test
