// One device scan, from sane_start() to the last row sent to the program.
//
// Frames are read in whatever format the device gives them and sent as 8-bit
// samples: GRAY as one channel, RGB as three; a three-pass device's RED,
// GREEN and BLUE frames (in any order) are held until the last one and sent
// as RGB rows; 16-bit samples are taken as their high byte; at depth 1 a grey
// sample's 1 is black and a colour sample's 1 its channel lit. A frame that
// ends before the rows the device announced, or gives none, is a fault; a
// device that does not know its height is read to its end.
#pragma once

#include <sane/sane.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "jx100/sane_wire.h"
#include "sane_helper/device_options.h"

namespace vantu::sane_helper {

// What the helper's cancel watcher and its scans share.
struct CancelState {
    std::atomic<bool> cancelled{false};       // the program asked the helper to stop
    std::atomic<SANE_Handle> handle{nullptr}; // the open device, for the watcher's sane_cancel()
    std::mutex device;                        // held around sane_start() and sane_cancel()
};

// Runs one scan of `request` on `h` (the program's options, then the user's,
// then the window read back) and sends its messages on `out`: Started, Rows,
// then Done or Fault. Returns false when the program can no longer be told
// (its end of the pipe is gone) or the scan was cancelled.
bool run_scan(SANE_Handle h, const sane_wire::ScanRequest& request, const std::vector<UserOption>& options, int out,
              CancelState& cancel);

} // namespace vantu::sane_helper
