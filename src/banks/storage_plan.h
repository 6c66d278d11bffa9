// Storage planning: paths, free space, and every bank file created before a scan.
#pragma once

#include <cstdint>
#include <functional>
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
// else 80 (exists), 3 (missing directory), 4 (no free descriptor) or 5. A probe
// file that cannot be removed again gives 5, and the exit cleanup removes it.
int file_probe(const std::string& path);

// Checks the output path and the three temporary directories, the room on the
// temporary drives (W x H x channels, each drive counted once) and on the output
// drive (output_size), then appends "~VNT" to each temporary directory and
// creates every bank file empty, filling a table of 4096 records (its reference
// and the bank count go into `output`): the banks of pass 0, then pass 1, then
// pass 2, each pass's byte counts adding up to W x H. Results 1..4 leave no bank
// file and the directories unchanged; so does PLAN_NO_TEMP_ROOM when the whole
// banks that fit in the directories' free bytes cannot hold every pass. More
// banks than the table holds: "画像が大きすぎます." and exit 255, nothing created.
// A bank file that cannot be created ends the program inside bank_create.
PlanResult storage_plan(OutputSpec& output, ImageGeometry& geometry);

// Where storage_plan learns a path's drive, free bytes and cluster size, with
// the contract of drive_free_space. Tests put their own drives in place; an
// empty function brings drive_free_space back.
using DriveSpaceSource = std::function<uint8_t(const std::string& path, uint32_t* free_bytes, uint16_t* cluster_bytes)>;
void set_drive_space_source(DriveSpaceSource source);

} // namespace vantu
