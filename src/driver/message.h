// The program message: "[Vantu]: %s\r\n" with the text, straight to the console.
#pragma once

#include <string>
#include <string_view>

namespace vantu {

// Prints "[Vantu]: " + text + "\r\n" to the console. The text is already in the
// console charset: build it with host::tx() from the program's UTF-8 literals.
void msg_print(std::string_view text);
// A path refused: "[Vantu]: %s は,\r\n" naming it, then the program message
// "画像ファイルのパス名が無効です." (the output file) or "テンポラリファイルのパス
// 名が無効です." (a temporary directory or a file of ours in one). An empty path
// has nothing to name: the message alone. Every refusal of such a path prints
// through these two.
void msg_bad_output_path(std::string_view path);
void msg_bad_temp_path(std::string_view path);
// The raw console write: the bytes unchanged, no prefix, no line end.
void raw_write_console(std::string_view bytes);

} // namespace vantu
