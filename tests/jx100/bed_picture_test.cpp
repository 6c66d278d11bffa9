// Reading bed pictures: PNG (8 and 16 bits, grey, alpha), BMP, PNM, JPEG, and
// files that cannot be read: cut short, declaring sizes beyond the limit or out
// of any bound, or not regular files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "common/run_program.h"
#include "jx100/bed_picture.h"

namespace vantu::jx100 {
namespace {

// Replaces whatever is at the path, so a test can reuse one file name for case after case. An
// empty vector leaves a file of zero length. The stream is closed on return, before the loader
// opens the file.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG of `format` (PNG_FORMAT_*) from raw samples; 16-bit formats take
// native-endian 16-bit samples.
void write_png(const std::string& path, uint32_t w, uint32_t h, uint32_t format, const void* samples)
{
    // The zeroed struct matters: libpng's simplified API wants its opaque pointer null and
    // `version` set before the call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    // The first 0 keeps 16-bit samples at 16 bits, and the second is the row stride, meaning rows
    // packed without gaps. A failed ASSERT returns from this helper only; the calling test runs
    // on.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, samples, 0, nullptr));
}

// An interlaced (Adam7) 8-bit PNG of `colour` (PNG_COLOR_TYPE_*) with the
// given palette and transparency (tRNS) entries, through libpng's full API.
void write_interlaced_png(const std::string& path, uint32_t w, uint32_t h, int colour, const std::vector<uint8_t>& samples,
                          const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& transparent = {})
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // No error callbacks are given and no setjmp is made, so an error inside libpng ends the
    // process instead of returning here.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, colour, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette goes in before the transparency entries, which refer to it by index. For
    // pictures without a palette both vectors stay empty and neither chunk is written.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // There may be fewer entries than palette colours; colours past the last entry are opaque.
    // With {128, 0} over three colours the third has alpha 255.
    if (!transparent.empty())
        png_set_tRNS(png, info, transparent.data(), static_cast<int>(transparent.size()), nullptr);
    // Writes out the chunks set so far, so the header, palette and transparency must all be in
    // `info` by now.
    png_write_info(png, info);
    // The row length is derived from the sample count, so `samples` must hold h equal rows and h
    // must not be 0: 3 x 9 RGB is 81 bytes, 9 to a row.
    const std::size_t stride = samples.size() / h;
    std::vector<png_bytep> rows;
    for (uint32_t y = 0; y < h; ++y)
        rows.push_back(const_cast<png_bytep>(samples.data() + y * stride));
    // Takes pointers to all rows at once because Adam7 goes over the picture in seven passes; the
    // rows must stay in memory until it returns. The samples are only read, which is what makes
    // the const_cast above acceptable.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    // Frees libpng's structs but leaves the file open; it was opened here and is closed here.
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// A JPEG (quality 100) of `components` samples per pixel in `space`,
// progressive or baseline, through libjpeg.
void write_jpeg(const std::string& path, uint32_t w, uint32_t h, int components, J_COLOR_SPACE space, bool progressive,
                const std::vector<uint8_t>& samples)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the compressor is created, since creation itself
    // may report errors. The standard one exits the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = space;
    // Picks the stored colour space and the component settings from `in_color_space`, so that
    // field must be set first; quality and progression then adjust these defaults.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // The library advances `next_scanline` as rows are taken, which is what ends the loop. The
    // offset is computed in size_t, and rows are w * components bytes without padding.
    while (c.next_scanline < h) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t{c.next_scanline} * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Writes the remaining data and the end marker, so it must come before the struct is destroyed
    // and the file closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

std::vector<uint8_t> pixel(const BedPicture& p, uint32_t x, uint32_t y)
{
    return {p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)};
}

// A file that can't be opened gives an empty vector, not an error; callers that depend on the
// content check its size or markers.
std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copies the characters without a terminating zero, so samples can be appended directly after a
// header.
std::vector<uint8_t> text_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Low byte first whatever the host's byte order, dropping bits above the sixteenth: 0x1234 becomes
// 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, completing the little-endian order: 0x12345678 becomes 78 56 34 12.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A BMP: a 40-byte info header (or `info` bytes, its tail zero, `masks` at
// byte 40 of it), then `after` (masks after a 40-byte header, palette),
// then the pixel data.
struct Bmp {
    int32_t width = 1;
    // Signed, because a negative height means the rows are stored from the top down; a positive
    // one means bottom-up.
    int32_t height = 1;
    uint16_t bpp = 24;
    uint32_t compression = 0;
    // 0 leaves the palette's size to be worked out from the space between the header and the pixel
    // data.
    uint32_t colours = 0;
    // Used both as the size the header declares and as the number of bytes written for it. It must
    // be at least 40, or the fixed fields would be cut off.
    uint32_t info = 40;
    // Written right after the first 40 header bytes, so `info` must leave room for them: four
    // masks need at least 56. With a 40-byte header the masks belong in `after`.
    std::vector<uint32_t> masks;
    std::vector<uint8_t> after;
    // Written as given: the row order and the padding to 4 bytes are up to the case, which lets a
    // case leave the padding out.
    std::vector<uint8_t> pixels;

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> b = {'B', 'M'};
        // Where the pixels start: 14 bytes of file header, the info header, then `after`. Three
        // masks after a 40-byte header give 14 + 40 + 12 = 66.
        const uint32_t offset = 14 + info + static_cast<uint32_t>(after.size());
        put32(b, offset + static_cast<uint32_t>(pixels.size()));
        put32(b, 0);
        put32(b, offset);
        put32(b, info);
        // The cast keeps the two's complement bits, so -1 is stored as FF FF FF FF and negative
        // sizes reach the loader unchanged.
        put32(b, static_cast<uint32_t>(width));
        put32(b, static_cast<uint32_t>(height));
        put16(b, 1);
        put16(b, bpp);
        put32(b, compression);
        for (int i = 0; i < 3; ++i)
            put32(b, 0);
        put32(b, colours);
        put32(b, 0);
        for (uint32_t m : masks)
            put32(b, m);
        // Exactly 54 bytes are written by here when there are no masks, so a 40-byte header is
        // left as it is. For a 124-byte header with four masks, 70 bytes grow to 138, zero-filled.
        // This must precede the insertion of `after`, which starts at that offset.
        b.resize(14 + info);
        b.insert(b.end(), after.begin(), after.end());
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
};

// A PNG that holds only its signature and an IHDR chunk declaring w x h RGB.
std::vector<uint8_t> png_header_only(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG numbers are big-endian, so the high byte goes first: 10000 becomes 00 00 27 10.
    for (uint32_t v : {w, h})
        for (int k = 3; k >= 0; --k)
            b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    // Bit depth 8 and colour type 2 (RGB), then default compression and filter and no interlacing.
    for (uint8_t v : {8, 2, 0, 0, 0})
        b.push_back(v);
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes, starting after the 8-byte
    // signature and the 4-byte length. It is a correct one, so a bad checksum can't be the reason
    // for a refusal.
    const uLong crc = crc32(0, b.data() + 12, 17);
    for (int k = 3; k >= 0; --k)
        b.push_back(static_cast<uint8_t>(crc >> (8 * k)));
    return b;
}

// gtest builds a new fixture for each test, so tests can use the same file names without sharing a
// `dir` object.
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
    // Comparing the whole buffer also fixes its layout: rows from the top, red first, no padding
    // between rows.
    EXPECT_EQ(p->rgb, rgb);
}

