// Fuzz target: the bed picture loader on a file of any length and content
// (PNG, JPEG, BMP, PNM or none of them).
//
// Checked: a picture that loads is allowed by the pixel limit and holds
// exactly width x height x 3 bytes, and loading the file again gives the same
// pixels (nothing depends on memory the file did not fill).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "jx100/bed_picture.h"

using namespace vantu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    const std::string path =
        fuzz::write_scratch_file("bed.picture", std::string(reinterpret_cast<const char*>(data), size));
    auto p = jx100::load_bed_picture(path);
    if (!p)
        return 0;
    if (!jx100::picture_size_allowed(p->width, p->height))
        fuzz::property_failed("a picture beyond the pixel limit was loaded");
    if (p->rgb.size() != std::size_t{p->width} * p->height * 3)
        fuzz::property_failed("the pixels are not width x height x 3 bytes");
    auto again = jx100::load_bed_picture(path);
    if (!again || again->width != p->width || again->height != p->height || !(again->rgb == p->rgb))
        fuzz::property_failed("the same file loaded twice gave other pixels");
    return 0;
}
