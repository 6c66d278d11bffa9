// The storage plan: path and room checks, bank sizes per cluster size, the
// placement of banks over the three temporary directories, and the plans it
// refuses without leaving a file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/bank_layout.h"
#include "common/run_program.h"
#include "host/files.h"
#include "src/banks/bank_files.h"
#include "src/banks/storage_plan.h"
#include "src/writers/output_size.h"

namespace vantu {
namespace {

using test::FakeDrives;
using test::files_in;

inline constexpr uint32_t BK512 = 65024; // bank size for 512-byte clusters

class StoragePlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 1; k <= 3; ++k)
            std::filesystem::create_directory(dir(k));
        std::filesystem::create_directory(m_tmp / "out");
        reset();
    }
    void TearDown() override { bank_delete_all_of_run(); }

    // Temporary directory k (1..3) as the driver gives it, ending in "/"; 0 the output directory.
    std::string dir(int k) const
    {
        return k == 0 ? m_tmp / "out/" : m_tmp / std::string("t").append(std::to_string(k)).append("/");
    }

    // Fresh settings: colour BMP of W x H, the three temporary directories.
    void reset(uint16_t width = 400, uint16_t height = 640, uint8_t channels = 3)
    {
        m_output = OutputSpec{};
        m_output.format = FORMAT_RAW;
        m_output.tone = channels == 1 ? TONE_GREY : TONE_COLOUR;
        m_output.channels = channels;
        m_output.file_name = dir(0) + "img.rgb";
        m_output.cluster_bytes = 512;
        m_output.temp_dir = {dir(1), dir(2), dir(3)};
        m_geometry = ImageGeometry{};
        m_geometry.width = width;
        m_geometry.height = height;
        m_geometry.bytes_per_pixel = channels == 1 ? 1 : 3;
    }

    // Drives: the output directory and temporary directories 1..3.
    void drives(FakeDrives::Drive out, FakeDrives::Drive t1, FakeDrives::Drive t2, FakeDrives::Drive t3)
    {
        m_drives.add(dir(0), out);
        m_drives.add(dir(1), t1);
        m_drives.add(dir(2), t2);
        m_drives.add(dir(3), t3);
    }

    std::vector<uint16_t> sizes() const
    {
        std::vector<uint16_t> s;
        for (uint16_t i = 0; i < m_output.bank_count; ++i)
            s.push_back((*m_output.bank_table)[i].byte_count);
        return s;
    }
    // Which temporary directory (1..3) each bank lies in.
    std::vector<int> places() const
    {
        std::vector<int> p;
        for (uint16_t i = 0; i < m_output.bank_count; ++i) {
            const std::string* d = (*m_output.bank_table)[i].directory;
            p.push_back(static_cast<int>(d - m_output.temp_dir.data()) + 1);
        }
        return p;
    }
    bool no_bank_files() const { return files_in(dir(1)).empty() && files_in(dir(2)).empty() && files_in(dir(3)).empty(); }

    testing::TempDir m_tmp;
    FakeDrives m_drives;
    OutputSpec m_output;
    ImageGeometry m_geometry;
};

TEST_F(StoragePlan, TwelveBankExample)
{
    drives({1, 0xFFFFFFFF, 512}, {2, 100000000, 1024}, {2, 100000000, 1024}, {2, 100000000, 1024});
    ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
    EXPECT_EQ(m_output.bank_count, 12);
    std::vector<uint16_t> pass = {64512, 64512, 64512, 62464};
    std::vector<uint16_t> all;
    for (int p = 0; p < 3; ++p)
        all.insert(all.end(), pass.begin(), pass.end());
    EXPECT_EQ(sizes(), all);
    EXPECT_EQ(places(), std::vector<int>(12, 1));
    EXPECT_EQ(m_output.temp_dir[0], dir(1) + "~VNT");
    EXPECT_EQ(m_output.temp_dir[2], dir(3) + "~VNT");
    for (uint16_t i = 0; i < 12; ++i) {
        EXPECT_EQ((*m_output.bank_table)[i].bank_number, i);
        EXPECT_EQ(host::file_size(bank_file_name(m_output.temp_dir[0], i)), 0);
    }
    EXPECT_EQ(files_in(dir(1)).size(), 12u);
    EXPECT_EQ(m_output.bank_table->size(), BANK_TABLE_RECORDS);
}

