// The preview picture file "~VNTIMAG.frm": the four graphics planes, 128000 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace vantu {

inline constexpr const char* PREVIEW_FILE_NAME = "~VNTIMAG.frm";

// Writes planes A800, B000, B800, E000 in that order, 32000 bytes each, under a
// temporary name beside the path (mode 0600), renamed over the path when whole;
// only a regular file there is replaced (never a symbolic link, a FIFO or a
// directory). Returns 0 when the whole file was put in place; -1 when it cannot
// be created, a write fell short, the close failed or the rename was refused,
// and then the path is as it was and the temporary file is removed.
int16_t preview_save(const std::string& path);
// Reads the planes back in the same order. Returns -1, with nothing changed,
// when the file cannot be opened (missing, a symbolic link) or its first read
// fails; else 0. A short file, or a read error after the first plane, leaves the
// rest of the planes as they were.
int16_t preview_load(const std::string& path);

} // namespace vantu
