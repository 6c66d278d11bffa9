// Shared set-up of the writer tests: a picture stored in banks the way the scan
// passes store it (banks cut by hand or laid out by the storage plan), the plain
// reference formulas of the output files, and an independent BMP decoder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "common/bank_layout.h"
#include "common/run_program.h"
#include "host/charset.h"
#include "host/files.h"
#include "src/banks/bank_files.h"
#include "src/banks/storage_plan.h"

namespace vantu::test {

// Grey from three passes, written plainly from its definition.
inline uint8_t mixed_grey(unsigned red, unsigned green, unsigned blue)
{
    return static_cast<uint8_t>((red * 299 + green * 587 + blue * 114) / 1000);
}

// The passes a tone's scan makes.
inline unsigned passes_of(uint16_t tone) { return tone == TONE_GREY ? 1 : 3; }

// The grey level of pixel i for the grey tones.
inline uint8_t grey_at(const TestPicture& p, uint16_t tone, std::size_t i)
{
    return tone == TONE_GREY ? p.green[i] : mixed_grey(p.red[i], p.green[i], p.blue[i]);
}

// The pixel rows of the BMP file: the last line first, each line from dot 0,
// blue, green, red (colour) or the grey level, padded with zeros to a multiple of 4.
inline std::string bmp_rows_reference(const TestPicture& p, uint16_t tone)
{
    std::string rows;
    for (unsigned y = p.height; y-- > 0;) {
        std::size_t start = rows.size();
        for (unsigned x = 0; x < p.width; ++x) {
            std::size_t i = p.at(x, y);
            if (tone == TONE_COLOUR) {
                rows += static_cast<char>(p.blue[i]);
                rows += static_cast<char>(p.green[i]);
                rows += static_cast<char>(p.red[i]);
            } else {
                rows += static_cast<char>(grey_at(p, tone, i));
            }
        }
        while ((rows.size() - start) % 4 != 0)
            rows += '\0';
    }
    return rows;
}

// The raw file: the first line first, red, green, blue per pixel (grey three times).
inline std::string raw_reference(const TestPicture& p, uint16_t tone)
{
    std::string raw;
    for (std::size_t i = 0; i < p.green.size(); ++i) {
        if (tone == TONE_COLOUR) {
            raw += static_cast<char>(p.red[i]);
            raw += static_cast<char>(p.green[i]);
            raw += static_cast<char>(p.blue[i]);
        } else {
            raw.append(3, static_cast<char>(grey_at(p, tone, i)));
        }
    }
    return raw;
}

// Little-endian fields of a file's bytes.
inline uint32_t u16_at(const std::string& b, std::size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
inline uint32_t u32_at(const std::string& b, std::size_t at) { return u16_at(b, at) | u16_at(b, at + 2) << 16; }

// A picture decoded by Debian's Python Imaging Library.
struct Decoded {
    bool ok = false;   // the decoder ran and read the file
    unsigned width = 0;
    unsigned height = 0;
    std::string rgb;   // the pixels as red, green, blue, top row first
};

inline Decoded decode_with_pil(const std::string& path)
{
    std::string cmd = "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                      "sys.stdout.write(\"%d %d\\n\" % im.size); sys.stdout.flush(); "
                      "sys.stdout.buffer.write(im.convert(\"RGB\").tobytes())' '" +
                      path + "'";
    Decoded d;
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr)
        return d;
    std::string out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    int status = pclose(f);
    auto nl = out.find('\n');
    if (status != 0 || nl == std::string::npos || std::sscanf(out.c_str(), "%u %u", &d.width, &d.height) != 2)
        return d;
    d.rgb = out.substr(nl + 1);
    d.ok = true;
    return d;
}

// The picture as a decoder shows it: red, green, blue, top row first; grey as three equal bytes.
inline std::string shown_rgb(const TestPicture& p, uint16_t tone) { return raw_reference(p, tone); }

// A picture stored in banks as the scan leaves it for a writer.
// The banks found at each progress line (`seen`) against the banks not yet
// read then (`unread`): every unread bank is still there (the banks read
// before may be, while their deletes are on their way), one progress line a set.
inline void expect_unread_banks_there(const std::vector<std::set<unsigned>>& seen,
                                      const std::vector<std::set<unsigned>>& unread)
{
    ASSERT_EQ(seen.size(), unread.size());
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(std::includes(seen[k].begin(), seen[k].end(), unread[k].begin(), unread[k].end()));
    }
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bank_dir = m_tmp / "~VNT";
        m_out_dir = m_tmp / "out";
        std::filesystem::create_directory(m_out_dir);
        m_table.assign(BANK_TABLE_RECORDS, BankFile{});
    }
    void TearDown() override
    {
        host::set_file_fault(0, host::FaultRepeat::Once);
        bank_delete_all_of_run();
    }