TEST_F(StoragePlan, BankSizePerClusterSize)
{
    struct Case {
        uint16_t cluster;
        uint32_t bank;
    };
    for (Case c : {Case{512, 65024}, Case{1024, 64512}, Case{2048, 63488}, Case{4096, 61440}, Case{8192, 57344},
                   Case{16384, 49152}, Case{32768, 32768}}) {
        SCOPED_TRACE(c.cluster);
        FakeDrives local;
        local.add(dir(0), {1, 0xFFFFFFFF, 512});
        for (int k = 1; k <= 3; ++k)
            local.add(dir(k), {2, 0xFFFFFFFF, c.cluster});
        // Two whole banks and a sixteenth: the pass's last bank is cut to what remains.
        reset(static_cast<uint16_t>(c.bank / 16), 33, 1);
        ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
        EXPECT_EQ(sizes(), (std::vector<uint16_t>{static_cast<uint16_t>(c.bank), static_cast<uint16_t>(c.bank),
                                                  static_cast<uint16_t>(c.bank / 16)}));
        bank_delete_all_of_run();
    }
}

// A pass smaller than a bank gets one bank of W x H bytes; one channel plans one pass.
TEST_F(StoragePlan, SmallPassOneBankAndOneChannelOnePass)
{
    drives({1, 0xFFFFFFFF, 512}, {2, 1000000, 512}, {2, 1000000, 512}, {2, 1000000, 512});
    reset(301, 7, 3);
    ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
    EXPECT_EQ(sizes(), (std::vector<uint16_t>{2107, 2107, 2107}));
    bank_delete_all_of_run();
    reset(301, 7, 1);
    ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
    EXPECT_EQ(sizes(), (std::vector<uint16_t>{2107}));
}

