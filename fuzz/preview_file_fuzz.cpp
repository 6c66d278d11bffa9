// Fuzz target: the preview picture loader on a file of any length and content,
// into the planes of the virtual PC-98.
//
// Checked: every plane byte that the file covers holds the file's byte, every
// other keeps what it held; and a picture saved from the planes is exactly
// 128000 bytes that load back into the same planes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "host/files.h"
#include "fuzz/virtual_pc98.h"
#include "src/driver/preview_file.h"

using namespace vantu;

namespace {

constexpr std::size_t picture_bytes = machine::plane_count * machine::plane_bytes;

void fill_planes(uint8_t value)
{
    for (unsigned k = 0; k < machine::plane_count; ++k)
        std::memset(machine::seam().plane(k), value, machine::plane_bytes);
}

// True when every plane byte the file covers holds the file's byte and every
// other holds `before`.
bool planes_hold(const std::string& file, uint8_t before)
{
    std::string expected(picture_bytes, static_cast<char>(before));
    expected.replace(0, std::min(file.size(), picture_bytes), file, 0, picture_bytes);
    for (unsigned k = 0; k < machine::plane_count; ++k) {
        if (std::memcmp(machine::seam().plane(k), expected.data() + k * machine::plane_bytes, machine::plane_bytes) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    fuzz::virtual_pc98();
    // The first byte is what the planes hold before; the rest is the file.
    fuzz::FuzzInput in(data, size);
    const uint8_t before = in.byte();
    const std::string file = in.rest();
    const std::string path = fuzz::write_scratch_file("~VNTIMAG.frm", file);

    fill_planes(before);
    if (preview_load(path) != 0)
        fuzz::property_failed("an existing picture file was not loaded");
    if (!planes_hold(file, before))
        fuzz::property_failed("a plane byte is not what the file or the plane held");

    const std::string saved = fuzz::scratch_directory() + "/saved.frm";
    if (preview_save(saved) != 0)
        fuzz::property_failed("the picture could not be saved");
    if (host::file_size(saved) != static_cast<long long>(picture_bytes))
        fuzz::property_failed("the saved picture is not 128000 bytes");
    fill_planes(static_cast<uint8_t>(~before));
    if (preview_load(saved) != 0)
        fuzz::property_failed("the saved picture did not load");
    if (!planes_hold(file, before))
        fuzz::property_failed("the saved picture did not load back the same planes");
    return 0;
}
