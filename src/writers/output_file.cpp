// An output file of a writer, created at once, checked on every write and
// close, and removed on the way out until it is complete.
#include "src/writers/output_file.h"

#include "host/charset.h"
#include "host/exit.h"
#include "src/driver/message.h"

namespace vantu {

void output_file_failure(const std::string& path)
{
    msg_print(host::tx("画像ファイル ") + path + host::tx(" が書き込めません."));
    host::exit_program(255);
}

OutputFile::OutputFile(const std::string& path) : m_path(path)
{
    if (host::file_create(m_path, m_handle) != host::dos_ok)
        output_file_failure(m_path);
    m_cleanup = host::add_cleanup(host::CleanupStage::Files, [this] { remove_incomplete(); });
}

OutputFile::~OutputFile()
{
    if (m_cleanup != 0) {
        host::remove_cleanup(m_cleanup);
        m_cleanup = 0;
        remove_incomplete();
    }
}

void OutputFile::write(const uint8_t* data, std::size_t n)
{
    std::size_t done = 0;
    if (host::file_write(m_handle, data, n, done) != host::dos_ok || done != n)
        output_file_failure(m_path);
}

void OutputFile::close()
{
    host::FileHandle h = m_handle;
    m_handle = host::no_file;
    if (host::file_close(h) != host::dos_ok)
        output_file_failure(m_path);
}

void OutputFile::keep()
{
    if (m_cleanup != 0)
        host::remove_cleanup(m_cleanup);
    m_cleanup = 0;
}

void OutputFile::remove_incomplete()
{
    if (m_handle != host::no_file) {
        host::file_close(m_handle); // the file goes away: its close does not matter
        m_handle = host::no_file;
    }
    host::file_delete(m_path);
}

} // namespace vantu
