// The colour spool file: written by the green pass, read back by red and blue.
#include "jx100/colour_spool.h"

#include <algorithm>
#include <cstdio>

#include "host/charset.h"
#include "host/console.h"
#include "host/exit.h"
#include "host/temp_dir.h"

namespace vantu::jx100 {

// Keeps red and blue of each line as one record of 2 x dots bytes, with a single buffer serving
// both directions. The spool goes one way, from writing to reading: the first rewind() switches
// it, after which put() ends the run, as get() does before it. I/O errors and short transfers end
// in fail(), which never returns, so callers get no status.
ColourSpool::ColourSpool(const std::string& directory, uint32_t dots)
    : m_path(directory + std::string(host::spool_file_name)), m_dots(dots), m_record(std::size_t{dots} * 2)
{
    if (host::file_create_new(m_path, m_file, host::Privacy::Private) != host::dos_ok) {
        m_file = host::no_file;
        fail();
    }
    // Nothing between the creation and this can end the run (a signal is
    // only looked at later), so no way out leaves the file behind.
    const std::string path = m_path;
    // Captures a copy of the path, not the object, so the cleanup does not depend on the spool's
    // lifetime.
    m_cleanup = host::add_cleanup(host::CleanupStage::Files, [path] { host::file_delete(path); });
}

ColourSpool::~ColourSpool()
{
    if (m_file != host::no_file)
        host::file_close(m_file);
    // The cleanup is withdrawn only after the deletion, so the file stays covered until then.
    host::file_delete(m_path);
    host::remove_cleanup(m_cleanup);
}

void ColourSpool::fail()
{
    char text[128];
    std::snprintf(text, sizeof text, "バンクファイル No. %4x の読み書きに失敗しました.", 0u);
    host::console_write("[Vantu]: " + host::tx(text) + "\r\n");
    host::exit_program(255);
}

void ColourSpool::put(const uint8_t* rgb)
{
    for (uint32_t k = 0; k < m_dots; ++k) {
        // With 3 dots the record is r0 r1 r2 b0 b1 b2; green is dropped.
        m_record[k] = rgb[3 * k];
        m_record[m_dots + k] = rgb[3 * k + 2];
    }
    std::size_t done = 0;
    if (m_reading || host::file_write(m_file, m_record.data(), m_record.size(), done) != host::dos_ok ||
        done != m_record.size())
        fail();
}

void ColourSpool::open_for_reading()
{
    const int closed = host::file_close(m_file);
    // Cleared before the result is checked, so the handle is not closed twice.
    m_file = host::no_file;
    if (closed != host::dos_ok ||
        host::file_open(m_path, host::Access::Read, m_file, host::Follow::NoLinks) != host::dos_ok) {
        m_file = host::no_file;
        fail();
    }
    m_reading = true;
}

void ColourSpool::rewind()
{
    if (!m_reading)
        open_for_reading();
    else if (host::file_rewind(m_file) != host::dos_ok)
        fail();
}

void ColourSpool::get(unsigned channel, uint8_t* out)
{
    std::size_t done = 0;
    if (!m_reading || host::file_read(m_file, m_record.data(), m_record.size(), done) != host::dos_ok ||
        done != m_record.size())
        fail();
    // Any channel but 0 takes the blue half.
    const uint8_t* from = m_record.data() + (channel == 0 ? 0 : m_dots);
    std::copy(from, from + m_dots, out);
}

} // namespace vantu::jx100
