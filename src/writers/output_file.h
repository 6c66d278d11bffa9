// An output file of a writer (the image file, the FAL header file).
//
// The file is written without a name, or under a temporary name of its own, in the output
// directory (created exclusively, never through a link, mode 0666 before the
// umask) and every write and the close are checked (host::ReplacingFile).
// put_in_place() renames it to its name once it is complete, replacing only a
// regular file there; the path keeps what it held until then, so two runs
// writing one name leave one whole file or the other. Until the writer
// declares the file complete (keep()), the file's exit cleanup removes the
// temporary file, or the file already put in place, so a run that ends early
// (an error, a signal) leaves no half-written file and no half of a picture
// and its FAL file. Any
// failure prints "画像ファイル %s が書き込めません." with the path and ends the
// program (255); the exit cleanups then remove the incomplete files and this
// run's bank files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/replacing_file.h"

namespace vantu {

// The program message "画像ファイル %s が書き込めません." with the path bytes, then
// exit 255 through the cleanups.
[[noreturn]] void output_file_failure(const std::string& path);
// The same, with a reason line after the message (host/reason.h).
[[noreturn]] void output_file_failure(const std::string& path, std::string_view reason);

class OutputFile {
public:
    // Creates the temporary file for path; ends the program on failure.
    explicit OutputFile(const std::string& path);
    // A file never declared complete is removed when the object goes.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all n bytes; a write that fails or falls short ends the program.
    // Not after write_staged().
    void write(const uint8_t* data, std::size_t n);
    // Writes the n bytes after those staged before, in whole pages
    // (host::ReplacingFile::write_staged); the bytes at data may be used again
    // at once. A write that fails, now or of bytes staged before, ends the
    // program; the bytes of the last page kept back are written by close().
    void write_staged(const uint8_t* data, std::size_t n);
    // Sets room aside for the file's `bytes` bytes, exactly what it is going
    // to hold (a hint that makes the staged writes faster).
    void reserve(long long bytes) { m_file.reserve(bytes); }
    // Writes the bytes still staged and closes the file; a failed write or
    // close ends the program.
    void close();
    // Renames the closed file to its name; a failure ends the program.
    void put_in_place();
    // The file is complete: it is no longer removed on the way out.
    void keep();

    const std::string& path() const { return m_file.path(); }

private:
    host::ReplacingFile m_file; // the file being written, then in place
};

} // namespace vantu
