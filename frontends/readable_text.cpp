// The console stream as readable text: PC-98-only sequences left out, UTF-8 out.
#include "frontends/readable_text.h"

#include <map>
#include <mutex>

namespace vantu::frontends {

namespace {

constexpr char esc = '\x1B';
// Longer than any sequence the program writes: a run-away one is given up.
constexpr std::size_t max_sequence_bytes = 64;

bool is_sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_parameter(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

} // namespace

void ReadableTextFilter::flush_text(std::string& out, bool at_end)
{
    if (m_text.empty())
        return;
    if (m_charset == host::Charset::Utf8) {
        out += m_text;
        m_text.clear();
        return;
    }
    // Keep a lead byte whose second byte has not arrived yet.
    std::size_t whole = m_text.size();
    for (std::size_t i = 0; i < m_text.size();) {
        if (is_sjis_lead(static_cast<unsigned char>(m_text[i]))) {
            if (i + 1 == m_text.size() && !at_end) {
                whole = i;
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    out += host::sjis_to_utf8(std::string_view(m_text).substr(0, whole));
    m_text.erase(0, whole);
}

std::string ReadableTextFilter::feed(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        switch (m_state) {
        case State::Text:
            if (b == esc) {
                flush_text(out, false);
                m_sequence.assign(1, esc);
                m_state = State::Escape;
            } else {
                m_text.push_back(static_cast<char>(b));
            }
            break;
        case State::Escape:
            m_state = State::Text;
            if (b == '[') {
                m_sequence.push_back('[');
                m_state = State::Csi;
            } else if (b == '*') {
                // Clear the text screen: PC-98 only.
            } else if (b >= 0x20 && b <= 0x7E) {
                // A two-byte sequence (reverse line feed ESC M and the like).
                out += m_sequence;
                out.push_back(static_cast<char>(b));
            } else {
                // A lone ESC means nothing readable; the byte is text again.
                --i;
            }
            break;
        case State::Csi:
            if (m_sequence.size() == 2 && b == '>') {
                m_state = State::PrivateCsi;
            } else if (is_parameter(b) && m_sequence.size() < max_sequence_bytes) {
                m_sequence.push_back(static_cast<char>(b));
            } else if (is_final(b)) {
                m_sequence.push_back(static_cast<char>(b));
                out += m_sequence;
                m_state = State::Text;
            } else {
                // Broken off: drop the sequence, the byte is text again.
                m_state = State::Text;
                --i;
            }
            break;
        case State::PrivateCsi:
            if (is_final(b)) {
                m_state = State::Text;
            } else if (!is_parameter(b)) {
                m_state = State::Text;
                --i;
            }
            break;
        }
    }
    flush_text(out, false);
    return out;
}

std::string ReadableTextFilter::finish()
{
    std::string out;
    flush_text(out, true);
    m_state = State::Text;
    m_sequence.clear();
    return out;
}

std::string readable_console_text(std::string_view console_bytes, host::Charset charset)
{
    static std::mutex lock;
    static std::map<host::Charset, ReadableTextFilter> filters;
    std::lock_guard<std::mutex> hold(lock);
    auto it = filters.try_emplace(charset, charset).first;
    return it->second.feed(console_bytes);
}

} // namespace vantu::frontends