TEST_F(BedPictureFiles, AlphaIsComposedOverWhite)
{
    // For the first pixel, red is (100 * 128 + 255 * 127) / 255 = 177.2, so 177. At alpha 0 the
    // colour drops out and white is left; at alpha 255 the colour stays untouched.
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
    // Black at alpha 64 lets through 255 - 64 = 191 of the white, the same in all three channels.
    EXPECT_EQ(pixel(*q, 0, 0), (std::vector<uint8_t>{191, 191, 191}));
    EXPECT_EQ(pixel(*q, 1, 0), (std::vector<uint8_t>{200, 200, 200}));
}

TEST_F(BedPictureFiles, SixteenBitSamplesKeepTheHighByte)
{
    // 0x12FF tells truncation from scaling: 4863 / 257 is 18.9, which would round to 0x13, while
    // the high byte alone is 0x12.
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
    // Two stored rows of 6 sample bytes and 2 padding bytes, 16 in all, which with the 54 header
    // bytes makes the 70 declared above. The first stored row is the bottom one, so 3, 2, 1 comes
    // out as 1, 2, 3 in the second half of `rgb`.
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

    // One colour all over, so JPEG has no detail to lose and what remains is rounding in the
    // colour conversion and quantisation; the tolerance of 4 below is for that.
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

TEST_F(BedPictureFiles, InterlacedPalettedAndTransparentPng)
{
    // 3 x 9 so that every Adam7 pass has rows; each pixel its own colour.
    std::vector<uint8_t> rgb;
    // The 27 pixels of 3 x 9 reach at most 200 + 26 = 226, so no cast wraps, and a pixel put in
    // the wrong place by the deinterlacing shows up as a difference.
    for (uint8_t k = 0; k < 27; ++k)
        rgb.insert(rgb.end(), {k, static_cast<uint8_t>(100 + k), static_cast<uint8_t>(200 + k)});
    write_interlaced_png(dir / "rgb.png", 3, 9, PNG_COLOR_TYPE_RGB, rgb);
    auto p = load_bed_picture(dir / "rgb.png");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgb, rgb);

    // A palette with a half-transparent and a clear entry.
    const std::vector<png_color> palette = {{100, 50, 0}, {10, 20, 30}, {1, 2, 3}};
    // The indices 0, 1, 2 take alpha 128, 0 and, having no entry, 255: the first blends to 177,
    // 152, 127, the second turns white, the third stays as it is.
    write_interlaced_png(dir / "pal.png", 3, 1, PNG_COLOR_TYPE_PALETTE, {0, 1, 2}, palette, {128, 0});
    auto q = load_bed_picture(dir / "pal.png");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->rgb, (std::vector<uint8_t>{177, 152, 127, 255, 255, 255, 1, 2, 3}));
}

