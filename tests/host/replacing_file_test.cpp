// A file written in staged writes: the bytes arrive whole and in order
// whatever the sizes staged, a write that fails is reported, and nothing of a
// file that is given up stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "common/tmpfs_mount.h"
#include "host/replacing_file.h"

using namespace vantu;
using vantu::testing::TempDir;

namespace {

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of staged write k: a pattern that shows a byte out of place.
std::vector<uint8_t> piece(std::size_t n, std::size_t k)
{
    std::vector<uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + k * 31 + i / 251);
    return b;
}

} // namespace

// Sizes that end inside a page, on a page, that leave a page unfinished across
// several staged writes, and the writers' own block sizes.
TEST(ReplacingFile, StagedBytesArriveWholeAndInOrder)
{
    const std::size_t page = host::ReplacingFile::ALIGN_BYTES;
    const std::vector<std::vector<std::size_t>> cases = {
        {1},
        {page},
        {page - 1, 1, page + 1, page - 2, 2},
        {10, 20, 30, 40},
        {65504, 65509, 65505, 65504, 17},
        {3 * page + 5, page, 0, 1},
    };
    for (const auto& sizes : cases) {
        SCOPED_TRACE(::testing::PrintToString(sizes));
        TempDir d;
        const std::string path = d / "out.bin";
        std::vector<std::vector<uint8_t>> blocks;
        std::string expected;
        host::ReplacingFile f;
        ASSERT_EQ(f.create(path, host::Privacy::Shared), host::dos_ok);
        // Every block stays until the file is closed.
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            blocks.push_back(piece(sizes[k], k));
            expected.append(blocks.back().begin(), blocks.back().end());
            ASSERT_EQ(f.write_staged(blocks.back().data(), blocks.back().size()), host::dos_ok);
        }
        ASSERT_EQ(f.close(), host::dos_ok);
        ASSERT_EQ(f.replace(), host::dos_ok);
        EXPECT_EQ(read_all(path), expected);
    }
}

// A write that the drive refuses (it is full) is reported by the staged write
// that finds it or at the close, and the file given up leaves nothing behind.
TEST(ReplacingFile, AStagedWriteThatFailsIsReportedAndNothingStays)
{
    TempDir d;
    const std::string dir = d / "small";
    vantu::testing::TmpfsMount drive(dir, 0, "size=128k");
    if (!drive.ok())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << drive.error();
    std::vector<uint8_t> block = piece(65504, 1);
    host::ReplacingFile f;
    ASSERT_EQ(f.create(dir + "/out.bin", host::Privacy::Shared), host::dos_ok);
    int code = host::dos_ok;
    for (int k = 0; k < 8 && code == host::dos_ok; ++k)
        code = f.write_staged(block.data(), block.size());
    if (code == host::dos_ok)
        code = f.close();
    EXPECT_EQ(code, host::dos_access_denied);
    f.discard();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A write that the fault injection fails is refused at once, and nothing of
// it is staged.
TEST(ReplacingFile, AnInjectedFaultRefusesTheWriteAtOnce)
{
    TempDir d;
    std::vector<uint8_t> block = piece(5000, 2);
    host::ReplacingFile f;
    ASSERT_EQ(f.create(d / "out.bin", host::Privacy::Shared), host::dos_ok);
    ASSERT_EQ(f.write_staged(block.data(), block.size()), host::dos_ok);
    host::set_file_fault(1, host::FaultRepeat::Once);
    EXPECT_EQ(f.write_staged(block.data(), block.size()), host::dos_access_denied);
    host::set_file_fault(0, host::FaultRepeat::Once);
    EXPECT_EQ(f.close(), host::dos_ok);
    EXPECT_EQ(f.replace(), host::dos_ok);
    EXPECT_EQ(read_all(d / "out.bin").size(), block.size());
}
