// The options of an open SANE device: the user's own (VANTU_SANE_OPTIONS),
// and those the program sets for each scan (mode, depth, resolution, window).
#pragma once

#include <sane/sane.h>

#include <optional>
#include <string>
#include <vector>

#include "jx100/sane_wire.h"

namespace vantu::sane_helper {

struct UserOption {
    std::string name;  // SANE's option name
    std::string value; // as the user wrote it
};

// The option's index by name; -1 when the device has none, or (with `active`)
// when it is inactive.
int option_index(SANE_Handle h, const char* name, bool active = true);

// Sets the user's options in order; false with `status` on the first that is
// unknown, inactive, not understood or refused by the device.
bool set_user_options(SANE_Handle h, const std::vector<UserOption>& options, std::string& status);

// Sets the program's own options for `request`: Color mode where the device
// has one (else Gray), 8 bits per sample where offered, in each direction the
// smallest resolution at or above the one wanted (else the largest), and the
// window of the whole bed width over the lines wanted, reaching one pixel
// further (a device counts the whole pixels inside its window). False with
// `status` when the device refuses one.
bool set_scan_options(SANE_Handle h, const sane_wire::ScanRequest& request, std::string& status);

// The resolution and window the device now holds, into `start` (its dpi,
// left_mm, top_mm and blank: nothing of the request within the device's
// reach); false with `status` when they cannot be read.
bool read_back_geometry(SANE_Handle h, const sane_wire::ScanRequest& request, sane_wire::ScanStart& start,
                        std::string& status);

} // namespace vantu::sane_helper
