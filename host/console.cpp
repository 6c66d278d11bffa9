/*
 * Passes console output to the registered sinks and takes keys from one replaceable reader.
 * console_write hands each sink the bytes with or without the user text marks, as chosen when the
 * sink was added, while stdout_line goes past the sinks. A key read with a question keeps that
 * question in shared state until the key arrives, so the exit taken when no reader is set can
 * still say what was being asked.
 */
#include "host/console.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "host/charset.h"
#include "host/exit.h"
#include "host/reason.h"

namespace vantu::host {

namespace {

struct SinkEntry {
    int handle;       // what add_console_sink() returned
    ConsoleSink sink; // receives every console write
    SinkMarks marks;  // whether it receives the user_text_marks
};

std::vector<SinkEntry>& sinks()
{
    static std::vector<SinkEntry> s;
    return s;
}

int g_next_handle = 1;
KeyReader g_key_reader;

} // namespace

std::string user_text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back(user_text_mark);
    out += bytes;
    out.push_back(user_text_mark);
    return out;
}

std::string control_bytes_written_out(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Unsigned, so bytes from 0x80 up, such as those of UTF-8 text, do not compare as negative
        // and pass unchanged. A line feed, 0x0A, comes out as \x0a.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B)
            out += "\\e";
        else if (b < 0x20 || b == 0x7F)
            out += {'\\', 'x', hex[b >> 4], hex[b & 0x0F]};
        else
            out.push_back(c);
    }
    return out;
}

void console_write(std::string_view bytes)
{
    std::string unmarked;
    const bool marked = bytes.find(user_text_mark) != std::string_view::npos;
    if (marked) {
        unmarked.reserve(bytes.size());
        for (char c : bytes)
            if (c != user_text_mark)
                unmarked.push_back(c);
    }
    // Copy first: a sink may add or remove sinks.
    std::vector<SinkEntry> now = sinks();
    // A sink removed during this write still receives it; one added starts with the next write.
    for (auto& e : now)
        e.sink(marked && e.marks == SinkMarks::Removed ? std::string_view(unmarked) : bytes);
}

int add_console_sink(ConsoleSink sink, SinkMarks marks)
{
    // Handles count up and are not reused, so removing the same one twice does nothing the second
    // time.
    int h = g_next_handle++;
    sinks().push_back({h, std::move(sink), marks});
    return h;
}

void remove_console_sink(int handle)
{
    auto& s = sinks();
    for (auto it = s.begin(); it != s.end(); ++it) {
        if (it->handle == handle) {
            s.erase(it);
            return;
        }
    }
}

void stdout_line(std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void set_key_reader(KeyReader reader) { g_key_reader = std::move(reader); }

namespace {

std::string g_waiting_question; // the question whose key is being read; empty when none

} // namespace

int console_read_key()
{
    if (!g_key_reader) {
        console_write("[Vantu]: " + tx("キー入力がありません.") + "\r\n");
        say_waiting_question();
        exit_program(255);
    }
    return g_key_reader();
}

int console_read_key(std::string_view question)
{
    // Set before the read, because the exit for a missing reader happens inside it and does not
    // return here.
    g_waiting_question = question;
    const int key = console_read_key();
    g_waiting_question.clear();
    return key;
}

const std::string& waiting_question() { return g_waiting_question; }

void say_waiting_question()
{
    if (!g_waiting_question.empty())
        reason_line(g_waiting_question);
}

} // namespace vantu::host
