// File services with their DOS meaning, on POSIX.
//
// Every file operation of the program passes through here, so that a test can
// make the Nth operation fail (set_file_fault). Results are DOS error codes:
// 0 success, 2 file not found, 3 path not found, 4 no free handle, 5 access
// denied, 80 file exists; a failed read or write is code 5 with the count done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vantu::host {

inline constexpr int dos_ok = 0;
inline constexpr int dos_file_not_found = 2;
inline constexpr int dos_path_not_found = 3;
inline constexpr int dos_no_handle = 4;
inline constexpr int dos_access_denied = 5;
inline constexpr int dos_file_exists = 80;

// Capacity of a path on this host (bytes, without the terminator).
inline constexpr std::size_t max_path_bytes = 4095;

using FileHandle = int;
inline constexpr FileHandle no_file = -1;

// NoLinks (files in shared temporary directories): the path must name a regular
// file of this user itself (another user's file is refused like a link). A symbolic link there is refused, and so is a FIFO, a device or
// a directory (opened without waiting, so a FIFO planted there cannot hold the run).
// ToRegular (a file of the user's own that is only read, such as a bed picture):
// a symbolic link is followed, but what the path leads to must be a regular
// file; anything else is refused the same way, without waiting on it.
enum class Follow { Links, NoLinks, ToRegular };

// Create a new file for writing; fails with 80 when anything exists at the path.
// Mode 0600 (private) or 0666 (before the umask).
enum class Privacy { Shared, Private };
int file_create_new(const std::string& path, FileHandle& out, Privacy privacy = Privacy::Shared);
// Creates a new, empty file and leaves it closed (one system call where the
// file system allows it); fails like file_create_new.
int file_make_new(const std::string& path, Privacy privacy = Privacy::Shared);
// Open an existing file for reading or for writing (no truncation).
enum class Access { Read, Write };
int file_open(const std::string& path, Access access, FileHandle& out, Follow follow = Follow::Links);
// Read or write up to n bytes in one call; `done` receives the count. A count
// short of n is not an error by itself (end of file, full disk).
int file_read(FileHandle h, void* buffer, std::size_t n, std::size_t& done);
int file_write(FileHandle h, const void* buffer, std::size_t n, std::size_t& done);
int file_close(FileHandle h);
// Moves the position of an open file back to its start (for reading it again).
int file_rewind(FileHandle h);
int file_delete(const std::string& path);

// The length of the name of a temporary file (host/temporary_files.h), the
// last path component.
inline constexpr std::size_t temporary_name_bytes = 19;
// The DOS code of a create that failed with the error number e: 80 exists,
// 3 missing directory, 4 no free descriptor, 5 anything else.
int dos_create_error(int e);
// Renames `from` to `to` in one step. Only a regular file at `to` is replaced:
// a link, a FIFO, a device or a directory there is left as it is and the
// result is 5 (so nothing is ever written through a link or instead of a
// device node). 2 when `from` is missing.
int file_replace(const std::string& from, const std::string& to);

// Which file an open handle or a path is (device and inode number).
struct FileIdentity {
    unsigned long long device = 0; // st_dev
    unsigned long long inode = 0;  // st_ino
    bool operator==(const FileIdentity&) const = default;
};
// The identity of an open file; false when it cannot be looked at.
bool file_identity(FileHandle h, FileIdentity& out);
// The identity of what the path names itself (a link is not followed); false
// when nothing is there.
bool path_identity(const std::string& path, FileIdentity& out);
// Deletes the file at the path only while it is still the file `id` (a file
// put there by someone else in the meantime stays). 2 when the path names
// another file or nothing.
int file_delete_if_same(const std::string& path, const FileIdentity& id);
// True when both paths name one existing file, links followed (two spellings
// of one directory).
bool same_file(const std::string& a, const std::string& b);
// What is at a path itself (a link is not followed).
enum class PathKind { Missing, Regular, Directory, Other };
PathKind path_kind(const std::string& path);
// The size of a file, or -1 when it cannot be looked at.
long long file_size(const std::string& path);

// Free bytes (f_bavail x f_frsize, saturated at 0xFFFFFFFF) and cluster size
// (f_frsize kept within 512..32768) of the file system that holds the path or
// its nearest existing ancestor. False when not even "/" can be looked at.
bool disk_space(const std::string& path, uint32_t& free_bytes, uint16_t& cluster_bytes);
// True when both paths lie on one file system (device of the nearest existing ancestor).
bool same_drive(const std::string& a, const std::string& b);

// Adds with saturation at 0xFFFFFFFF.
uint32_t saturating_add(uint32_t a, uint32_t b);

// The current directory (without a final "/", except for the root "/"), or
// nothing when it cannot be had (a directory deeper than PATH_MAX, a removed one).
std::optional<std::string> current_directory();

// The same operations without counting an operation for the fault injection,
// and safe on any thread: the building blocks of the operations above, of
// the output file's staged writes (replacing_file.h) and of the jobs run on the
// file layer's lanes (file_lane.h), which count their faults themselves.
int file_open_unfaulted(const std::string& path, Access access, FileHandle& out, Follow follow);
int file_read_unfaulted(FileHandle h, void* buffer, std::size_t n, std::size_t& done);
int file_write_unfaulted(FileHandle h, const void* buffer, std::size_t n, std::size_t& done);
int file_close_unfaulted(FileHandle h);
int file_delete_unfaulted(const std::string& path);
// Asks the file system to set aside room for the file's first `bytes` bytes
// without changing its size, so that writing them later finds the room there;
// false when it cannot (the writes then take their room as they go).
bool file_reserve_unfaulted(FileHandle h, long long bytes);
// Writes the pieces one after the other at the file position, in as few
// calls as the system allows; `done` receives the count of all the bytes written.
struct FilePiece {
    const void* data;
    std::size_t bytes;
};
int file_write_pieces_unfaulted(FileHandle h, const FilePiece* pieces, std::size_t count, std::size_t& done);
// Counts one file operation for the fault injection (after the interrupt
// check); true when it is to fail. Only on the program's thread.
bool file_fault_now();

// Fault injection for tests: operation number n (1-based, counted from the
// call) fails, once or from then on; n = 0 switches it off. exit_program()
// switches it off before the cleanups run. Also set from the
// environment variable VANTU_FILE_FAULT ("N" or "N+") by read_file_fault_setting().
enum class FaultRepeat { Once, FromThenOn };
void set_file_fault(unsigned long n, FaultRepeat repeat);
void read_file_fault_setting();

} // namespace vantu::host
