// Whole scans through the storage plan, the scan run, the scanner model and the
// writers, every output byte checked against the plain reference computation.
#include <gtest/gtest.h>

#include "common/scan_harness.h"
#include "common/scan_reference.h"

namespace vantu {
namespace {

using namespace vantu::testing;

struct TableCase {
    const char* name;
    uint16_t quality;      // QUALITY_HIGH ("qh") or QUALITY_FAST ("qv")
    uint16_t tone;         // colour, grey in one pass ("om"), grey from three ("om3")
    uint16_t format;       // BMP or RGB/Q0
    const char* extension; // ".BMP", ".RGB", ".Q0"
    bool mirror;           // flags bit 15
    uint16_t start_x, start_y;
    uint16_t width, height;
    uint32_t x_res, y_res; // dots per metre
};

const TableCase table_cases[] = {
    // Equal resolutions at step 400, a width that pads every BMP row.
    {"qh colour BMP", QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, ".BMP", false, 0, 0, 37, 21, 4000, 4000},
    // Reduction (step 400 for 300 per 10 cm), mirrored, both offsets.
    {"qh colour BMP mirror", QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, ".BMP", true, 13, 7, 50, 30, 3000, 3000},
    // Enlargement (step 800 for 650 per 10 cm), grey in one pass.
    {"qh om BMP enlarged", QUALITY_HIGH, TONE_GREY, FORMAT_BMP, ".BMP", false, 20, 11, 45, 33, 6500, 6500},
    // Steps 400 in x and 800 in y, grey from three passes, mirrored.
    {"qh om3 RGB mirror", QUALITY_HIGH, TONE_GREY_THREE, FORMAT_RAW, ".RGB", true, 3, 5, 26, 18, 4000, 8000},
    // A single dot per line: every BMP row is one byte and three of padding.
    {"qh om BMP width 1", QUALITY_HIGH, TONE_GREY, FORMAT_BMP, ".BMP", false, 0, 0, 1, 9, 4000, 4000},
    // Two banks per pass, in both store orders.
    {"qh colour BMP banks", QUALITY_HIGH, TONE_COLOUR, FORMAT_BMP, ".BMP", false, 0, 0, 400, 200, 4000, 4000},
    {"qv colour RGB banks", QUALITY_FAST, TONE_COLOUR, FORMAT_RAW, ".RGB", true, 2, 0, 333, 250, 4000, 4000},
    // Nearest dot at step 520, reduction, mirrored, offsets.
    {"qv om3 RGB mirror", QUALITY_FAST, TONE_GREY_THREE, FORMAT_RAW, ".RGB", true, 5, 9, 41, 25, 5000, 5000},
    // Enlarged in x (step 800 for 900), reduced in y (step 260 for 250).
    {"qv colour Q0", QUALITY_FAST, TONE_COLOUR, FORMAT_RAW, ".Q0", false, 0, 3, 30, 19, 9000, 2500},
    // The lowest step, 100, mirrored.
    {"qv om BMP step 100", QUALITY_FAST, TONE_GREY, FORMAT_BMP, ".BMP", true, 0, 0, 10, 14, 1000, 1000},
    // Different steps in x (340) and y (440), offsets.
    {"qv colour BMP offsets", QUALITY_FAST, TONE_COLOUR, FORMAT_BMP, ".BMP", false, 31, 17, 23, 13, 3300, 4100},
};

TEST(ScanTable, EveryOutputByteEqualsTheReference)
{
    uint32_t seed = 1;
    for (const auto& c : table_cases) {
        SCOPED_TRACE(c.name);
        ScanJob job(c.quality, c.tone, c.format, c.width, c.height, c.x_res, c.y_res, c.extension);
        job.mode.mode_flags = c.mirror ? MODE_MIRROR : 0;
        job.mode.start_x = c.start_x;
        job.mode.start_y = c.start_y;

        const Picture bed = ref_bed_picture(job.mode, job.geometry, seed++);
        const std::string bed_path = job.dir / "bed.ppm";
        write_ppm(bed_path, bed);
        const auto passes = ref_scan(bed, job.mode, job.geometry);
        const auto expected = c.format == FORMAT_BMP ? ref_bmp(passes, job.geometry, c.tone)
                                                     : ref_raw(passes, job.geometry, c.tone);

        ScanMachine machine("sim:" + bed_path);
        ASSERT_EQ(job.plan_and_scan(), 0);
        const auto file = read_whole_file(job.output.file_name);
        ASSERT_EQ(file.size(), expected.size());
        std::size_t first_difference = 0;
        while (first_difference < file.size() && file[first_difference] == expected[first_difference])
            ++first_difference;
        EXPECT_EQ(first_difference, file.size()) << "first differing byte";

        // Every bank was read back and deleted: only the picture and the output remain.
        for (const auto& name : job.files())
            EXPECT_EQ(name.find("~VNT"), std::string::npos) << name;
    }
}

} // namespace
} // namespace vantu
