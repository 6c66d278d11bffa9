#include "src/driver/message.h"

#include "host/console.h"

namespace vantu {

void msg_print(std::string_view text)
{
    std::string line = "[Vantu]: ";
    line += text;
    line += "\r\n";
    host::console_write(line);
}

void raw_write_console(std::string_view bytes) { host::console_write(bytes); }

} // namespace vantu
