// Storage planning: paths, free space, and every bank file created before a scan.
#pragma once

#include <cstdint>
#include <string>

#include "src/driver/scan_settings.h"

namespace vantu {

enum PlanResult : int16_t {
    PLAN_OK = 0,
    PLAN_BAD_OUTPUT_PATH = 1,
    PLAN_BAD_TEMP_PATH = 2,
    PLAN_NO_TEMP_ROOM = 3,
    PLAN_NO_OUTPUT_ROOM = 4,
};

inline constexpr uint8_t NO_DRIVE = 0xFF;

// The path's "drive" (1 for any absolute path), free bytes and cluster size;
// NO_DRIVE when the path is not absolute (the outputs are then not written).
uint8_t drive_free_space(const std::string& path, uint32_t* free_bytes, uint16_t* cluster_bytes);
// 0 when a new file can be made at the path (it is removed again at once),
// else 80 (exists), 3 (missing directory), 4 (no free descriptor) or 5.
int file_probe(const std::string& path);
PlanResult storage_plan(OutputSpec& output, ImageGeometry& geometry);

} // namespace vantu
