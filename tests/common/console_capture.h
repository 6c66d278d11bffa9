// Collects the console stream (host::console_write) for the life of the object.
#pragma once

#include <string>

#include "host/console.h"

namespace vantu::test {

class ConsoleCapture {
public:
    ConsoleCapture()
        : m_handle(host::add_console_sink([this](std::string_view b) { bytes.append(b); }))
    {
    }
    ~ConsoleCapture() { host::remove_console_sink(m_handle); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string bytes; // everything written since construction (console charset)

private:
    int m_handle; // the sink's handle
};

} // namespace vantu::test