    // Settings for the picture: W, H, the tone, 4000 x 2000 dots per metre, the output name.
    void settings(const TestPicture& p, uint16_t format, uint16_t tone, const std::string& name)
    {
        m_output = OutputSpec{};
        m_output.format = format;
        m_output.tone = tone;
        m_output.channels = static_cast<uint8_t>(passes_of(tone));
        m_output.file_name = m_out_dir + "/" + name;
        m_output.cluster_bytes = 4096;
        m_geometry = ImageGeometry{};
        m_geometry.width = p.width;
        m_geometry.height = p.height;
        m_geometry.bytes_per_pixel = tone == TONE_COLOUR ? 3 : 1;
        m_geometry.x_res_unit = 0;
        m_geometry.x_res = 4000;
        m_geometry.y_res_unit = 0;
        m_geometry.y_res = 2000;
    }

    // Banks cut by hand: every pass in banks of the given sizes (adding up to
    // W x H), filled with the picture in the scan's store order.
    void banks_by_hand(const TestPicture& p, uint16_t format, uint16_t tone, const std::vector<uint32_t>& sizes,
                       const std::string& name)
    {
        settings(p, format, tone, name);
        m_count = 0;
        for (unsigned pass = 0; pass < passes_of(tone); ++pass) {
            for (uint32_t s : sizes) {
                bank_create(m_count, &m_bank_dir, s, &m_table[m_count]);
                ++m_count;
            }
        }
        store(p, format, tone);
    }

    // Banks laid out by the storage plan over temporary directories with the
    // given cluster sizes and free bytes (each its own drive).
    void banks_by_plan(const TestPicture& p, uint16_t format, uint16_t tone, const std::string& name,
                       const std::array<FakeDrives::Drive, 3>& temp)
    {
        settings(p, format, tone, name);
        FakeDrives drives;
        drives.add(m_out_dir, {1, 0xFFFFFFFF, 4096});
        for (int k = 0; k < 3; ++k) {
            std::string d = m_tmp / std::string("t").append(std::to_string(k + 1)).append("/");
            std::filesystem::create_directory(d);
            drives.add(d, temp[static_cast<std::size_t>(k)]);
            m_output.temp_dir[static_cast<std::size_t>(k)] = d;
        }
        ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
        m_table = *m_output.bank_table;
        // The records point into m_output's directories, which stay put.
        m_count = m_output.bank_count;
        store(p, format, tone);
    }

    void store(const TestPicture& p, uint16_t format, uint16_t tone)
    {
        write_banks(m_table, m_count,
                    scan_stream(p, passes_of(tone), format == FORMAT_BMP ? StoreOrder::Bmp : StoreOrder::Raw));
    }

    // Bank files still on disk, in any of the directories used.
    std::size_t banks_left() const
    {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_tmp.path()))
            n += e.path().filename().string().rfind("~VNT", 0) == 0;
        return n;
    }
    std::string console_file() const { return m_tmp.path() + ".console"; }

    testing::TempDir m_tmp;
    std::string m_bank_dir; // directory string of banks cut by hand
    std::string m_out_dir;  // where the output files go
    BankTable m_table;
    uint16_t m_count = 0;
    OutputSpec m_output;
    ImageGeometry m_geometry;
};

} // namespace vantu::test
