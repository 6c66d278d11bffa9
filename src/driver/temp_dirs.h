// The temporary directories of a run: where they come from, and making each
// one the run's own before anything in it is read or written.
#pragma once

#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

// Fills every temporary directory that no option gave: TMP, else TEMP (a
// variable set to an empty value counts as unset, as on DOS), else the user's
// state directory (where DOS has the root of the current drive). Then every
// one ends in "/". A state directory that is not the user's own (see
// host::state_directory) is refused with the temporary-path message naming
// it, a path too long with "パス名またはオプションが長すぎます.", both exit 255.
void resolve_temp_dirs(OutputSpec& out);

// Makes the directory (ending in "/") the run's, and refuses at once, exit 255:
// - a relative path, one that does not exist, is no directory or cannot be
//   written: the temporary-path message naming it;
// - one that another live run uses: "テンポラリディレクトリ %s は他の Vantu が
//   使用中です." (that run is not disturbed, and nothing there is read or written);
// - one whose lock file is not a regular file of the user's, or that holds a
//   bank file of another user's: the temporary-path message naming that
//   file, and for another user's file a reason line naming its owner (the
//   file is left alone).
// A directory that other users can write to gets a warning line.
// Once the lock is taken, bank files left there (only a dead run can have
// left them) are removed, with one program message that says how many. A
// directory the run holds already (under any name) is left as it is.
void claim_temp_dir(const std::string& dir);

} // namespace vantu
