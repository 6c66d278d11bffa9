// The preview picture file: the four planes in order, a bit-for-bit round trip,
// short and missing files, links, and every file operation failing in turn.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/fake_pc98.h"
#include "common/run_program.h"
#include "host/files.h"
#include "src/driver/preview_file.h"

namespace vantu {
namespace {

using test::FakePc98;
using test::FakeSeamScope;

constexpr std::size_t plane = machine::plane_bytes;

std::vector<uint8_t> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every plane different, every byte of a plane different from its neighbours.
void fill_planes(FakePc98& fake, unsigned seed)
{
    for (unsigned k = 0; k < machine::plane_count; ++k)
        for (std::size_t i = 0; i < plane; ++i)
            fake.planes[k][i] = static_cast<uint8_t>(i * 31 + k * 97 + seed + (i >> 8));
}

// A directory for the files and the fake's planes as the picture.
class PreviewFile : public ::testing::Test {
protected:
    testing::TempDir dir;                     // removed after the test
    const std::string path = dir / PREVIEW_FILE_NAME;
    FakePc98 fake;                            // the planes
    FakeSeamScope scope{fake};                // installed as the machine
};

TEST_F(PreviewFile, SaveWritesThePlanesInOrderAndLoadRestoresThem)
{
    fill_planes(fake, 5);
    const auto saved = fake.planes;

    ASSERT_EQ(preview_save(path), 0);
    std::vector<uint8_t> bytes = read_all(path);
    ASSERT_EQ(bytes.size(), 128000u);
    for (unsigned k = 0; k < machine::plane_count; ++k)
        EXPECT_TRUE(std::equal(saved[k].begin(), saved[k].end(), bytes.begin() + static_cast<long>(k * plane)))
            << "plane " << k << " at offset " << k * plane;

    fill_planes(fake, 77);
    ASSERT_EQ(preview_load(path), 0);
    EXPECT_EQ(fake.planes, saved);

    // Saving again replaces the file, it does not grow it.
    ASSERT_EQ(preview_save(path), 0);
    EXPECT_EQ(read_all(path).size(), 128000u);
}

TEST_F(PreviewFile, ShortLongAndMissingFiles)
{

    // A short file: as far as it goes; the rest of the planes keep what they held.
    std::vector<uint8_t> bytes(plane + 8000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    write_all((dir / "short"), bytes);
    for (auto& p : fake.planes)
        p.fill(0xAA);
    EXPECT_EQ(preview_load((dir / "short")), 0);
    EXPECT_TRUE(std::equal(fake.planes[0].begin(), fake.planes[0].end(), bytes.begin()));
    EXPECT_TRUE(std::equal(fake.planes[1].begin(), fake.planes[1].begin() + 8000, bytes.begin() + plane));
    EXPECT_TRUE(std::all_of(fake.planes[1].begin() + 8000, fake.planes[1].end(), [](uint8_t b) { return b == 0xAA; }));
    EXPECT_TRUE(std::all_of(fake.planes[2].begin(), fake.planes[2].end(), [](uint8_t b) { return b == 0xAA; }));
    EXPECT_TRUE(std::all_of(fake.planes[3].begin(), fake.planes[3].end(), [](uint8_t b) { return b == 0xAA; }));

    // An empty file opens: nothing changes, and it counts as loaded.
    write_all((dir / "empty"), {});
    EXPECT_EQ(preview_load((dir / "empty")), 0);
    EXPECT_EQ(fake.planes[3][0], 0xAA);

    // A longer file: the first 128000 bytes.
    std::vector<uint8_t> longer(128000 + 100, 0x11);
    longer[128000 - 1] = 0x22;
    write_all((dir / "long"), longer);
    EXPECT_EQ(preview_load((dir / "long")), 0);
    EXPECT_EQ(fake.planes[3][plane - 1], 0x22);

    // Missing: -1 and the planes untouched.
    fill_planes(fake, 1);
    const auto before = fake.planes;
    EXPECT_EQ(preview_load((dir / "missing")), -1);
    EXPECT_EQ(fake.planes, before);
    // A directory where the file should be is no picture either.
    std::filesystem::create_directory((dir / "adir"));
    EXPECT_EQ(preview_load((dir / "adir")), -1);
    EXPECT_EQ(fake.planes, before);
}

TEST_F(PreviewFile, NeverThroughASymbolicLink)
{
    const std::string target = dir / "target";
    write_all(target, std::vector<uint8_t>(128000, 0x5A));
    const std::string& link = path;
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    fill_planes(fake, 9);
    const auto before = fake.planes;
    EXPECT_EQ(preview_load(link), -1);
    EXPECT_EQ(fake.planes, before);
    EXPECT_EQ(preview_save(link), -1);
    EXPECT_EQ(read_all(target), std::vector<uint8_t>(128000, 0x5A));
}

TEST_F(PreviewFile, SaveWithEachFileOperationFailing)
{
    // Operations: create, four writes, close, the rename into place (then a
    // delete after a failure). Each failing in turn gives -1 and leaves the
    // picture saved before as it was, with no other file beside it; once none
    // fails, the new picture is in place, private.
    const std::vector<uint8_t> old_picture(128000, 0x5A);
    fill_planes(fake, 3);
    for (unsigned long n = 1;; ++n) {
        write_all(path, old_picture);
        host::set_file_fault(n, host::FaultRepeat::Once);
        int16_t r = preview_save(path);
        host::set_file_fault(0, host::FaultRepeat::Once);
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, 1u) << "a temporary file stayed after operation " << n;
        if (n <= 7) {
            EXPECT_EQ(r, -1) << "operation " << n;
            EXPECT_TRUE(read_all(path) == old_picture) << "operation " << n;
        } else {
            EXPECT_EQ(r, 0);
            auto bytes = read_all(path);
            ASSERT_EQ(bytes.size(), 128000u);
            EXPECT_TRUE(std::equal(fake.planes[0].begin(), fake.planes[0].end(), bytes.begin()));
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "the picture of the user's document is not private";
            break;
        }
    }
}

TEST_F(PreviewFile, LoadWithAReadFailing)
{
    fill_planes(fake, 4);
    const auto saved = fake.planes;
    ASSERT_EQ(preview_save(path), 0);

    // The first read failing: nothing was loaded, so no picture.
    fill_planes(fake, 8);
    const auto before = fake.planes;
    host::set_file_fault(2, host::FaultRepeat::Once);
    EXPECT_EQ(preview_load(path), -1);
    host::set_file_fault(0, host::FaultRepeat::Once);
    EXPECT_EQ(fake.planes, before);

    // A later read failing ends the picture there, as a short file does.
    host::set_file_fault(3, host::FaultRepeat::Once);
    EXPECT_EQ(preview_load(path), 0);
    host::set_file_fault(0, host::FaultRepeat::Once);
    EXPECT_EQ(fake.planes[0], saved[0]);
    EXPECT_EQ(fake.planes[1], before[1]);
    EXPECT_EQ(fake.planes[2], before[2]);
    EXPECT_EQ(fake.planes[3], before[3]);
}

} // namespace
} // namespace vantu
