// SANE's own `test` backend as the scanner of a whole run: a configuration
// directory of the test's own (its dll.conf names `test` and nothing else, so
// no other backend is ever loaded), scanimage's pictures of the same device,
// and headless runs that scan through it.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "common/background_program.h"
#include "common/headless_scan.h"
#include "jx100/bed_picture.h"

namespace vantu::testing {

// A SANE configuration of the test's own: the test backend only, with its
// defaults as shipped and the lowest resolution it offers.
class SaneConfig {
public:
    explicit SaneConfig(int resolution_min = 1)
    {
        std::ofstream(m_dir / "dll.conf") << "test\n";
        std::ofstream(m_dir / "test.conf") << "number_of_devices 2\nmode Gray\ndepth 8\nresolution_min "
                                           << resolution_min << ".0\nresolution_max 1200.0\nresolution_quant 1.0\n"
                                           << "resolution 50\ngeometry_min 0.0\ngeometry_max 200.0\n"
                                           << "geometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
    }
    const std::string& path() const { return m_dir.path(); }

    // What scanimage takes of the whole 100 x 160 mm bed in colour at `dpi`,
    // with the test picture, as a PNM file at `out`; false when it fails.
    // scanimage itself now and then hangs on its way out, unloading the
    // backend (a reader thread cancelled inside the dynamic loader keeps the
    // loader's lock), after the picture is written: it is given half a
    // minute, and a whole picture counts whatever became of it.
    bool scanimage(const std::string& picture, int dpi, const std::string& out) const
    {
        const std::string command = "SANE_CONFIG_DIR=" + shell_quote(path()) +
                                    " timeout -s KILL 30 scanimage -d test:0 --mode Color --depth 8 --resolution " +
                                    std::to_string(dpi) + " -l 0 -t 0 -x 100 -y 160 --test-picture " +
                                    shell_quote(picture) + " --format=pnm > " + shell_quote(out) + " 2>/dev/null";
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int status = run_command(command).status;
            if (status == 0 || whole_pnm(out))
                return true;
        }
        return false;
    }

private:
    // True when the file holds a binary PNM header and every pixel it announces.
    static bool whole_pnm(const std::string& file)
    {
        std::ifstream f(file, std::ios::binary);
        std::string magic;
        long width = 0, height = 0, maximum = 0;
        if (!(f >> magic >> width >> height >> maximum) || (magic != "P6" && magic != "P5") || width <= 0 ||
            height <= 0 || maximum <= 0 || maximum > 255)
            return false;
        f.get(); // the one white-space byte after the maximum
        const std::streamoff header = f.tellg();
        const long channels = magic == "P6" ? 3 : 1;
        f.seekg(0, std::ios::end);
        return f.tellg() - header == std::streamoff(width) * height * channels;
    }

    TempDir m_dir; // dll.conf and test.conf
};

// Saved settings that frame the whole bed at 4 dots per mm (400 x 640 pixels).
inline void save_whole_bed_at_4(const ScanRunDir& d)
{
    std::ofstream(d.tmp() + "/~VNTUNDO.TMP", std::ios::binary)
        << "[PROG_NAME] Vantu.exe version0.32\nreso\t4000,4000\nsize\t400,640\npos\t0,0\nlen\t6400,10240\n";
}

// A headless run with the scanner and SANE's configuration set.
inline ProgramRun sane_run(const ScanRunDir& d, const SaneConfig& c, std::vector<std::string> args, const std::string& keys,
                    const std::string& scanner, const std::string& options)
{
    ProgramRun r = d.run(std::move(args), keys);
    r.env["VANTU_SCANNER"] = scanner;
    r.env["SANE_CONFIG_DIR"] = c.path();
    r.env["VANTU_CONSOLE"] = "raw"; // the exact console bytes
    if (!options.empty())
        r.env["VANTU_SANE_OPTIONS"] = options;
    return r;
}

// The whole-bed colour scan at -r4 of the scanner, as a picture.
inline jx100::BedPicture whole_bed_scan(const SaneConfig& c, const std::string& scanner, const std::string& options)
{
    ScanRunDir d;
    save_whole_bed_at_4(d);
    const ProgramResult r = run_program(sane_run(d, c, {"-sb", "-ps-", "-r4", d.output_word()}, "RET", scanner, options));
    EXPECT_EQ(r.status, 0) << r.err;
    auto p = jx100::load_bed_picture(d.path() + "/out/scan.BMP");
    EXPECT_TRUE(p.has_value()) << scanner;
    return p ? *p : jx100::BedPicture{};
}

inline bool have_scanimage() { return have_tool("scanimage"); }

} // namespace vantu::testing
