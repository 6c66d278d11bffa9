// Reading bed pictures: PNG (8 and 16 bits, grey, alpha), BMP, PNM, JPEG, and
// files that cannot be read.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "common/run_program.h"
#include "jx100/bed_picture.h"

namespace vantu::jx100 {
namespace {

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG of `format` (PNG_FORMAT_*) from raw samples; 16-bit formats take
// native-endian 16-bit samples.
void write_png(const std::string& path, uint32_t w, uint32_t h, uint32_t format, const void* samples)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, samples, 0, nullptr));
}

std::vector<uint8_t> pixel(const BedPicture& p, uint32_t x, uint32_t y)
{
    return {p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)};
}

class BedPictureFiles : public ::testing::Test {
protected:
    testing::TempDir dir;
};

TEST_F(BedPictureFiles, Png8BitRgbAsItIs)
{
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    write_png(dir / "a.png", 3, 2, PNG_FORMAT_RGB, rgb.data());
    auto p = load_bed_picture(dir / "a.png");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 3u);
    EXPECT_EQ(p->height, 2u);
    EXPECT_EQ(p->rgb, rgb);
}

TEST_F(BedPictureFiles, AlphaIsComposedOverWhite)
{
    const std::vector<uint8_t> rgba = {100, 50, 0, 128, 0, 0, 0, 0, 7, 8, 9, 255};
    write_png(dir / "a.png", 3, 1, PNG_FORMAT_RGBA, rgba.data());
    auto p = load_bed_picture(dir / "a.png");
    ASSERT_TRUE(p);
    // (c * a + 255 * (255 - a)) / 255, rounded
    EXPECT_EQ(pixel(*p, 0, 0), (std::vector<uint8_t>{177, 152, 127}));
    EXPECT_EQ(pixel(*p, 1, 0), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(pixel(*p, 2, 0), (std::vector<uint8_t>{7, 8, 9}));

    const std::vector<uint8_t> grey_alpha = {0, 64, 200, 255};
    write_png(dir / "b.png", 2, 1, PNG_FORMAT_GA, grey_alpha.data());
    auto q = load_bed_picture(dir / "b.png");
    ASSERT_TRUE(q);
    EXPECT_EQ(pixel(*q, 0, 0), (std::vector<uint8_t>{191, 191, 191}));
    EXPECT_EQ(pixel(*q, 1, 0), (std::vector<uint8_t>{200, 200, 200}));
}

TEST_F(BedPictureFiles, SixteenBitSamplesKeepTheHighByte)
{
    const std::vector<uint16_t> rgb = {0x12FF, 0xAB00, 0x0180, 0xFFFF, 0x0000, 0x7F7F};
    write_png(dir / "a.png", 2, 1, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_LINEAR, rgb.data());
    auto p = load_bed_picture(dir / "a.png");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgb, (std::vector<uint8_t>{0x12, 0xAB, 0x01, 0xFF, 0x00, 0x7F}));
}

TEST_F(BedPictureFiles, BmpPnmAndJpeg)
{
    // A 24-bit BMP of 2 x 2, rows bottom-up in BGR with each row padded to 4 bytes.
    std::vector<uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,      // file header
                                40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, // info: 2 x 2, 24 bits
                                0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t b : {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0})
        bmp.push_back(b);
    write_file(dir / "a.bmp", bmp);
    auto p = load_bed_picture(dir / "a.bmp");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgb, (std::vector<uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));

    std::vector<uint8_t> pgm = {'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 17, 200};
    write_file(dir / "a.pgm", pgm);
    auto g = load_bed_picture(dir / "a.pgm");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->rgb, (std::vector<uint8_t>{17, 17, 17, 200, 200, 200}));

    std::vector<uint8_t> flat(16 * 16 * 3);
    for (std::size_t k = 0; k < flat.size(); k += 3) {
        flat[k] = 200;
        flat[k + 1] = 40;
        flat[k + 2] = 90;
    }
    ASSERT_TRUE(stbi_write_jpg((dir / "a.jpg").c_str(), 16, 16, 3, flat.data(), 100));
    auto j = load_bed_picture(dir / "a.jpg");
    ASSERT_TRUE(j);
    EXPECT_EQ(j->width, 16u);
    EXPECT_EQ(j->height, 16u);
    EXPECT_NEAR(j->at(8, 8, 0), 200, 4);
    EXPECT_NEAR(j->at(8, 8, 1), 40, 4);
    EXPECT_NEAR(j->at(8, 8, 2), 90, 4);
}

TEST_F(BedPictureFiles, UnreadableFilesGiveNothing)
{
    const std::vector<uint8_t> rgb(4 * 4 * 3, 9);
    write_png(dir / "whole.png", 4, 4, PNG_FORMAT_RGB, rgb.data());
    std::ifstream in(dir / "whole.png", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    write_file(dir / "cut.png", bytes);
    write_file(dir / "text.png", {'h', 'e', 'l', 'l', 'o'});
    write_file(dir / "empty.bmp", {});

    for (const char* name : {"missing.png", "cut.png", "text.png", "empty.bmp", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(load_bed_picture(dir / name));
    }
}

} // namespace
} // namespace vantu::jx100
