// The preview picture file "~VNTIMAG.frm": the four graphics planes, 128000 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace vantu {

inline constexpr const char* PREVIEW_FILE_NAME = "~VNTIMAG.frm";

// Writes planes A800, B000, B800, E000 in that order; -1 when the last write
// fell short or the file cannot be created, else 0.
int16_t preview_save(const std::string& path);
// Reads the planes back; 0 when the file was opened, -1 when it cannot be opened.
int16_t preview_load(const std::string& path);

} // namespace vantu
