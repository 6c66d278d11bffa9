/*
 * Builds the shared settings record on first call, returning a reference.
 */
#include "src/driver/scan_settings.h"

namespace vantu {

ScanSettings& scan_settings()
{
    static ScanSettings s;
    return s;
}

} // namespace vantu
