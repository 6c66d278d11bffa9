// The saved-settings file "~VNTUNDO.TMP".
//
// Saving writes five LF-ended lines (90 bytes with the defaults). Loading reads
// the way a formatted scan of "%s %s %s" and then four times "%s %u,%u\n" does:
// the first three words are skipped, then each line gives a word (not compared)
// and two numbers; a number that does not convert stops that line's scan and
// keeps what the field held, and the next line's scan goes on from where the
// last one stopped. Position decides, not the key word. Only the first 4096
// bytes of the file are read, into a buffer of that size, so any content,
// however long or odd, is safe and costs one read.
#include "src/driver/settings_file.h"

#include <cstddef>
#include <cstdio>

#include "host/files.h"
#include "host/replacing_file.h"
#include "host/temp_dir.h"

namespace vantu {

namespace {

constexpr int END_OF_INPUT = -1;

// How much of the file is read at most. The five lines take about a hundred
// bytes; whatever lies beyond this prefix is never read, so a huge (or sparse)
// file planted in a shared directory costs one read.
constexpr std::size_t SETTINGS_PREFIX_BYTES = 4096;

// Bytes of an open file, one at a time, from its first SETTINGS_PREFIX_BYTES
// (read in one go). A read error counts as the end of the file.
class ByteSource {
public:
    explicit ByteSource(host::FileHandle h) : m_file(h) {}

    // The next byte (0..255) without taking it, or END_OF_INPUT.
    int peek()
    {
        if (m_pos == m_count && !refill())
            return END_OF_INPUT;
        return static_cast<unsigned char>(m_buffer[m_pos]);
    }
    // Takes the byte peek() showed.
    void take()
    {
        if (m_pos < m_count)
            ++m_pos;
    }

private:
    // Reads the prefix, once; the end of the input after that.
    bool refill()
    {
        if (m_ended)
            return false;
        m_ended = true;
        std::size_t done = 0;
        if (host::file_read(m_file, m_buffer, sizeof m_buffer, done) != host::dos_ok || done == 0)
            return false;
        m_pos = 0;
        m_count = done;
        return true;
    }

    host::FileHandle m_file;                // the open file
    char m_buffer[SETTINGS_PREFIX_BYTES];   // the prefix
    std::size_t m_pos = 0;    // next byte in m_buffer
    std::size_t m_count = 0;  // bytes held in m_buffer
    bool m_ended = false;     // end of file or read error seen
};

// White space as the formatted scan knows it.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

void skip_space(ByteSource& in)
{
    while (is_space(in.peek()))
        in.take();
}

// "%s" with the word thrown away: white space skipped, then one or more other
// bytes. False at the end of the input (nothing to read).
bool skip_word(ByteSource& in)
{
    skip_space(in);
    if (in.peek() == END_OF_INPUT)
        return false;
    while (in.peek() != END_OF_INPUT && !is_space(in.peek()))
        in.take();
    return true;
}

// "%u" / "%lu": white space skipped, an optional sign, decimal digits. A value
// beyond `max` gives `max`; a minus sign negates modulo max + 1, as the C
// conversions do. False when no digit follows (the sign, if any, is taken).
bool scan_unsigned(ByteSource& in, uint32_t max, uint32_t& out)
{
    skip_space(in);
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
        negative = in.peek() == '-';
        in.take();
    }
    if (!is_digit(in.peek()))
        return false;
    uint64_t v = 0;
    while (is_digit(in.peek())) {
        if (v <= max)
            v = v * 10 + static_cast<uint64_t>(in.peek() - '0');
        in.take();
    }
    uint32_t value = v > max ? max : static_cast<uint32_t>(v);
    if (negative)
        value = static_cast<uint32_t>((static_cast<uint64_t>(max) + 1 - value) & max);
    out = value;
    return true;
}

// One line's scan "%s %u,%u\n" into two fields of the width of T. Fields that
// do not convert keep their values. False at the end of the input.
template <typename T> bool scan_pair_line(ByteSource& in, T& first, T& second)
{
    constexpr uint32_t max = static_cast<T>(~T{0});
    if (!skip_word(in))
        return false;
    uint32_t v = 0;
    if (!scan_unsigned(in, max, v))
        return true;
    first = static_cast<T>(v);
    if (in.peek() != ',')
        return true;
    in.take();
    if (!scan_unsigned(in, max, v))
        return true;
    second = static_cast<T>(v);
    skip_space(in);
    return true;
}

// The three words of the first line, then the four lines of values in order,
// until the input ends.
void read_values(ByteSource& in, ScanSettings& s)
{
    for (int word = 0; word < 3; ++word) {
        if (!skip_word(in))
            return;
    }
    if (!scan_pair_line(in, s.geometry.x_res, s.geometry.y_res))
        return;
    if (!scan_pair_line(in, s.geometry.width, s.geometry.height))
        return;
    if (!scan_pair_line(in, s.frame.pos_x, s.frame.pos_y))
        return;
    scan_pair_line(in, s.frame.len_x, s.frame.len_y);
}

// True when the frame lies on the bed with lengths of at least 256 (4 mm).
bool frame_on_bed(const FrameArea& f)
{
    constexpr uint32_t min_length = 256;
    return uint32_t{f.pos_x} + f.len_x <= BED_WIDTH && uint32_t{f.pos_y} + f.len_y <= BED_LENGTH &&
           f.len_x >= min_length && f.len_y >= min_length;
}

// The five lines of the file from the settings.
std::string settings_text(const ScanSettings& s)
{
    char buf[160];
    int n = std::snprintf(buf, sizeof buf,
                          "[PROG_NAME] Vantu.exe version0.32\n"
                          "reso\t%lu,%lu\n"
                          "size\t%u,%u\n"
                          "pos\t%u,%u\n"
                          "len\t%u,%u\n",
                          static_cast<unsigned long>(s.geometry.x_res), static_cast<unsigned long>(s.geometry.y_res),
                          unsigned{s.geometry.width}, unsigned{s.geometry.height}, unsigned{s.frame.pos_x},
                          unsigned{s.frame.pos_y}, unsigned{s.frame.len_x}, unsigned{s.frame.len_y});
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

} // namespace

int16_t settings_load(ScanSettings& s, const std::string& path)
{
    host::FileHandle h = host::no_file;
    // Another user's file is not read: it would steer this user's scan.
    if (host::tell_other_owner(path) || host::file_open(path, host::Access::Read, h, host::Follow::NoLinks) != host::dos_ok)
        return -1;

    const FrameArea before = s.frame;
    ByteSource in(h);
    read_values(in, s);
    host::file_close(h);

    // A frame that does not lie on the bed is not taken: both frame lines
    // keep what they held.
    if (!frame_on_bed(s.frame))
        s.frame = before;
    return 0;
}

int16_t settings_save(const ScanSettings& s, const std::string& path)
{
    // Written whole under a name of its own and then renamed over the old
    // file, so that a run killed halfway never leaves half a line for the
    // next; private, like the banks beside it.
    host::ReplacingFile file;
    if (file.create(path, host::Privacy::Private) != host::dos_ok)
        return -1;
    const std::string text = settings_text(s);
    if (file.write(text.data(), text.size()) != host::dos_ok || file.replace() != host::dos_ok) {
        file.discard();
        return -1;
    }
    return 0;
}

} // namespace vantu
