// An output file of a writer, written unnamed or under a temporary name, checked on every
// write and close, renamed into place when complete, and removed on the way
// out until the writer keeps it.
#include "src/writers/output_file.h"

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "host/reason.h"
#include "src/driver/message.h"

namespace vantu {

void output_file_failure(const std::string& path)
{
    msg_print(host::tx("画像ファイル ") + host::user_text(path) + host::tx(" が書き込めません."));
    host::exit_program(255);
}

void output_file_failure(const std::string& path, std::string_view reason)
{
    msg_print(host::tx("画像ファイル ") + host::user_text(path) + host::tx(" が書き込めません."));
    host::reason_line(reason);
    host::exit_program(255);
}

OutputFile::OutputFile(const std::string& path)
{
    // The file's exit cleanup, its only one, removes it until keep().
    if (m_file.create(path, host::Privacy::Shared, host::ReplacingFile::Until::Kept) != host::dos_ok)
        output_file_failure(path);
}

void OutputFile::write(const uint8_t* data, std::size_t n)
{
    if (m_file.write(data, n) != host::dos_ok)
        output_file_failure(path());
}

void OutputFile::write_staged(const uint8_t* data, std::size_t n)
{
    if (m_file.write_staged(data, n) != host::dos_ok)
        output_file_failure(path());
}

void OutputFile::close()
{
    if (m_file.close() != host::dos_ok)
        output_file_failure(path());
}

void OutputFile::put_in_place()
{
    if (m_file.replace() != host::dos_ok)
        output_file_failure(path());
}

void OutputFile::keep() { m_file.keep(); }

} // namespace vantu
