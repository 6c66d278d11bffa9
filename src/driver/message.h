// The program message: "[Vantu]: %s\r\n" with the text, straight to the console.
#pragma once

#include <string>
#include <string_view>

namespace vantu {

// Prints "[Vantu]: " + text + "\r\n" to the console. The text is already in the
// console charset: build it with host::tx() from the program's UTF-8 literals.
void msg_print(std::string_view text);
// The raw console write: the bytes unchanged, no prefix, no line end.
void raw_write_console(std::string_view bytes);

} // namespace vantu
