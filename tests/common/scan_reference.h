// A plain reference computation of a scan, from the bed picture to the bytes
// of the output file, written straight from the formulas: the dots the scanner
// sends, the x map, the line fetch of both loops, the nearest dot and the
// bilinear blend, and the file layouts. It shares no code with the program, so
// a fast path in the program is checked against the formulas as written.
//
// The bed picture must be exactly the scanner step's dot grid (x count dots by
// 8 ys / 5 lines), so that scanner dot i of bed line j is picture dot (i, j).
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "scan_harness.h"
#include "src/driver/scan_settings.h"
#include "src/scanner/command_block.h"

namespace vantu::testing {

using Line = std::vector<uint8_t>;  // one scanner line buffer: 801 bytes
using Image = std::vector<Line>;    // one pass's output: H lines of W dots

// The 8-bit value the scanner takes for a dot in pass `pass` of a scan with
// `channels` channels: grey (299 R + 587 G + 114 B) / 1000 for one channel,
// else green, red, blue for passes 0, 1, 2.
inline uint8_t ref_dot_value(const jx100::BedPicture& p, uint32_t x, uint32_t y, unsigned channels, unsigned pass)
{
    const uint32_t r = p.at(x, y, 0), g = p.at(x, y, 1), b = p.at(x, y, 2);
    if (channels == 1)
        return static_cast<uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
    return static_cast<uint8_t>(pass == 0 ? g : pass == 1 ? r : b);
}

// What one dot becomes on the wire and after unpacking, for depths 8 and 6.
inline uint8_t ref_unpacked(uint8_t v, unsigned depth)
{
    const uint32_t six = v >> 2;
    return static_cast<uint8_t>(depth == 8 ? six * 85 / 21 : six);
}

// The scanner lines of one pass as the data-block read leaves them in an
// 801-byte buffer: x count dots, then the extra byte (depth 8: the last dot;
// depth 6: the last word's first dot), zeros after it.
inline std::vector<Line> ref_scanner_lines(const jx100::BedPicture& p, const ScanCommandBlock& block, unsigned channels,
                                           unsigned pass, unsigned depth)
{
    std::vector<Line> lines;
    for (uint32_t j = 0; j < block.y_count; ++j) {
        Line line(801, 0);
        const uint32_t y = block.y_start + j;
        for (uint32_t i = 0; i < block.x_count; ++i)
            line[i] = y < p.height ? ref_unpacked(ref_dot_value(p, i, y, channels, pass), depth) : 255;
        line[block.x_count] = line[block.x_count - (depth == 8 ? 1 : 2)];
        lines.push_back(line);
    }
    return lines;
}

// Hands out the pass's lines one block read at a time; after the last one a
// read leaves the buffer as it is.
struct RefReader {
    const std::vector<Line>& lines; // the lines the scanner sends in this pass
    std::size_t next = 0;           // the next line to be sent
    void read(Line& into)
    {
        if (next < lines.size())
            into = lines[next++];
    }
};

// The scanner dot (and, with `fraction`, the weight 0..254 of the next dot) for
// output dot k: X = start x + q, q = k, or W - 1 - k when mirrored.
inline uint32_t ref_x_position(const ScanMode& mode, uint32_t width, uint32_t k)
{
    const bool mirror = (mode.mode_flags & MODE_MIRROR) != 0;
    return mode.start_x + (mirror ? width - 1 - k : k);
}

// One pass of the nearest-dot loop: output line n (1..H) is scanner line
// n ys / yr counted from 0, output dot k is scanner dot X xs / xr.
inline Image ref_pass_nearest(const std::vector<Line>& lines, const ScanMode& mode, const ImageGeometry& g,
                              const ScanRatios& r)
{
    RefReader reader{lines};
    Line line(801, 0);
    uint16_t last = 0xFFFF;
    Image image;
    for (uint32_t n = 1; n <= g.height; ++n) {
        const uint16_t s = static_cast<uint16_t>(n * r.ys / r.yr);
        if (s != last) {
            for (uint16_t i = 0; i < static_cast<uint16_t>(s - last); ++i)
                reader.read(line);
            last = s;
        }
        Line out(g.width);
        for (uint32_t k = 0; k < g.width; ++k) {
            const uint32_t x = ref_x_position(mode, g.width, k) * r.xs / r.xr;
            assert(x <= 800);
            out[k] = line[x];
        }
        image.push_back(out);
    }
    return image;
}

// One pass of the bilinear loop, B = scanner line s and A = line s + 1.
inline Image ref_pass_bilinear(const std::vector<Line>& lines, const ScanMode& mode, const ImageGeometry& g,
                               const ScanRatios& r)
{
    RefReader reader{lines};
    Line a(801, 0), b(801, 0);
    uint16_t last = 0xFFFE;
    Image image;
    for (uint32_t n = 1; n <= g.height; ++n) {
        const uint32_t t = n * 255 * r.ys / r.yr;
        const uint32_t fy = t % 255, gy = 255 - fy;
        const uint16_t s = static_cast<uint16_t>(n * r.ys / r.yr);
        if (s != last) {
            if (static_cast<uint16_t>(s - last) != 1) {
                for (uint16_t i = 0; i + 1 < static_cast<uint16_t>(s - last); ++i)
                    reader.read(b);
                reader.read(a);
            } else {
                std::swap(a, b);
                a = b;
                reader.read(a);
            }
            last = s;
        }
        Line out(g.width);
        for (uint32_t k = 0; k < g.width; ++k) {
            const uint32_t tx = ref_x_position(mode, g.width, k) * 255 * r.xs / r.xr;
            const uint32_t x = tx / 255, f = tx % 255, gx = 255 - f;
            assert(x + 1 <= 800);
            out[k] = static_cast<uint8_t>(((a[x] * gx + a[x + 1] * f) * fy + (b[x] * gx + b[x + 1] * f) * gy) / 65025);
        }
        image.push_back(out);
    }
    return image;
}

// Every pass of the scan of `picture` with these records.
inline std::vector<Image> ref_scan(const jx100::BedPicture& picture, const ScanMode& mode, const ImageGeometry& g)
{
    ScanCommandBlock block;
    ScanRatios ratios;
    scan_parameters(mode, g, &block, &ratios);
    std::vector<Image> passes;
    for (unsigned pass = 0; pass < (mode.scan_channels & 0x0Fu); ++pass) {
        auto lines = ref_scanner_lines(picture, block, mode.scan_channels, pass, mode.data_depth);
        passes.push_back(mode.loop_type == LOOP_NORMAL ? ref_pass_nearest(lines, mode, g, ratios)
                                                       : ref_pass_bilinear(lines, mode, g, ratios));
    }
    return passes;
}

inline void put_le(std::vector<uint8_t>& out, uint32_t v, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Grey from three passes: (red 299 + green 587 + blue 114) / 1000.
inline uint8_t ref_grey_of(const std::vector<Image>& p, uint32_t y, uint32_t k)
{
    return static_cast<uint8_t>((p[1][y][k] * 299u + p[0][y][k] * 587u + p[2][y][k] * 114u) / 1000u);
}

// The BMP file: headers, grey palette, rows bottom-up, blue green red, padded to 4.
inline std::vector<uint8_t> ref_bmp(const std::vector<Image>& p, const ImageGeometry& g, uint16_t tone)
{
    const bool grey = tone != TONE_COLOUR;
    const uint32_t bpp = grey ? 1 : 3;
    const uint32_t stride = (g.width * bpp + 3) / 4 * 4;
    const uint32_t palette = grey ? 1024 : 0;
    const uint32_t image = stride * g.height;
    std::vector<uint8_t> f{'B', 'M'};
    put_le(f, 54 + palette + image, 4); // file size
    put_le(f, 0, 4);                    // reserved
    put_le(f, 54 + palette, 4);         // pixel data offset
    put_le(f, 40, 4);                   // info header size
    put_le(f, g.width, 4);
    put_le(f, g.height, 4);
    put_le(f, 1, 2);                    // planes
    put_le(f, grey ? 8 : 24, 2);        // bits per pixel
    put_le(f, 0, 4);                    // compression
    put_le(f, image, 4);
    put_le(f, g.x_res, 4);              // dots per metre (unit 0)
    put_le(f, g.y_res, 4);
    put_le(f, grey ? 256 : 0, 4);       // colours used
    put_le(f, 0, 4);                    // important colours
    for (uint32_t i = 0; grey && i < 256; ++i)
        put_le(f, i * 0x010101u, 4);
    for (uint32_t row = g.height; row-- > 0;) {
        for (uint32_t k = 0; k < g.width; ++k) {
            if (tone == TONE_COLOUR) {
                f.push_back(p[2][row][k]);
                f.push_back(p[0][row][k]);
                f.push_back(p[1][row][k]);
            } else {
                f.push_back(tone == TONE_GREY ? p[0][row][k] : ref_grey_of(p, row, k));
            }
        }
        for (uint32_t pad = g.width * bpp; pad < stride; ++pad)
            f.push_back(0);
    }
    return f;
}

// The headerless RGB/Q0 file: red, green, blue per dot, first line first.
inline std::vector<uint8_t> ref_raw(const std::vector<Image>& p, const ImageGeometry& g, uint16_t tone)
{
    std::vector<uint8_t> f;
    for (uint32_t row = 0; row < g.height; ++row)
        for (uint32_t k = 0; k < g.width; ++k) {
            if (tone == TONE_COLOUR) {
                f.push_back(p[1][row][k]);
                f.push_back(p[0][row][k]);
                f.push_back(p[2][row][k]);
            } else {
                const uint8_t v = tone == TONE_GREY ? p[0][row][k] : ref_grey_of(p, row, k);
                f.insert(f.end(), 3, v);
            }
        }
    return f;
}

// The bed picture a scan with these records needs: the step's dot grid.
inline Picture ref_bed_picture(const ScanMode& mode, const ImageGeometry& g, uint32_t seed)
{
    ScanCommandBlock block;
    ScanRatios ratios;
    scan_parameters(mode, g, &block, &ratios);
    return Picture::noise(ratios.xs, ratios.ys * 8u / 5u, seed);
}

} // namespace vantu::testing
