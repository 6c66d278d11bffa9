// The console stream as readable text for a modern terminal's standard error.
//
// In window mode (and in terminal mode before the terminal is taken and after
// it is given back) the console stream also goes to standard error. There it is
// made readable: UTF-8 whatever the console charset, the colour and cursor
// sequences kept (a modern terminal understands them), and the sequences only
// the PC-98 console knows left out: ESC * (clear the text screen) and
// ESC [> ... (function-key line and cursor switches).
#pragma once

#include <string>
#include <string_view>

#include "host/charset.h"

namespace vantu::frontends {

// A filter over one console stream. Escape sequences and Shift-JIS characters
// split between two writes are held back until their end arrives.
class ReadableTextFilter {
public:
    explicit ReadableTextFilter(host::Charset charset) : m_charset(charset) {}

    // The readable text of the next piece of the stream. Bytes of an unfinished
    // sequence or character stay inside the filter for the next call.
    std::string feed(std::string_view console_bytes);
    // Whatever is still held back: an unfinished sequence is dropped, a lone
    // Shift-JIS lead byte becomes U+FFFD. The filter is empty afterwards.
    std::string finish();

private:
    enum class State {
        Text,      // ordinary characters
        Escape,    // after ESC
        Csi,       // after ESC [, passed on when it ends
        PrivateCsi // after ESC [>, left out
    };
    void flush_text(std::string& out, bool at_end);

    host::Charset m_charset;     // charset of the incoming bytes
    State m_state = State::Text; // where the filter stands
    std::string m_text;          // text bytes not yet converted (Shift-JIS)
    std::string m_sequence;      // bytes of the sequence being read
};

// The readable text of console bytes, for the one console stream of the
// process: a process-wide filter per charset keeps split sequences between
// calls. Safe to call from several threads.
std::string readable_console_text(std::string_view console_bytes, host::Charset charset);

} // namespace vantu::frontends
