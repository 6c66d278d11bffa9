// Temporary files of files that must appear whole (host/replacing_file.h).
//
// Such a file is written where the file system allows it without any name at
// all (O_TMPFILE): a run that dies while writing it (SIGKILL, the OOM killer,
// a power cut) leaves nothing. Once it is whole it gets a temporary name
// (".vantu-", eight letters or digits, ".tmp") and is then renamed into place.
// Where no unnamed file can be made, it is written under that temporary name
// from the start. Either way the writer holds an exclusive flock on it while
// it has the name, so that a later run can tell the temporary file of a dead
// run (nobody holds its lock) from one that is being written, and removes it.
#pragma once

#include <string>
#include <string_view>

#include "host/files.h"

namespace vantu::host {

// True for a name file_create_temporary gives (the last path component only).
bool is_temporary_name(std::string_view name);

// How a temporary file starts.
enum class Naming {
    Named,             // under its temporary name from the start
    UnnamedWherePossible, // without a name where the file system allows it
};
// Creates a new file for writing in the directory of `beside`, exclusively and
// never through a link, with the mode of file_create_new, holding its lock.
// Naming::Named, or where no unnamed file can be made: `temp_path` receives
// its temporary name. An unnamed file: `temp_path` is left empty, and
// file_name_temporary() names it. Fails like file_create_new (80 only when
// every name tried was taken). Counts one operation for the fault injection.
int file_create_temporary(const std::string& beside, Privacy privacy, std::string& temp_path, FileHandle& out,
                          Naming naming = Naming::Named);
// Gives the unnamed file `h` (from file_create_temporary) a temporary name in
// the directory of `beside`; `temp_path` receives it. dos_ok, or 5.
int file_name_temporary(FileHandle h, const std::string& beside, std::string& temp_path);
// A second handle of the open file that keeps its lock once `h` is closed
// (no_file when there is none to be had): the lock lasts until both are closed.
FileHandle file_lock_keeper(FileHandle h);

// Removes from the directory of `beside` the temporary files that this user's
// dead runs left: regular files of this user with a temporary name whose lock
// nobody holds (never a link, anything else, or another user's file). Does its
// work once per directory (as it is named) in a process; later calls return 0. Returns how many
// were removed.
unsigned remove_dead_temporaries(const std::string& beside);

} // namespace vantu::host
