// FIXME: placeholder until the scanner model is built.
#include "jx100/scanner_model.h"

namespace vantu::jx100 {

std::unique_ptr<ScannerDevice> attach_scanner(const host::ScannerOptions&, machine::PortBus&, machine::RetraceClock&,
                                              std::string&)
{
    return std::make_unique<ScannerDevice>();
}

} // namespace vantu::jx100