TEST_F(BedPictureFiles, GreyProgressiveAndCmykJpeg)
{
    struct Case {
        const char* name;
        int components;
        J_COLOR_SPACE space;
        bool progressive;
        std::vector<uint8_t> sample; // one pixel, repeated over 16 x 16
        std::vector<int> rgb;        // what it comes out as (within 3)
    };
    // The CMYK expectation follows from scaling each ink sample by the black one: 255 * 255 / 255
    // = 255 for red and blue, and 0 for green, where magenta is full.
    const Case cases[] = {
        {"grey", 1, JCS_GRAYSCALE, false, {90}, {90, 90, 90}},
        {"progressive colour", 3, JCS_RGB, true, {200, 40, 90}, {200, 40, 90}},
        // Adobe's CMYK is stored inverted: 255 is no ink.
        {"CMYK", 4, JCS_CMYK, false, {255, 0, 255, 255}, {255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> samples;
        for (int k = 0; k < 16 * 16; ++k)
            samples.insert(samples.end(), c.sample.begin(), c.sample.end());
        write_jpeg(dir / "a.jpg", 16, 16, c.components, c.space, c.progressive, samples);
        auto p = load_bed_picture(dir / "a.jpg");
        ASSERT_TRUE(p);
        ASSERT_EQ(p->width, 16u);
        for (unsigned ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(p->at(7, 9, ch), c.rgb[ch], 3) << ch;
    }
}

// A progressive JPEG whose last scan is repeated: a few repeats still load,
// hundreds (each a pass over the whole picture) are refused.
TEST_F(BedPictureFiles, JpegWithTooManyScansIsRefused)
{
    std::vector<uint8_t> samples(16 * 16 * 3, 120);
    write_jpeg(dir / "p.jpg", 16, 16, 3, JCS_RGB, true, samples);
    const std::vector<uint8_t> jpg = read_bytes(dir / "p.jpg");
    std::size_t last_scan = 0;
    // 0xFF 0xDA starts a scan. Inside compressed data a 0xFF byte is followed by a stuffed 0 or a
    // restart marker, so the pair doesn't turn up there. Later matches overwrite earlier ones,
    // leaving the last scan.
    for (std::size_t k = 0; k + 1 < jpg.size(); ++k) {
        if (jpg[k] == 0xFF && jpg[k + 1] == 0xDA)
            last_scan = k;
    }
    // Also shows that `jpg` isn't empty, which the subtractions from its size below rely on.
    ASSERT_GT(last_scan, 0u);
    ASSERT_EQ(jpg[jpg.size() - 2], 0xFF);
    ASSERT_EQ(jpg[jpg.size() - 1], 0xD9);
    // From the scan's marker up to, but not including, the two-byte end marker. Tables defined
    // before the scan aren't copied; the repeats use those already in force.
    const std::vector<uint8_t> scan(jpg.begin() + static_cast<std::ptrdiff_t>(last_scan), jpg.end() - 2);
    // The 500 in the check below merely separates these two counts; it isn't the loader's limit.
    for (int repeats : {20, 600}) {
        SCOPED_TRACE(repeats);
        std::vector<uint8_t> bytes(jpg.begin(), jpg.end() - 2);
        for (int r = 0; r < repeats; ++r)
            bytes.insert(bytes.end(), scan.begin(), scan.end());
        // The end marker is put back so that the file is complete and the number of scans is the
        // only thing that can get it refused.
        bytes.insert(bytes.end(), {0xFF, 0xD9});
        write_file(dir / "many.jpg", bytes);
        EXPECT_EQ(load_bed_picture(dir / "many.jpg").has_value(), repeats < 500);
    }
}

TEST_F(BedPictureFiles, UnreadableFilesGiveNothing)
{
    const std::vector<uint8_t> rgb(4 * 4 * 3, 9);
    write_png(dir / "whole.png", 4, 4, PNG_FORMAT_RGB, rgb.data());
    std::ifstream in(dir / "whole.png", std::ios::binary);
    // The extra parentheres around the first iterator keep this from being parsed as the
    // declaration of a function.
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

TEST_F(BedPictureFiles, PnmHeadersAndSampleRanges)
{
    struct Case {
        const char* name;
        // Ends with the single whitespace byte that closes a PNM header; the byte after it is
        // already the first sample.
        std::string header;
        std::vector<uint8_t> samples;
        std::vector<uint8_t> rgb; // what the pixels come out as
    };
    // Samples are scaled to 0..255 by the maximum: 7 * 255 / 15 = 119. Above a maximum of 255 a
    // sample takes two bytes, high byte first, so 0x01 0xFF is 511 and 511 * 255 / 1023 = 127.4
    // gives 127. A sample over the maximum is held at 255.
    const Case cases[] = {
        {"comments and tabs", "P6\t# made by hand\n2 # width\n1\n255\r", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"maximum 15 stretched", "P5 3 1 15\n", {0, 7, 15}, {0, 0, 0, 119, 119, 119, 255, 255, 255}},
        {"a sample above the maximum", "P5 1 1 100\n", {200}, {255, 255, 255}},
        {"16 bits keep the high byte", "P5 2 1 65535\n", {0x12, 0xFF, 0xAB, 0x00}, {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}},
        {"maximum 1023 stretched", "P5 1 1 1023\n", {0x01, 0xFF}, {127, 127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = text_bytes(c.header);
        bytes.insert(bytes.end(), c.samples.begin(), c.samples.end());
        write_file(dir / "a.pnm", bytes);
        auto p = load_bed_picture(dir / "a.pnm");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->rgb, c.rgb);
    }
}

TEST_F(BedPictureFiles, BmpKinds)
{
    struct Case {
        const char* name;
        Bmp bmp;
        std::vector<uint8_t> rgb; // rows from the top
    };
    // A palette of blue, green, red, reserved entries.
    const std::vector<uint8_t> palette = {30, 20, 10, 0, 60, 50, 40, 0};
    // Three one-byte indices and one byte of padding; index 7 lies past the two palette entries.
    Bmp p8{.width = 3, .height = 1, .bpp = 8, .colours = 2, .after = palette, .pixels = {0, 1, 7, 0}};
    // Two pixels to a byte, high half first: 0x01 0x10 reads 0, 1, 1 plus an unused half. That row
    // is stored first, so it comes out at the bottom.
    Bmp p4{.width = 3, .height = 2, .bpp = 4, .colours = 2, .after = palette, .pixels = {0x01, 0x10, 0, 0, 0x10, 0x00, 0, 0}};
    // The highest bit is the leftmost pixel: 0xA0 is 1, 0, 1 and five zeros, and 0x80 supplies the
    // ninth pixel. No colour count is declared; the offset of 62 leaves (62 - 54) / 4 = 2 entries.
    Bmp p1{.width = 9, .height = 1, .bpp = 1, .after = palette, .pixels = {0xA0, 0x80, 0, 0}};
    // Little-endian words 0x7C00 and 0x001F: all five red bits, then all five blue bits, with 31
    // stretched to 255.
    Bmp b16{.width = 2, .height = 1, .bpp = 16, .pixels = {0x00, 0x7C, 0x1F, 0x00}};
    // The fourth byte is 0, so taking it for alpha would turn the pixel white instead of 1, 2, 3.
    Bmp b32{.width = 1, .height = 1, .bpp = 32, .pixels = {3, 2, 1, 0}};
    // The negative height makes the first stored row the top one. Bytes run blue, green, red,
    // alpha, so 100, 50, 0, 128 is red 0, green 50, blue 100 at half alpha, which over white
    // becomes 127, 152, 177.
    Bmp v5{.width = 2, .height = -2, .bpp = 32, .compression = 3, .info = 124,
           .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
           .pixels = {0, 0, 200, 255, 0, 0, 0, 0, 3, 2, 1, 255, 100, 50, 0, 128}};
    // The masks are 0xF800, 0x07E0 and 0x001F. The pixel 0x07FF has no red bits and all the green
    // and blue ones, and both the 6-bit 63 and the 5-bit 31 must stretch to 255.
    Bmp masks{.width = 1, .height = 1, .bpp = 16, .compression = 3, .after = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0},
              .pixels = {0xFF, 0x07, 0, 0}};
    // 24 bits, two rows, the last row (the top one) without its padding.
    Bmp unpadded{.width = 1, .height = 2, .pixels = {3, 2, 1, 0, 6, 5, 4}};
    const Case cases[] = {
        {"8 bits, an index past the palette is black", p8, {10, 20, 30, 40, 50, 60, 0, 0, 0}},
        {"4 bits, bottom-up", p4, {40, 50, 60, 10, 20, 30, 10, 20, 30, 10, 20, 30, 40, 50, 60, 40, 50, 60}},
        {"1 bit, palette size from the offset", p1,
         {40, 50, 60, 10, 20, 30, 40, 50, 60, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 40, 50, 60}},
        {"16 bits 5-5-5", b16, {255, 0, 0, 0, 0, 255}},
        {"32 bits without alpha mask are opaque", b32, {1, 2, 3}},
        {"V5, top-down, alpha mask", v5, {200, 0, 0, 255, 255, 255, 1, 2, 3, 127, 152, 177}},
        {"5-6-5 masks after the header", masks, {0, 255, 255}},
        {"last row without padding", unpadded, {4, 5, 6, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "a.bmp", c.bmp.bytes());
        auto p = load_bed_picture(dir / "a.bmp");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->width, static_cast<uint32_t>(c.bmp.width));
        EXPECT_EQ(p->height, static_cast<uint32_t>(std::abs(c.bmp.height)));
        EXPECT_EQ(p->rgb, c.rgb);
    }
}

// Every picture whose pixel data the file does not hold in full is refused,
// whether the decoder would fill the rest or not.
TEST_F(BedPictureFiles, PicturesCutShortAreRefused)
{
    std::vector<uint8_t> noise(64 * 64 * 3);
    // Uneven samples compress badly, which leaves plenty of picture data to cut into. The product
    // is shifted and then reduced to its low byte: k = 1 gives 989, stored as 221.
    for (std::size_t k = 0; k < noise.size(); ++k)
        noise[k] = static_cast<uint8_t>(k * 7919 >> 3);
    ASSERT_TRUE(stbi_write_jpg((dir / "whole.jpg").c_str(), 64, 64, 3, noise.data(), 90));
    write_png(dir / "whole.png", 64, 64, PNG_FORMAT_RGB, noise.data());
    const std::vector<uint8_t> jpg = read_bytes(dir / "whole.jpg");
    const std::vector<uint8_t> png = read_bytes(dir / "whole.png");
    ASSERT_GT(jpg.size(), 1000u);

    std::vector<uint8_t> ppm = text_bytes("P6 4 4 255\n");
    ppm.resize(ppm.size() + 4 * 4 * 3, 77);
    std::vector<uint8_t> pgm16 = text_bytes("P5 3 2 65535\n");
    pgm16.resize(pgm16.size() + 3 * 2 * 2, 9);
    // A row is 9 sample bytes padded to 12. Since the last row may lack its padding, a cut of 3
    // would take nothing needed; the case takes 4, which removes one sample. The cut of 3 * 12 +
    // 30 leaves 24 of the 90 bytes, inside the header.
    const std::vector<uint8_t> bmp24 = Bmp{.width = 3, .height = 3, .pixels = std::vector<uint8_t>(3 * 12, 5)}.bytes();
    const std::vector<uint8_t> bmp8 =
        Bmp{.width = 5, .height = 2, .bpp = 8, .colours = 1, .after = {1, 2, 3, 0}, .pixels = std::vector<uint8_t>(16)}.bytes();

    struct Case {
        const char* name;
        // A reference, so the vectors above must outlive the table; the loop copies the bytes
        // before shortening them.
        const std::vector<uint8_t>& whole;
        std::size_t cut; // bytes taken off the end
    };
    // The last 2 bytes of a JPEG are its end marker and the last 12 of a PNG its closing chunk, so
    // those two cases lose no pixel data and are still refused. The 8-bit BMP loses 3 bytes of
    // padding and 3 indices.
    const Case cases[] = {
        {"PPM one byte short", ppm, 1},         {"PPM without pixels", ppm, 48},
        {"16-bit PGM one byte short", pgm16, 1}, {"BMP short of a pixel", bmp24, 4},
        {"BMP within the header", bmp24, 3 * 12 + 30}, {"8-bit BMP short", bmp8, 6},
        {"JPEG cut in half", jpg, jpg.size() / 2}, {"JPEG without its end marker", jpg, 2},
        {"PNG without its end", png, 12},      {"PNG cut in its data", png, png.size() / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> whole = c.whole;
        write_file(dir / "whole", whole);
        // Shows first that the uncut file is readable, so the refusal below can only come from the
        // cut.
        ASSERT_TRUE(load_bed_picture(dir / "whole")) << "the whole file loads";
        whole.resize(whole.size() - c.cut);
        write_file(dir / "cut", whole);
        EXPECT_FALSE(load_bed_picture(dir / "cut"));
    }
}

// Headers with numbers no decoder should be given, and pictures beyond the
// pixel limit however few bytes they take, are refused before decoding.
TEST_F(BedPictureFiles, HeadersOutOfBoundsAndHugePicturesAreRefused)
{
    // More than enough data for the 1 x 1 cases, so those are refused for their headers and not
    // for missing pixels.
    const std::vector<uint8_t> bgr(64, 0x40);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The picture sizes go past the limit of 2^26 = 67108864 pixels: 10000 x 10000 is already
    // 100000000. A height of -2^31 has no positive counterpart in 32 bits, so it can't simply be
    // negated.
    const Case cases[] = {
        {"PNM width beyond any int", text_bytes("P6 99999999999 4 255\n")},
        {"PNM 26000 x 26000", text_bytes("P5 26000 26000 255\n" + std::string(100, 'x'))},
        {"PNM one side beyond 2^24", text_bytes("P5 16777217 1 255\n" + std::string(100, 'x'))},
        {"PNM width 0", text_bytes("P5 0 4 255\n")},
        {"PNM maximum 0", text_bytes("P5 1 1 0\nx")},
        {"PNM maximum 65536", text_bytes("P5 1 1 65536\nxx")},
        {"PNM numbers run together", text_bytes("P5 1 1 255x")},
        {"PNM sign", text_bytes("P5 -1 1 255\nx")},
        {"PNM comment without end", text_bytes("P5 1 1 #" + std::string(70000, 'c'))},
        {"BMP height -2^31", Bmp{.width = 1, .height = INT_MIN, .pixels = bgr}.bytes()},
        {"BMP width -1", Bmp{.width = -1, .height = 1, .pixels = bgr}.bytes()},
        {"BMP width 0", Bmp{.width = 0, .height = 1, .pixels = bgr}.bytes()},
        {"BMP 20000 x 20000", Bmp{.width = 20000, .height = 20000, .pixels = bgr}.bytes()},
        {"BMP 7 bits per pixel", Bmp{.width = 1, .height = 1, .bpp = 7, .pixels = bgr}.bytes()},
        {"BMP run-length coded", Bmp{.width = 1, .height = 1, .bpp = 8, .compression = 1, .after = {0, 0, 0, 0}, .pixels = bgr}.bytes()},
        {"BMP masks all zero", Bmp{.width = 1, .height = 1, .bpp = 32, .compression = 3, .after = std::vector<uint8_t>(12), .pixels = bgr}.bytes()},
        {"BMP 8 bits without a palette", Bmp{.width = 1, .height = 1, .bpp = 8, .pixels = bgr}.bytes()},
        {"BMP header size 64", Bmp{.width = 1, .height = 1, .info = 64, .pixels = bgr}.bytes()},
        {"PNG 10000 x 10000", png_header_only(10000, 10000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "bad", c.bytes);
        EXPECT_FALSE(load_bed_picture(dir / "bad"));
    }
}

TEST(PictureLimit, TheBedAtItsFinestFits)
{
    // 6400 * 10240 = 65536000, just under the 8192 * 8192 = 67108864 that the next line shows to
    // be still allowed; one more row of 8192 is too many.
    EXPECT_TRUE(picture_size_allowed(6400, 10240));
    EXPECT_TRUE(picture_size_allowed(8192, 8192));
    EXPECT_FALSE(picture_size_allowed(8192, 8193));
    // Exactly 2^26 pixels with a side of exactly 2^20, so both bounds are inclusive.
    EXPECT_TRUE(picture_size_allowed(uint32_t{1} << 20, 64));
    // Only about a million pixels, so this is refused for the length of its side alone. The next
    // case likewise has just 2^26 pixels but too long a side.
    EXPECT_FALSE(picture_size_allowed((uint32_t{1} << 20) + 1, 1));
    EXPECT_FALSE(picture_size_allowed(uint32_t{1} << 24, 4));
    EXPECT_FALSE(picture_size_allowed(0, 1));
}

// Not regular files: refused at once, nothing waits on a FIFO. A link to a
// picture is followed (the picture is the user's own and only read).
TEST_F(BedPictureFiles, OnlyRegularFilesAndLinksToThem)
{
    const std::string fifo = dir / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Runs on a thread of its own, so the wait below can time out if opening the FIFO blocks for
    // want of a writer. The lambda holds `fifo` by reference, which is fine because get() finishes
    // before the test leaves.
    auto loading = std::async(std::launch::async, [&] { return load_bed_picture(fifo); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Records the failure without returning: leaving here would block in the future's
        // destructor, which waits for the stuck thread.
        ADD_FAILURE() << "the load waits on a FIFO";
        // Let it go: a writer opens and closes the FIFO.
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0)
            close(fd);
    }
    EXPECT_FALSE(loading.get());
    // A directory and a character device: both can be opened for reading, yet neither is a regular
    // file.
    EXPECT_FALSE(load_bed_picture(dir.path()));
    EXPECT_FALSE(load_bed_picture("/dev/null"));

    // A complete picture of one grey pixel, so the link below leads to something that loads.
    write_file(dir / "a.pgm", {'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 42});
    std::filesystem::create_symlink(dir / "a.pgm", dir / "link.pgm");
    auto p = load_bed_picture(dir / "link.pgm");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgb, (std::vector<uint8_t>{42, 42, 42}));
}

} // namespace
} // namespace vantu::jx100
