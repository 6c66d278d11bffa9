/*
 * Checks against the real file system that probing a name reports DOS-style codes, and that the
 * free-space query numbers drives by file system.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/run_program.h"
#include "host/files.h"
#include "src/banks/storage_plan.h"

using namespace vantu;
using vantu::testing::TempDir;

TEST(DriveSpace, ProbeGivesTheDosCodes)
{
    TempDir d;
    EXPECT_EQ(file_probe(d / "new"), 0);
    EXPECT_FALSE(std::filesystem::exists(d / "new")); // removed again at once
    std::ofstream(d / "old") << "x";
    EXPECT_EQ(file_probe(d / "old"), host::dos_file_exists);
    EXPECT_EQ(file_probe(d / "missing/new"), host::dos_path_not_found);
    // `old` is a regular file here, so a non-directory parent must give the same code as a missing
    // one.
    EXPECT_EQ(file_probe(d / "old/new"), host::dos_path_not_found);
}

TEST(DriveSpace, DriveNumbersTellFileSystemsApart)
{
    TempDir d;
    uint32_t f1 = 0, f2 = 0;
    uint16_t c1 = 0, c2 = 0;
    uint8_t a = drive_free_space(d / "x", &f1, &c1);
    // Neither `y` nor `y/z` exists; the number must still match that of `x`.
    uint8_t b = drive_free_space(d / "y/z", &f2, &c2);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, NO_DRIVE);
    if (!host::same_drive(d.path(), "/proc")) {
        EXPECT_NE(drive_free_space("/proc/x", &f2, &c2), a);
    }
    EXPECT_EQ(drive_free_space("relative/x", &f2, &c2), NO_DRIVE);
}

