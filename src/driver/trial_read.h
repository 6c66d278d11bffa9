// The trial read: a quick scan of the whole bed drawn into the graphics planes.
#pragma once

#include <cstdint>

namespace vantu {

// Clears the graphics planes, then scans the whole bed at 400 dots per 10 cm,
// one channel, storing nothing: the live display paints the bed into the planes
// (its x axis up the screen, its y axis to the right). preview_fill 1: 6-bit
// samples mapped to 31 levels and dithered; 0: 1-bit samples shown as grey
// level 0 or 14. Returns the result of scan_run: 0 ran to its end, -1 no scan
// (no interface, no answer, a device fault; scan_run has said why), 24 ESC,
// during the read or as an emergency stop (the planes keep what was painted so
// far).
int16_t trial_read(uint16_t preview_fill, uint16_t status_port, uint16_t data_port);

} // namespace vantu
