// Helpers shared by the fuzz targets: reading values off the fuzzer's input,
// a private directory for input files, and the failure of a checked property.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/exit.h"

namespace vantu::fuzz {

// The fuzzer's bytes, taken from the front; past the end every value is 0.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t word()
    {
        uint16_t lo = byte();
        return static_cast<uint16_t>(lo | (byte() << 8));
    }
    // A value in lo..hi (inclusive) from two bytes.
    uint32_t in_range(uint32_t lo, uint32_t hi) { return lo + word() % (hi - lo + 1); }
    // Everything not taken yet.
    std::string rest()
    {
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), m_size - m_pos);
        m_pos = m_size;
        return s;
    }
    bool empty() const { return m_pos >= m_size; }

private:
    const uint8_t* m_data; // the input
    std::size_t m_size;    // its length
    std::size_t m_pos = 0; // next byte
};

// A directory of this process for the files made from inputs, removed when
// the fuzzer ends.
inline const std::string& scratch_directory()
{
    static const std::string dir = [] {
        std::string tmpl = "/tmp/vantu-fuzz-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return tmpl;
    }();
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)removed_at_exit;
    return dir;
}

// Writes the bytes to a file in the scratch directory; returns its path.
inline std::string write_scratch_file(const std::string& name, const std::string& bytes)
{
    std::string path = scratch_directory() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

// A checked property does not hold: the fuzzer reports the input.
[[noreturn]] inline void property_failed(const char* what)
{
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

// Makes an input that ends the process through the program's way out
// (host::exit_program, which never returns) a finding the fuzzer reports,
// instead of a silent end of the run. Call it first in every target.
inline void report_program_exit()
{
    static const bool registered = [] {
        host::add_cleanup(host::CleanupStage::Scanner, [] { property_failed("the program ended the process"); });
        return true;
    }();
    (void)registered;
}

} // namespace vantu::fuzz
