// Temporary directories on this host: the user's state directory, the check
// that a directory can take the run's files, and the lock that keeps one run
// per directory.
//
// A run locks each of its temporary directories before it reads or writes
// anything there: an exclusive flock, never waited for, on the file
// "~VNTLOCK.TMP" in that directory. The lock is held until the process ends;
// the exit cleanup of the TempLocks stage (after the bank files are gone)
// removes the lock file while still holding it. A run that was killed leaves
// the file unlocked behind, and the next run simply takes it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantu::host {

// The name of the lock file in every temporary directory a run uses.
inline constexpr const char* lock_file_name = "~VNTLOCK.TMP";

// The base of the state directory, without a final "/": $XDG_STATE_HOME when it
// is an absolute path, else $HOME/.local/state, else the home directory of the
// password database's entry for this user + "/.local/state" (an empty HOME
// counts as unset). Empty when there is no home to be found. Creates nothing.
std::string state_home();

// The user's state directory, state_home() + "/vantu/". It stands where DOS has
// the root of the current drive.
struct StateDirectory {
    std::string path; // the directory, ending in "/"; empty when there is no home at all
    bool usable;      // false: not to be used (see state_directory)
};
// Creates the directory with mode 0700 when it is missing (its parents as the
// umask gives them). It is usable only when it is a directory itself (not a
// link), owned by this user and writable by nobody else (group and others
// without write permission); a directory planted there by someone else is
// never used.
StateDirectory state_directory();

// True when the path (links followed) is a directory in which this process may
// create and delete files.
bool directory_usable(const std::string& path);

enum class LockResult {
    Taken,       // the lock is this run's now
    AlreadyOurs, // the run holds this directory already (under this or another name)
    Busy,        // another live process holds it
    Unusable,    // the directory cannot be opened, or the lock file cannot be made
                 // or is not a regular file
    OtherUsers,  // the lock file is another user's (never opened)
};
// Takes the run's lock of the directory, without waiting: the lock file is
// opened or created there with mode 0600, never through a link and never as
// anything but a regular file of this user. A directory is one and the same
// however it is named (device and inode), so naming it twice is AlreadyOurs.
LockResult lock_directory(const std::string& dir);

// The name of the user who owns what is at the path itself (a link is not
// followed), when that is not this user: the user's name, or "uid N" without
// one. Empty when nothing is there or it is this user's own.
std::string other_owner(const std::string& path);
// For a file at one of the names a run keeps in a temporary directory: true
// when another user owns it, after a reason line naming the file and its
// owner. Such a file is never read, written or removed.
bool tell_other_owner(const std::string& path);
// True when users other than this one may create files in the directory
// (group or others have write permission).
bool writable_by_others(const std::string& dir);

// In a directory this run has locked: the first name that `ours` accepts at
// which another user's file stands; empty when there is none.
std::string other_users_file(const std::string& dir, const std::function<bool(std::string_view)>& ours);

// In a directory this run has locked: removes every regular file of this user
// whose name `leftover` accepts (never a link, a directory or anything else,
// never another user's file). Returns how many were removed; 0 for a
// directory the run has not locked.
unsigned remove_leftovers(const std::string& dir, const std::function<bool(std::string_view)>& leftover);

// The scanner's spool: the file in which a scan holds what it read ahead of
// its passes, made like a bank file in the run's first temporary directory
// and removed on every way out; the next run removes one a dead run left, as
// it does stale banks.
inline constexpr std::string_view spool_file_name = "~VNTSPL).TMP";
// The run's first temporary directory (ending in "/") once the run holds it;
// empty before.
void set_spool_directory(const std::string& dir);
const std::string& spool_directory();

} // namespace vantu::host
