// Fuzz target: the saved-settings loader on a file of any content.
//
// Checked: the frame loaded either lies on the bed with lengths of at least
// 256 or is the one held before; and what was loaded survives a save and a
// load into fresh settings unchanged.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "src/driver/scan_settings.h"
#include "src/driver/settings_file.h"

using namespace vantu;

namespace {

bool on_bed(const FrameArea& f)
{
    return uint32_t{f.pos_x} + f.len_x <= BED_WIDTH && uint32_t{f.pos_y} + f.len_y <= BED_LENGTH && f.len_x >= 256 &&
           f.len_y >= 256;
}

bool same_frame(const FrameArea& a, const FrameArea& b)
{
    return a.pos_x == b.pos_x && a.pos_y == b.pos_y && a.len_x == b.len_x && a.len_y == b.len_y;
}

bool same_loaded_values(const ScanSettings& a, const ScanSettings& b)
{
    return a.geometry.x_res == b.geometry.x_res && a.geometry.y_res == b.geometry.y_res &&
           a.geometry.width == b.geometry.width && a.geometry.height == b.geometry.height && same_frame(a.frame, b.frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::report_program_exit();
    const std::string path = fuzz::write_scratch_file("~VNTUNDO.TMP", std::string(reinterpret_cast<const char*>(data), size));

    ScanSettings loaded;
    const FrameArea before = loaded.frame;
    if (settings_load(loaded, path) != 0)
        fuzz::property_failed("an existing file was not loaded");
    if (!on_bed(loaded.frame) && !same_frame(loaded.frame, before))
        fuzz::property_failed("a frame off the bed was taken");

    const std::string again = fuzz::scratch_directory() + "/again.TMP";
    if (settings_save(loaded, again) != 0)
        fuzz::property_failed("the settings could not be saved");
    ScanSettings reloaded;
    if (settings_load(reloaded, again) != 0 || !same_loaded_values(loaded, reloaded))
        fuzz::property_failed("saved settings did not load back the same");
    return 0;
}
