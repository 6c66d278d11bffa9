// A file written under a temporary name and renamed into place when whole.
#include "host/replacing_file.h"

#include <algorithm>
#include <cstring>

#include "host/exit.h"
#include "host/temp_dir.h"
#include "host/temporary_files.h"

namespace vantu::host {

struct ReplacingFile::Staging {
    FileHandle handle = no_file;    // the temporary file
    uint8_t page[ALIGN_BYTES] = {}; // the bytes after the last whole page written
    std::size_t fill = 0;           // bytes in `page`
    int code = dos_ok;              // dos_ok until a write fails

    // Writes the pieces; a failure stays in `code`.
    void write(const FilePiece* pieces, std::size_t count)
    {
        std::size_t want = 0, done = 0;
        for (std::size_t k = 0; k < count; ++k)
            want += pieces[k].bytes;
        if (want > 0 && (file_write_pieces_unfaulted(handle, pieces, count, done) != dos_ok || done != want))
            code = dos_access_denied;
    }
    // Takes the n bytes over: the page begun before is completed from their
    // head and written together with the whole pages that follow it, straight
    // from data, in one call; the bytes after the last whole page are kept in
    // `page` for the next call. Nothing more is written once a write has failed.
    void take(const uint8_t* data, std::size_t n)
    {
        if (code != dos_ok || n == 0)
            return;
        const std::size_t head = fill > 0 ? std::min(n, ALIGN_BYTES - fill) : 0;
        std::memcpy(page + fill, data, head);
        fill += head;
        data += head;
        n -= head;
        if (fill > 0 && fill < ALIGN_BYTES)
            return; // the page is still not whole (and every byte is in it)
        const std::size_t whole = n - n % ALIGN_BYTES;
        FilePiece pieces[2];
        std::size_t count = 0;
        if (fill == ALIGN_BYTES)
            pieces[count++] = FilePiece{page, ALIGN_BYTES};
        if (whole > 0)
            pieces[count++] = FilePiece{data, whole};
        write(pieces, count);
        std::memcpy(page, data + whole, n - whole);
        fill = n - whole;
    }
    // Writes the bytes kept in `page`.
    void write_out()
    {
        if (code == dos_ok) {
            const FilePiece rest{page, fill};
            write(&rest, 1);
        }
        fill = 0;
    }
};

ReplacingFile::ReplacingFile() = default;

ReplacingFile::~ReplacingFile()
{
    remove_unfinished();
    drop_cleanup();
}

int ReplacingFile::create(const std::string& path, Privacy privacy, Until until)
{
    m_path = path;
    m_privacy = privacy;
    m_until = until;
    remove_dead_temporaries(path);
    int r = file_create_temporary(path, privacy, m_temp, m_handle, Naming::UnnamedWherePossible);
    if (r != dos_ok)
        return r;
    m_state = State::Open;
    file_identity(m_handle, m_identity);
    m_cleanup = add_cleanup(CleanupStage::Files, [this] {
        m_cleanup = 0;
        remove_unfinished();
    });
    return dos_ok;
}

int ReplacingFile::write(const void* data, std::size_t n)
{
    if (m_state != State::Open)
        return dos_access_denied;
    std::size_t done = 0;
    int r = file_write(m_handle, data, n, done);
    return r == dos_ok && done == n ? dos_ok : dos_access_denied;
}

int ReplacingFile::write_staged(const void* data, std::size_t n)
{
    if (m_state != State::Open || file_fault_now())
        return dos_access_denied;
    if (!m_staging) {
        m_staging = std::make_unique<Staging>();
        m_staging->handle = m_handle;
    }
    m_staging->take(static_cast<const uint8_t*>(data), n);
    return m_staging->code;
}

void ReplacingFile::reserve(long long bytes)
{
    if (m_state != State::Open)
        return;
    // A hint: a file system that sets no room aside gets the writes all the same.
    (void)file_reserve_unfaulted(m_handle, bytes);
}

int ReplacingFile::close()
{
    if (m_state != State::Open)
        return m_state == State::Closed ? dos_ok : dos_access_denied;
    int written = dos_ok;
    if (m_staging) {
        m_staging->write_out();
        written = m_staging->code;
        m_staging.reset();
    }
    // Named only when whole: a run that dies before this leaves nothing.
    if (written == dos_ok && m_temp.empty())
        written = file_name_temporary(m_handle, m_path, m_temp);
    m_lock = file_lock_keeper(m_handle);
    FileHandle h = m_handle;
    m_handle = no_file;
    m_state = State::Closed;
    int closed = file_close(h);
    return written != dos_ok ? written : closed;
}

int ReplacingFile::replace()
{
    if (m_state == State::Open) {
        if (int r = close(); r != dos_ok)
            return r;
    }
    if (m_state != State::Closed || m_temp.empty())
        return dos_access_denied;
    // A private file (one at a name of the run's own in a temporary
    // directory) never replaces another user's file there.
    if (m_privacy == Privacy::Private && !other_owner(m_path).empty())
        return dos_access_denied;
    int r = file_replace(m_temp, m_path);
    if (r != dos_ok)
        return r;
    m_state = State::InPlace;
    drop_lock();
    if (m_until == Until::InPlace)
        drop_cleanup();
    return dos_ok;
}

void ReplacingFile::discard()
{
    if (m_state == State::Open) {
        m_staging.reset();
        file_close(m_handle); // the file goes away: its close does not matter
        m_handle = no_file;
        m_state = State::Closed;
    }
    if (m_state != State::Closed)
        return;
    // An unnamed file went with its handle.
    int r = m_temp.empty() ? dos_ok : file_delete_if_same(m_temp, m_identity);
    if (r == dos_ok || r == dos_file_not_found) {
        m_state = State::Gone;
        drop_lock();
        drop_cleanup();
    }
}

void ReplacingFile::remove_replaced()
{
    if (m_state != State::InPlace)
        return;
    file_delete_if_same(m_path, m_identity);
    m_state = State::Gone;
}

void ReplacingFile::keep()
{
    m_kept = true;
    drop_cleanup();
}

void ReplacingFile::remove_unfinished()
{
    if (m_state == State::Open || m_state == State::Closed)
        discard();
    else if (m_state == State::InPlace && m_until == Until::Kept && !m_kept)
        remove_replaced();
    drop_lock();
}

void ReplacingFile::drop_lock()
{
    if (m_lock != no_file)
        file_close_unfaulted(m_lock);
    m_lock = no_file;
}

void ReplacingFile::drop_cleanup()
{
    if (m_cleanup != 0)
        remove_cleanup(m_cleanup);
    m_cleanup = 0;
}

} // namespace vantu::host
