// A headless whole-program run in a fresh directory of its own, and what it
// leaves behind: the output files and any bank file in the temporary
// directories. Shared by the tests of faults, signals and shared temporary
// directories.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/run_program.h"

namespace vantu::testing {

// The message a signal ends the run with.
inline constexpr const char* INTERRUPTED_MESSAGE = "[Vantu]: 中断しました.\r\n";
// What the simulated scanner says on the way out when it was left attached.
inline constexpr const char* SCANNER_LEFT_ATTACHED = "the scanner was left attached";

// The whole content of a file, or "" when it cannot be read.
inline std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs every run at once, each from a thread of its own, and gives their
// results in the runs' order.
inline std::vector<ProgramResult> run_programs(const std::vector<ProgramRun>& runs)
{
    std::vector<std::future<ProgramResult>> started;
    for (const ProgramRun& run : runs)
        started.push_back(std::async(std::launch::async, [&run] { return run_program(run); }));
    std::vector<ProgramResult> results;
    for (auto& f : started)
        results.push_back(f.get());
    return results;
}

inline bool exists_at(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A run directory: the working directory, HOME and the state directory, a
// temporary directory "tmp" (TMP), and "out" for the output file.
class ScanRunDir {
public:
    ScanRunDir()
    {
        std::filesystem::create_directory(m_dir / "tmp");
        std::filesystem::create_directory(m_dir / "out");
    }

    const std::string& path() const { return m_dir.path(); }
    std::string operator/(const std::string& name) const { return m_dir / name; }
    std::string tmp() const { return m_dir / "tmp"; }
    // The output path the runs are given (the program appends the extension).
    std::string output_word() const { return m_dir / "out/scan"; }

    // A headless run with the key script, in UTF-8, scanning with the built-in chart.
    ProgramRun run(std::vector<std::string> args, const std::string& keys) const
    {
        ProgramRun r;
        r.args = std::move(args);
        r.cwd = m_dir.path();
        r.env = {{"HOME", m_dir.path()},
                 {"XDG_STATE_HOME", m_dir / "state"},
                 {"TMP", tmp()},
                 {"VANTU_DISPLAY", "none"},
                 {"VANTU_CHARSET", "utf8"},
                 {"VANTU_SCANNER", "sim"},
                 {"VANTU_KEYS", keys}};
        return r;
    }

    // Names of the bank files ("~VNT" ... ").TMP") in the directory.
    static std::vector<std::string> banks_in(const std::string& dir)
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            std::string n = e.path().filename().string();
            if (n.size() == 12 && n.rfind("~VNT", 0) == 0 && n.substr(7) == ").TMP")
                names.push_back(n);
        }
        return names;
    }
    // Every file in out/, with its content.
    std::map<std::string, std::string> outputs() const
    {
        std::map<std::string, std::string> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(m_dir / "out", ec))
            files[e.path().filename().string()] = file_bytes(e.path().string());
        return files;
    }
    // The names and sizes of those files, for messages.
    static std::string describe(const std::map<std::string, std::string>& files)
    {
        std::string text;
        for (const auto& [name, bytes] : files)
            text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
        return text.empty() ? "none" : text;
    }
    // Saves settings that make the next run scan the whole bed at 16 dots per
    // mm (1600 x 2560 pixels): a scan long enough to be caught in its writer.
    void save_whole_bed_settings() const
    {
        std::ofstream(tmp() + "/~VNTUNDO.TMP", std::ios::binary)
            << "[PROG_NAME] Vantu.exe version0.32\nreso\t16000,16000\nsize\t1600,2560\npos\t0,0\nlen\t6400,10240\n";
    }

private:
    TempDir m_dir; // everything of the run
};

} // namespace vantu::testing
