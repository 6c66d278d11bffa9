// A file that appears at its path only once it is whole.
//
// It is written without a name where the file system allows it, else under a
// temporary name of its own in the same directory (created exclusively, never
// through a link; see host/temporary_files.h), and renamed into place in one
// step when it is complete, replacing only a regular file there (see
// file_replace). Until then the path keeps what it held, so a run that ends
// halfway, or two runs that write one name at once, never leave a mixed or
// half-written file there; a run that dies leaves at most a temporary file
// that the next run writing in that directory removes. A temporary file that
// is not put in place is removed: by discard(), by the destructor, or by the
// exit cleanup of the Files stage when the program ends first (an error, a
// signal). That cleanup is the file's only one: with Until::Kept it also
// removes the file put in place until keep() (for a writer's output, which is
// not done when it is in place).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/files.h"

namespace vantu::host {

class ReplacingFile {
public:
    ReplacingFile();
    // A file never put in place is removed here.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // How long the exit cleanup looks after the file.
    enum class Until {
        InPlace, // until it is put in place
        Kept,    // until keep(): the file put in place is removed too before that
    };
    // Removes the temporary files of dead runs from the directory of `path`
    // (once per directory in a process), then creates the file for `path`; a
    // DOS code (as file_create_temporary). Once per object.
    int create(const std::string& path, Privacy privacy, Until until = Until::InPlace);
    // Writes all n bytes: dos_ok, or 5 when a write fails or falls short.
    // Not after write_staged() (the bytes staged would follow these).
    int write(const void* data, std::size_t n);
    // Writes the n bytes at data after every byte staged before, in whole
    // pages of ALIGN_BYTES at page-aligned offsets, the bytes after the last
    // whole page kept back for the next call: the system's page cache takes
    // such writes far faster than writes that end inside a page. The bytes at
    // data may be used again once it returns. The fault injection counts this
    // write now. dos_ok, or 5 when the fault injection fails it (nothing of it
    // is staged) or when a write of the staged bytes has failed (nothing more
    // is written then).
    static constexpr std::size_t ALIGN_BYTES = 4096;
    int write_staged(const void* data, std::size_t n);
    // Sets room aside for the file's `bytes` bytes, which must be exactly the
    // bytes it is going to hold: the staged writes then find their room
    // allocated and go faster. Only a hint: where the file system sets no room
    // aside the writes take it as they go.
    void reserve(long long bytes);
    // Writes what is still staged, gives an unnamed file its temporary name,
    // then closes the file (its lock stays until replace() or discard()); a
    // DOS code (5 when a staged write failed or the name could not be given).
    int close();
    // Closes the file if it is still open and renames it into place (a DOS
    // code, as file_replace; a private file never replaces another user's:
    // 5). On a failure the temporary file is still there
    // for discard().
    int replace();
    // Removes the temporary file (closed first); a file already put in place
    // is not touched. When the removal fails, the exit cleanup tries again.
    void discard();
    // After replace(): removes the file at the path while it is still the one
    // written here (for a set of files that must appear together).
    void remove_replaced();
    // With Until::Kept: the file is complete, and no longer removed on the way out.
    void keep();

    const std::string& path() const { return m_path; }
    bool in_place() const { return m_state == State::InPlace; }

private:
    enum class State {
        None,    // nothing created
        Open,    // the temporary file is open for writing
        Closed,  // the temporary file is complete and closed
        InPlace, // renamed to the path
        Gone,    // removed
    };
    void drop_cleanup();
    // What the exit cleanup and the destructor do: removes what is not to stay.
    void remove_unfinished();
    // Closes the handle that keeps the lock of the named temporary file.
    void drop_lock();
    // The bytes kept back until their page is whole.
    struct Staging;

    std::string m_path;             // where the file is to appear
    std::string m_temp;             // the temporary file's path; empty while it has none
    FileHandle m_handle = no_file;  // open while State::Open
    FileHandle m_lock = no_file;    // keeps the file's lock while State::Closed
    Until m_until = Until::InPlace; // how long the exit cleanup looks after the file
    Privacy m_privacy = Privacy::Shared; // Private: replaces only a file of this user's
    bool m_kept = false;            // keep() has been called
    FileIdentity m_identity;        // the file written here
    State m_state = State::None;    // how far it has come
    int m_cleanup = 0;              // exit cleanup removing the temporary file; 0 none
    std::unique_ptr<Staging> m_staging; // made by the first write_staged()
};

} // namespace vantu::host
