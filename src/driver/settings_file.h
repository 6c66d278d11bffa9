// The saved-settings file "~VNTUNDO.TMP": five LF-ended lines with the
// resolution, size, frame position and frame length of the last run.
#pragma once

#include <cstdint>
#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

inline constexpr const char* SETTINGS_FILE_NAME = "~VNTUNDO.TMP";

// Reads the file into the settings; 0 when it was opened and read, -1 when it
// cannot be opened (nothing changed). Never opened through a symbolic link.
int16_t settings_load(ScanSettings& s, const std::string& path);
// Writes the five lines from the settings; 0 when written, -1 when the file
// cannot be created.
int16_t settings_save(const ScanSettings& s, const std::string& path);

} // namespace vantu
