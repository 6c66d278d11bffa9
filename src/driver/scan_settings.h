// The settings record of one run, with its sub-records and defaults.
//
// One ScanSettings lives for the whole run. The driver gives it its defaults
// first; the options of VNT, the saved-settings file, the command line and the
// framing screen change it in that order. The scan run and the writers receive
// copies of sub-records; the framing screen, the storage plan and the settings
// file work on references.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantu {

// Output format codes.
inline constexpr uint16_t FORMAT_NONE = 0;
inline constexpr uint16_t FORMAT_BMP = 257;  // 0x0101
inline constexpr uint16_t FORMAT_RAW = 4098; // 0x1002, RGB or Q0 with FAL header

// Tone codes.
inline constexpr uint16_t TONE_COLOUR = 4099;     // 0x1003
inline constexpr uint16_t TONE_GREY_THREE = 771;  // 0x0303, grey from three colour passes
inline constexpr uint16_t TONE_GREY = 257;        // 0x0101, grey in one pass

// Quality codes and loop types.
inline constexpr uint16_t QUALITY_HIGH = 0x1019;  // "qh"
inline constexpr uint16_t QUALITY_FAST = 0x01FF;  // "qv"
inline constexpr uint16_t QUALITY_TRIAL = 0x000F; // trial read: fixed step 15
inline constexpr uint16_t LOOP_NORMAL = 1;
inline constexpr uint16_t LOOP_HIGH = 2;

inline constexpr uint16_t MODE_MIRROR = 0x8000; // flags bit 15: mirror each line

// Bed extent in 1/64 mm.
inline constexpr uint16_t BED_WIDTH = 6400;   // x, 10 cm across
inline constexpr uint16_t BED_LENGTH = 10240; // y, 16 cm along

inline constexpr uint16_t PREVIEW_MODE_OFF = 16; // no saved picture and no trial-read offer

struct ScannerPorts {
    uint16_t status_port = 0x00D0; // status/control port of the interface card
    uint16_t data_port = 0x00D2;   // always status/control port + 2
};

struct ScanMode {
    uint16_t quality_code = QUALITY_HIGH; // how the scanner resolution step is chosen
    uint16_t loop_type = LOOP_HIGH;       // 2 bilinear passes, 1 nearest-dot passes
    uint16_t mode_flags = 0;              // bit 15 mirror; low byte goes to the scanner
    uint16_t start_x = 0;                 // frame's x offset in pixels at the x resolution
    uint16_t start_y = 0;                 // frame's y offset in pixels at the y resolution
    uint16_t data_depth = 8;              // bits per sample the scanner sends
    uint16_t scan_channels = 1;           // colour passes, 1 or 3
    uint16_t brightness = 0;              // scanner brightness level 0..6
    uint16_t z_mode = 1;                  // scanner z-mode code, sent unchanged
};

struct ImageGeometry {
    uint16_t width = 400;         // output image width in pixels
    uint16_t height = 400;        // output image height in pixels
    uint8_t bytes_per_pixel = 3;  // bytes per output pixel
    uint16_t x_res_unit = 0;      // unit code of the x resolution
    uint32_t x_res = 4000;        // x resolution in that unit
    uint16_t y_res_unit = 0;      // unit code of the y resolution
    uint32_t y_res = 4000;        // y resolution in that unit
};

// The reading frame on the bed, in 1/64 mm.
struct FrameArea {
    uint16_t pos_x = 1600; // frame corner nearest the bed origin, x
    uint16_t pos_y = 2560; // same, y
    uint16_t len_x = 3200; // frame extent in x
    uint16_t len_y = 5120; // frame extent in y
};

// Layout of the live display during a scan.
struct PreviewView {
    uint16_t display_flags = 0;    // bit 3: no live display
    uint16_t orientation = 1;      // 1 lines left to right, 4 lines up the screen
    uint16_t dither = 1;           // 1 two-level ordered dither after the level map
    uint16_t display_levels = 31;  // levels the level map produces
    uint16_t input_levels = 256;   // dot values that arrive
    uint16_t first_block_col = 0;  // screen byte column of the corner block
    uint16_t first_block_row = 0;  // screen block row of the corner block
    uint16_t blocks_per_band = 80; // 8-dot groups shown from each line
    uint16_t bands = 50;           // bands of 8 lines shown
};

// One temporary bank file.
struct BankFile {
    uint16_t bank_number = 0;                // index in the bank table; names the file
    uint16_t byte_count = 0;                 // bytes the bank holds, at most 65510
    const std::string* directory = nullptr;  // temporary directory with "~VNT" appended; not owned
};

inline constexpr std::size_t BANK_TABLE_RECORDS = 4096;
using BankTable = std::vector<BankFile>;

struct OutputSpec {
    uint16_t format = FORMAT_NONE;     // 0 none, 257 BMP, 4098 RGB/Q0 with FAL header
    uint16_t tone = TONE_COLOUR;       // 4099 colour, 771 grey from three passes, 257 grey
    std::string file_name;             // the output file (a full path)
    std::string extension;             // ".BMP", ".RGB" or ".Q0"
    uint16_t cluster_bytes = 0;        // bytes per cluster of the output file's drive
    uint8_t channels = 3;              // colour passes of the scan, 1 or 3
    std::array<std::string, 3> temp_dir; // directories for bank files, each ending in "/"
    uint16_t bank_count = 0;           // records in use in the bank table
    BankTable* bank_table = nullptr;   // the bank table, owned by the storage plan
};

struct ScanSettings {
    ScannerPorts ports;
    ScanMode mode;
    ImageGeometry geometry;
    FrameArea frame;
    PreviewView view;
    OutputSpec output;
    uint16_t preview_mode = 17;  // 16: no saved picture and no trial-read offer
    uint32_t free_space = 0;     // bytes available for the output
    uint16_t preview_fill = 1;   // 1 trial read with 6-bit samples, 0 with 1-bit samples
    std::string preview_file;    // temporary directory 1 + "~VNTIMAG.frm"
    std::string settings_file;   // temporary directory 1 + "~VNTUNDO.TMP"
    std::optional<FrameArea> given_frame; // --frame: scanned at once, no trial read, no framing screen
    bool replace_output = false;          // --replace: an existing output replaced without the question
};

// The one record of the run.
ScanSettings& scan_settings();

} // namespace vantu
