// Red and blue of a colour scan's lines, kept from its green pass for the two
// passes after it, so that a colour scan reads the bed once.
//
// The spool is one file, host::spool_file_name in the run's first temporary
// directory, made like a bank file (new, private, never through a link) and
// removed when the spool goes and on every way out of the run. Line j is the
// j-th record: the line's red dots, then its blue dots. The green pass puts
// the lines in order; each later pass gets them back in order. A spool that
// cannot be written or read back ends the run as a failing bank write does
// ("バンクファイル No. %4x の読み書きに失敗しました.", with number 0, status 255).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files.h"

namespace vantu::jx100 {

class ColourSpool {
public:
    // Makes the spool file in `directory` (ending in "/") for lines of `dots`
    // dots; the run ends when it cannot be made.
    ColourSpool(const std::string& directory, uint32_t dots);
    // Removes the file.
    ~ColourSpool();
    ColourSpool(const ColourSpool&) = delete;
    ColourSpool& operator=(const ColourSpool&) = delete;

    // The next line's red and blue, from `rgb` (red, green, blue per dot).
    void put(const uint8_t* rgb);
    // Starts reading the lines back from the first.
    void rewind();
    // The next line's `channel` (0 red, 2 blue) into `out` (dots bytes).
    void get(unsigned channel, uint8_t* out);

private:
    [[noreturn]] void fail();
    // Ends writing: the file is opened for reading from its first line.
    void open_for_reading();

    std::string m_path;                          // the spool file
    uint32_t m_dots;                             // dots per line
    host::FileHandle m_file = host::no_file;     // open for writing, then for reading
    bool m_reading = false;                      // m_file is open for reading
    std::vector<uint8_t> m_record;               // one line: red dots, then blue dots
    int m_cleanup = 0;                           // the cleanup that removes the file
};

} // namespace vantu::jx100
