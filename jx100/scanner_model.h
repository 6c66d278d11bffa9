// The JX-100 scanner and its interface card, as a device on the port bus.
#pragma once

#include <memory>
#include <string>

#include "host/host_settings.h"
#include "machine/port_bus.h"
#include "machine/retrace_clock.h"

namespace vantu::jx100 {

class ScannerDevice {
public:
    virtual ~ScannerDevice() = default;
};

// Builds the scanner the settings ask for and attaches it to the bus (nothing
// for "none"). On a bed picture that cannot be read, `error` receives the path
// and the result is null.
std::unique_ptr<ScannerDevice> attach_scanner(const host::ScannerOptions& options, machine::PortBus& bus,
                                              machine::RetraceClock& clock, std::string& error);

} // namespace vantu::jx100
