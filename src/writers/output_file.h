// An output file of a writer (the image file, the FAL header file).
//
// The file is created (or truncated) at once and every write and the close are
// checked. Until the writer declares it complete (keep()), an exit cleanup of
// the Files stage removes it, so a run that ends early (an error, a signal)
// leaves no half-written file behind. Any failure prints "画像ファイル %s が書き
// 込めません." with the path and ends the program (255); the exit cleanups then
// remove the incomplete files and this run's bank files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/files.h"

namespace vantu {

// The program message "画像ファイル %s が書き込めません." with the path bytes, then
// exit 255 through the cleanups.
[[noreturn]] void output_file_failure(const std::string& path);

class OutputFile {
public:
    // Creates or truncates the file at path; ends the program on failure.
    explicit OutputFile(const std::string& path);
    // A file never declared complete is removed here too.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all n bytes; a write that fails or falls short ends the program.
    void write(const uint8_t* data, std::size_t n);
    // Closes the file; a failed close ends the program.
    void close();
    // The file is complete: it is no longer removed on the way out.
    void keep();

    const std::string& path() const { return m_path; }

private:
    // Closes the file if it is open and removes it (the exit cleanup).
    void remove_incomplete();

    std::string m_path;                 // the file's path, as given
    host::FileHandle m_handle = host::no_file; // open handle, no_file once closed
    int m_cleanup = 0;                  // handle of the exit cleanup, 0 once kept
};

} // namespace vantu
