// A file written under a temporary name and renamed into place when whole.
#include "host/replacing_file.h"

#include "host/exit.h"

namespace vantu::host {

ReplacingFile::~ReplacingFile()
{
    if (m_state == State::Open || m_state == State::Closed)
        discard();
    drop_cleanup();
}

int ReplacingFile::create(const std::string& path, Privacy privacy)
{
    m_path = path;
    int r = file_create_temporary(path, privacy, m_temp, m_handle);
    if (r != dos_ok)
        return r;
    m_state = State::Open;
    file_identity(m_handle, m_identity);
    m_cleanup = add_cleanup(CleanupStage::Files, [this] {
        m_cleanup = 0;
        if (m_state == State::Open || m_state == State::Closed)
            discard();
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

int ReplacingFile::close()
{
    if (m_state != State::Open)
        return m_state == State::Closed ? dos_ok : dos_access_denied;
    FileHandle h = m_handle;
    m_handle = no_file;
    m_state = State::Closed;
    return file_close(h);
}

int ReplacingFile::replace()
{
    if (m_state == State::Open) {
        if (int r = close(); r != dos_ok)
            return r;
    }
    if (m_state != State::Closed)
        return dos_access_denied;
    int r = file_replace(m_temp, m_path);
    if (r != dos_ok)
        return r;
    m_state = State::InPlace;
    drop_cleanup();
    return dos_ok;
}

void ReplacingFile::discard()
{
    if (m_state == State::Open) {
        file_close(m_handle); // the file goes away: its close does not matter
        m_handle = no_file;
        m_state = State::Closed;
    }
    if (m_state != State::Closed)
        return;
    int r = file_delete_if_same(m_temp, m_identity);
    if (r == dos_ok || r == dos_file_not_found) {
        m_state = State::Gone;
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

void ReplacingFile::drop_cleanup()
{
    if (m_cleanup != 0)
        remove_cleanup(m_cleanup);
    m_cleanup = 0;
}

} // namespace vantu::host
