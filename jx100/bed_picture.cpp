// Reading the bed picture with stb_image (only its PNG, JPEG, BMP and PNM readers).
#include "jx100/bed_picture.h"

#include <algorithm>
#include <memory>
#include <new>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_PNM
#include <stb/stb_image.h>

namespace vantu::jx100 {

namespace {

// A channel value c with opacity a (0..255) laid over white, rounded.
uint8_t over_white(unsigned c, unsigned a) { return static_cast<uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u); }

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

} // namespace

BedPicture blank_picture(uint32_t width, uint32_t height)
{
    BedPicture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(std::size_t{width} * height * 3, 0xFF);
    return p;
}

std::optional<BedPicture> load_bed_picture(const std::string& path)
{
    int w = 0;
    int h = 0;
    int channels = 0;
    if (!stbi_info(path.c_str(), &w, &h, &channels))
        return std::nullopt;
    // Grey and colour pictures come as RGB; those with alpha (grey + alpha,
    // RGBA) as RGBA, to be composed over white.
    const bool alpha = channels == 2 || channels == 4;
    const int wanted = alpha ? 4 : 3;
    std::unique_ptr<stbi_uc, StbFree> data(stbi_load(path.c_str(), &w, &h, &channels, wanted));
    if (!data || w <= 0 || h <= 0)
        return std::nullopt;

    BedPicture p;
    p.width = static_cast<uint32_t>(w);
    p.height = static_cast<uint32_t>(h);
    const std::size_t pixels = std::size_t{p.width} * p.height;
    try {
        p.rgb.resize(pixels * 3);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const stbi_uc* src = data.get();
    if (!alpha) {
        std::copy(src, src + pixels * 3, p.rgb.begin());
        return p;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned a = src[4 * i + 3];
        p.rgb[3 * i + 0] = over_white(src[4 * i + 0], a);
        p.rgb[3 * i + 1] = over_white(src[4 * i + 1], a);
        p.rgb[3 * i + 2] = over_white(src[4 * i + 2], a);
    }
    return p;
}

} // namespace vantu::jx100
