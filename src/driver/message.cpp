/*
 * Sends messages to the console, each prefixed line in a single write; both path refusals share
 * one helper and differ only in their text.
 */
#include "src/driver/message.h"

#include "host/charset.h"
#include "host/console.h"

namespace vantu {

void msg_print(std::string_view text)
{
    std::string line = "[Vantu]: ";
    line += text;
    line += "\r\n";
    host::console_write(line);
}

namespace {

// Pass `utf8_text` unconverted: it goes through host::tx() here, and msg_print adds only the
// prefix and line end.
void msg_bad_path(std::string_view path, std::string_view utf8_text)
{
    if (!path.empty()) {
        std::string name = host::user_text(path);
        name += host::tx(" は,");
        msg_print(name);
    }
    msg_print(host::tx(utf8_text));
}

} // namespace

void msg_bad_output_path(std::string_view path) { msg_bad_path(path, "画像ファイルのパス名が無効です."); }

void msg_bad_temp_path(std::string_view path) { msg_bad_path(path, "テンポラリファイルのパス名が無効です."); }

void raw_write_console(std::string_view bytes) { host::console_write(bytes); }

} // namespace vantu
