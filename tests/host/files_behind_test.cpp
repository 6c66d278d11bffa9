// File operations behind the program's back: their outcomes step by step, and
// the callers' rule of one job on a path at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "host/files.h"
#include "host/files_behind.h"

namespace vantu {
namespace {

using testing::TempDir;

// A bank's way through the lanes: written behind and deleted behind, each
// outcome as the plain operations give it; a write to a file that is gone, and
// its delete, say so in the open's code.
TEST(FilesBehind, WriteAndDeleteGiveThePlainOutcomes)
{
    TempDir d;
    const std::string path = d.path() + "/bank";
    ASSERT_EQ(host::file_make_new(path), host::dos_ok);
    const std::vector<uint8_t> bytes(5000, 0xA5);
    host::FileTicket write = host::file_open_write_behind(path, bytes.data(), bytes.size());
    const host::FileOutcome written = host::file_behind_take(write);
    EXPECT_FALSE(write.pending());
    EXPECT_EQ(written.open, host::dos_ok);
    EXPECT_EQ(written.transfer, host::dos_ok);
    EXPECT_EQ(written.done, bytes.size());
    EXPECT_EQ(written.close, host::dos_ok);

    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(bytes.begin(), bytes.end()));

    host::FileTicket gone = host::file_delete_behind(path);
    EXPECT_EQ(host::file_behind_take(gone).open, host::dos_ok);
    gone = host::file_delete_behind(path);
    EXPECT_EQ(host::file_behind_take(gone).open, host::dos_file_not_found);
    write = host::file_open_write_behind(path, bytes.data(), bytes.size());
    EXPECT_EQ(host::file_behind_take(write).open, host::dos_file_not_found);
    // An empty ticket is done and gives dos_ok.
    EXPECT_TRUE(host::file_behind_done(write));
    EXPECT_EQ(host::file_behind_take(write).open, host::dos_ok);
}

// A second job on a path whose first is still on its way (not yet taken) is
// the caller's fault: builds with assertions stop there.
TEST(FilesBehindDeathTest, TwoJobsOnOnePathAtOnceStopABuildWithAssertions)
{
#ifdef NDEBUG
    GTEST_SKIP() << "this build has no assertions";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir d;
    const std::string path = d.path() + "/bank";
    ASSERT_EQ(host::file_make_new(path), host::dos_ok);
    const char byte = 'x';
    EXPECT_DEATH(
        {
            host::FileTicket first = host::file_open_write_behind(path, &byte, 1);
            host::FileTicket second = host::file_delete_behind(path);
        },
        "two file jobs on one path");
    // Taken first, the next job on the path is fine.
    host::FileTicket first = host::file_open_write_behind(path, &byte, 1);
    EXPECT_EQ(host::file_behind_take(first).open, host::dos_ok);
    host::FileTicket second = host::file_delete_behind(path);
    EXPECT_EQ(host::file_behind_take(second).open, host::dos_ok);
#endif
}

} // namespace
} // namespace vantu
