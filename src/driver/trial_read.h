// The trial read: a quick scan of the whole bed drawn into the graphics planes.
#pragma once

#include <cstdint>

namespace vantu {

// Returns the result of scan_run: 0 ran to its end, -1 no scan, 24 ESC.
int16_t trial_read(uint16_t preview_fill, uint16_t status_port, uint16_t data_port);

} // namespace vantu