// Every refused plan: its result, no bank file, the directories as they were.
TEST_F(StoragePlan, RoomChecks)
{
    using D = FakeDrives::Drive;
    // Colour, 2 banks of 512-byte clusters per pass: need = 6 x BK512.
    const uint16_t w = BK512 / 32, h = 64;
    const uint32_t need = 6 * BK512;
    const uint32_t out_size = 512 + 3 * uint32_t{w} * h;
    struct Case {
        const char* what;
        D out, t1, t2, t3;
        PlanResult result;
    };
    std::vector<Case> cases = {
        {"need equal to the room", {1, out_size, 512}, {2, need, 512}, {2, need, 512}, {2, need, 512}, PLAN_OK},
        {"one drive counted once", {1, out_size, 512}, {2, need - 1, 512}, {2, need - 1, 512}, {2, need - 1, 512},
         PLAN_NO_TEMP_ROOM},
        {"A + B, B shared by 2 and 3", {1, out_size, 512}, {2, 2 * BK512, 512}, {3, 4 * BK512, 512}, {3, 4 * BK512, 512},
         PLAN_OK},
        {"A + B short by one byte", {1, out_size, 512}, {2, 2 * BK512, 512}, {3, 4 * BK512 - 1, 512},
         {3, 4 * BK512 - 1, 512}, PLAN_NO_TEMP_ROOM},
        {"A + C, A shared by 1 and 2", {1, out_size, 512}, {2, 2 * BK512, 512}, {2, 2 * BK512, 512}, {4, 4 * BK512, 512},
         PLAN_OK},
        {"output size equal to the room", {1, out_size, 512}, {2, need, 512}, {2, need, 512}, {2, need, 512}, PLAN_OK},
        {"output one byte short", {1, out_size - 1, 512}, {2, need, 512}, {2, need, 512}, {2, need, 512},
         PLAN_NO_OUTPUT_ROOM},
        // 1.5 + 1.5 + 3 banks: the half banks of drives A and B hold no whole bank.
        {"room, but not in whole banks", {1, out_size, 512}, {2, 3 * BK512 / 2, 512}, {3, 3 * BK512 / 2, 512},
         {4, 3 * BK512, 512}, PLAN_NO_TEMP_ROOM},
        {"sums saturate", {1, out_size - 1, 512}, {2, 0xFFFFFFFF, 512}, {3, 2, 512}, {3, 2, 512},
         PLAN_NO_OUTPUT_ROOM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDrives local;
        local.add(dir(0), c.out);
        local.add(dir(1), c.t1);
        local.add(dir(2), c.t2);
        local.add(dir(3), c.t3);
        reset(w, h, 3);
        ASSERT_EQ(output_size(m_geometry, m_output), out_size);
        EXPECT_EQ(storage_plan(m_output, m_geometry), c.result);
        if (c.result == PLAN_OK) {
            EXPECT_EQ(m_output.bank_count, 6);
        } else {
            EXPECT_EQ(m_output.bank_count, 0);
            EXPECT_TRUE(no_bank_files());
            EXPECT_EQ(m_output.temp_dir[0], dir(1));
        }
        bank_delete_all_of_run();
    }
}

TEST_F(StoragePlan, PathsWithoutADrive)
{
    // The host's own drives: a path that is not absolute has none.
    set_drive_space_source({});
    struct Case {
        const char* what;
        std::string output;
        std::array<std::string, 3> temp;
        PlanResult result;
    };
    std::vector<Case> cases = {
        {"output relative", "img.rgb", {dir(1), dir(2), dir(3)}, PLAN_BAD_OUTPUT_PATH},
        {"output and temporary relative", "img.rgb", {"t/", dir(2), dir(3)}, PLAN_BAD_OUTPUT_PATH},
        {"temporary 1 relative", dir(0) + "img.rgb", {"t/", dir(2), dir(3)}, PLAN_BAD_TEMP_PATH},
        {"temporary 3 relative", dir(0) + "img.rgb", {dir(1), dir(2), "t/"}, PLAN_BAD_TEMP_PATH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset(16, 16, 1);
        m_output.file_name = c.output;
        m_output.temp_dir = c.temp;
        EXPECT_EQ(storage_plan(m_output, m_geometry), c.result);
        EXPECT_EQ(m_output.temp_dir, c.temp);
        EXPECT_TRUE(no_bank_files());
    }
}

// Each directory's free bytes are counted on their own through all passes;
// directories on one drive are each credited with its whole free space.
TEST_F(StoragePlan, BanksFollowTheDirectoriesInTurn)
{
    const uint32_t half = BK512 / 2;
    drives({1, 0xFFFFFFFF, 512}, {2, 9 * half, 512}, {2, 9 * half, 512}, {2, 9 * half, 512});
    reset(static_cast<uint16_t>(3 * half / 32), 32, 3); // 1.5 banks per pass
    ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
    const auto b = static_cast<uint16_t>(BK512), hb = static_cast<uint16_t>(half);
    EXPECT_EQ(sizes(), (std::vector<uint16_t>{b, hb, b, hb, b, hb}));
    EXPECT_EQ(places(), (std::vector<int>{1, 1, 1, 1, 1, 2}));
}

// Directories with different cluster sizes cut the passes differently.
TEST_F(StoragePlan, MixedClusterSizes)
{
    drives({1, 0xFFFFFFFF, 512}, {2, 61440 + 30000, 4096}, {3, 0xFFFFFFFF, 512}, {3, 0xFFFFFFFF, 512});
    reset(400, 250, 3);
    ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
    EXPECT_EQ(sizes(), (std::vector<uint16_t>{61440, 38560, 65024, 34976, 65024, 34976}));
    EXPECT_EQ(places(), (std::vector<int>{1, 2, 2, 2, 2, 2}));
}

TEST_F(StoragePlan, TableHoldsAtMost4096Banks)
{
    drives({1, 0xFFFFFFFF, 512}, {2, 0xFFFFFFFF, 32768}, {2, 0xFFFFFFFF, 32768}, {2, 0xFFFFFFFF, 32768});
    // 4096 banks of 32768 bytes exactly.
    reset(8192, 16384, 1);
    ASSERT_EQ(storage_plan(m_output, m_geometry), PLAN_OK);
    EXPECT_EQ(m_output.bank_count, 4096);
    EXPECT_TRUE(test::exists(dir(1) + "~VNTFFF).TMP"));
    bank_delete_all_of_run();

    // One line more needs a 4097th bank: refused before any bank file exists.
    reset(8192, 16385, 1);
    auto run = test::run_in_child([&] { storage_plan(m_output, m_geometry); }, m_tmp.path() + ".console");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, "[Vantu]: 画像が大きすぎます.\r\n");
    EXPECT_TRUE(no_bank_files());
}

TEST_F(StoragePlan, LeftoverBankOfAnotherRunStopsThePlan)
{
    drives({1, 0xFFFFFFFF, 512}, {2, 100000000, 1024}, {2, 100000000, 1024}, {2, 100000000, 1024});
    std::string leftover = dir(1) + "~VNT002).TMP";
    std::ofstream(leftover) << "old";
    auto run = test::run_in_child([&] { storage_plan(m_output, m_geometry); }, m_tmp.path() + ".console");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.console, "MMハンドル No.    2 が確保できません.\n\rテンポラリファイルのパス名を確認して下さい.");
    EXPECT_EQ(files_in(dir(1)), std::set<std::string>{"~VNT002).TMP"});
}

} // namespace
} // namespace vantu
