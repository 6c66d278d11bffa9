// The console stream and the standard output.
//
// Every program message and raw console write goes through console_write(): the
// bytes are in the console charset (host/charset.h) and carry the PC-98 escape
// sequences unchanged. Sinks receive the stream: the virtual text screen, and
// standard error in headless mode. Standard output carries only the usage,
// switch-diagram and version lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantu::host {

using ConsoleSink = std::function<void(std::string_view bytes)>;

// Marks the start and the end of a user's text in the console stream: a NUL
// byte, which no path, command-line word or environment value can hold.
inline constexpr char user_text_mark = '\0';
// A path or a word the user gave, for a console message: its bytes unchanged
// between two user_text_marks. Sinks receive the bytes without the marks,
// except those added with SinkMarks::Kept (the readable log, which shows the
// control bytes of such text escaped instead of acting on them).
std::string user_text(std::string_view bytes);
// The bytes with each control byte (below 0x20, and DEL) written out: \e for
// ESC, \xNN for the others (\x07). How the log shows a user's text, so that a
// name can neither colour, move, retitle nor clear the user's terminal.
std::string control_bytes_written_out(std::string_view bytes);

// Whether a sink receives the user_text_marks.
enum class SinkMarks {
    Removed, // the stream as the PC-98 console receives it
    Kept,    // with the marks around each user's text
};

// Sends bytes to every sink, in the order the sinks were added.
void console_write(std::string_view bytes);
// Adds a sink; returns its handle for remove_console_sink().
int add_console_sink(ConsoleSink sink, SinkMarks marks = SinkMarks::Removed);
void remove_console_sink(int handle);

// Writes the bytes and one LF to the standard output, and flushes it.
void stdout_line(std::string_view bytes);

// Reads one key from the console without echo and returns its character code
// (0..255). The reader is set by whoever owns the keyboard (the virtual machine);
// without one this ends the run as the key script's end does.
using KeyReader = std::function<int()>;
void set_key_reader(KeyReader reader);
int console_read_key();
// The same read for a question of the program: `question` says, for the reason
// line of a headless run whose key script is used up here, which question
// waits and what answers it. It is the waiting question while the read lasts.
int console_read_key(std::string_view question);
// The question now waiting for its key (empty when none), and the reason line
// that names it, written when the run ends for want of keys.
const std::string& waiting_question();
void say_waiting_question();

} // namespace vantu::host
