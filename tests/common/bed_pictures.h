// Pictures for the bed in tests: a noise picture whose every pixel and channel
// looks different, and writing a picture as a binary PPM file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "jx100/bed_picture.h"

namespace vantu::testing {

// A w x h picture of noise, the same for the same seed.
inline jx100::BedPicture noise_picture(uint32_t w, uint32_t h, uint32_t seed)
{
    jx100::BedPicture p = jx100::blank_picture(w, h);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto& b : p.rgb) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state >> 7);
    }
    return p;
}

// Writes the picture as a binary PPM (P6, 8 bits); throws when it cannot.
inline void write_ppm(const std::string& path, const jx100::BedPicture& p)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot write " + path);
    std::fprintf(f, "P6\n%u %u\n255\n", p.width, p.height);
    const bool ok = std::fwrite(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

} // namespace vantu::testing
