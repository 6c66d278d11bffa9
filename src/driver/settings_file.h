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
// The values go by position into x and y resolution (unit codes untouched),
// width and height, position x and y, length x and y; a value that does not
// convert keeps what it held, a short file leaves the rest as it was. A frame
// that does not lie on the bed (position + length beyond 6400 or 10240, or a
// length below 256) is not taken: the frame stays as it was before the load.
// Only the first 4096 bytes are read; the file is taken to end there.
// The resolution is not checked here (the option parser does that).
int16_t settings_load(ScanSettings& s, const std::string& path);
// Writes the five lines from the settings (LF line ends) under a temporary
// name beside the path (mode 0600) and renames that over the path when whole,
// replacing only a regular file there. 0 when written; -1 when it cannot be
// created, written in full or put in place (also when a symbolic link, a FIFO
// or a directory stands at the path: it is left as it is); the file at the
// path is then as it was and the temporary file is removed.
int16_t settings_save(const ScanSettings& s, const std::string& path);

} // namespace vantu
