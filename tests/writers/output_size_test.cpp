// The output-size estimate and the writers' progress line.
#include <gtest/gtest.h>

#include "common/console_capture.h"
#include "src/writers/output_size.h"

namespace vantu {
namespace {

// Only the fields set on g and o take part, so a size here depends on them and the defaults. BMP
// rows are padded to a multiple of 4: 401 grey dots take 404 bytes and 401 colour dots take 1203,
// padded to 1204.
TEST(OutputSize, BmpAndRawSizes)
{
    struct Case {
        const char* what;
        uint16_t format, tone, width, height, cluster;
        uint32_t bytes;
    };
    // The three RGB sizes are 400 x 640 x 3 = 768000 pixel bytes plus one cluster of 1024. The
    // last case needs more than 12 thousand million bytes, so the result must stop at 0xFFFFFFFF
    // instead of wrapping.
    const Case cases[] = {
        {"grey BMP 401 x 10", FORMAT_BMP, TONE_GREY, 401, 10, 512, 54 + 1024 + 404 * 10},
        {"colour BMP 401 x 10", FORMAT_BMP, TONE_COLOUR, 401, 10, 512, 54 + 1204 * 10},
        {"grey from three passes as BMP", FORMAT_BMP, TONE_GREY_THREE, 401, 10, 512, 5118},
        {"grey BMP 401 x 2", FORMAT_BMP, TONE_GREY, 401, 2, 512, 1886},
        {"grey BMP one dot wide", FORMAT_BMP, TONE_GREY, 1, 7, 512, 54 + 1024 + 4 * 7},
        {"colour BMP 400 wide, no padding", FORMAT_BMP, TONE_COLOUR, 400, 3, 512, 54 + 1200 * 3},
        {"RGB colour", FORMAT_RAW, TONE_COLOUR, 400, 640, 1024, 769024},
        {"RGB grey", FORMAT_RAW, TONE_GREY, 400, 640, 1024, 769024},
        {"RGB grey from three passes", FORMAT_RAW, TONE_GREY_THREE, 400, 640, 1024, 769024},
        {"nothing stored", FORMAT_NONE, TONE_COLOUR, 400, 640, 1024, 0},
        {"beyond 32 bits", FORMAT_RAW, TONE_COLOUR, 65535, 65535, 1024, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        ImageGeometry g;
        g.width = c.width;
        g.height = c.height;
        // Grey from three passes still counts as one byte per pixel here, yet its raw size must
        // equal the colour one, because a raw pixel takes three bytes in every tone.
        g.bytes_per_pixel = c.tone == TONE_COLOUR ? 3 : 1;
        OutputSpec o;
        o.format = c.format;
        o.tone = c.tone;
        o.cluster_bytes = c.cluster;
        EXPECT_EQ(output_size(g, o), c.bytes) << c.what;
    }
}

// The lines the progress prints for calls set = 1 .. sets, in order.
std::vector<std::string> progress_lines(uint16_t sets)
{
    // A new capture for each call keeps the output of one call apart from the next; a call that
    // prints nothing gives an empty string.
    std::vector<std::string> lines;
    for (uint16_t set = 1; set <= sets; ++set) {
        test::ConsoleCapture capture;
        writer_progress(sets, set);
        lines.push_back(capture.bytes);
    }
    return lines;
}

std::string line(const char* percent) { return std::string(" 残り") + percent + " %\e[0J\r\n\e[1A"; }

TEST(WriterProgress, RemainingPercentBeforeEachSet)
{
    EXPECT_EQ(progress_lines(1), (std::vector<std::string>{line("  0")}));
    // The values equal 100 - set * 100 / sets in whole numbers: for 3 sets, 100 - 33 = 67, 100 -
    // 66 = 34, then 0.
    EXPECT_EQ(progress_lines(3), (std::vector<std::string>{line(" 67"), line(" 34"), line("  0")}));
    EXPECT_EQ(progress_lines(4), (std::vector<std::string>{line(" 75"), line(" 50"), line(" 25"), line("  0")}));

    // With 200 sets, a line appears only when the percentage changes. Set 1 is still at 100 and
    // prints nothing, set 2 gives 99, and set 3 gives 99 again and is silent. The 100 odd sets are
    // therefore empty.
    auto many = progress_lines(200);
    EXPECT_EQ(many[0], "");
    EXPECT_EQ(many[1], line(" 99"));
    EXPECT_EQ(many[2], "");
    EXPECT_EQ(many[199], line("  0"));
    EXPECT_EQ(std::count(many.begin(), many.end(), ""), 100);
}

} // namespace
} // namespace vantu
