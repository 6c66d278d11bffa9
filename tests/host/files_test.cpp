/*
 * Runs the host file calls against a real file system and compares two things: the code each call
 * returns and what is then found on disk through the standard library or POSIX. The tests that
 * touch the disk work in a TempDir of their own, made anew for each table row where the state must
 * not carry over. A handle starts as no_file, is filled by a successful create or open, and is
 * closed by the test. Fault injection is the state that outlasts a call, so the test that sets it
 * also switches it off.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "host/files.h"
#include "host/temporary_files.h"

using namespace vantu;
using vantu::testing::TempDir;

namespace {
void write_file(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the caller goes on. An existing file is truncated first.
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

// Both ways of making a new file: exclusive, with the mode asked for, and
// never through a link (a dangling link counts as existing).
TEST(Files, CreateNewIsExclusiveAlsoAgainstLinks)
{
    // Both functions are brought to one signature, so the same checks run on each.
    struct Way {
        const char* what;
        std::function<int(const std::string&, host::Privacy)> make;
    } ways[] = {
        {"created open",
         [](const std::string& p, host::Privacy privacy) {
             host::FileHandle h = host::no_file;
             int r = host::file_create_new(p, h, privacy);
             // Only a successful create leaves a handle to close; the caller sees nothing but the
             // code.
             if (r == host::dos_ok)
                 host::file_close(h);
             return r;
         }},
        {"made closed", [](const std::string& p, host::Privacy privacy) { return host::file_make_new(p, privacy); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        TempDir d;
        ASSERT_EQ(way.make(d / "a", host::Privacy::Private), host::dos_ok);
        struct stat st {};
        ASSERT_EQ(stat((d / "a").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        // Asking for another privacy makes no difference: the name is taken, and that decides.
        EXPECT_EQ(way.make(d / "a", host::Privacy::Shared), host::dos_file_exists);
        ASSERT_EQ(symlink((d / "target").c_str(), (d / "link").c_str()), 0);
        EXPECT_EQ(way.make(d / "link", host::Privacy::Shared), host::dos_file_exists);
        // The target was never made, so its existence here would mean that a create had gone
        // through the link.
        EXPECT_FALSE(std::filesystem::exists(d / "target"));
        EXPECT_EQ(way.make(d / "missing/a", host::Privacy::Shared), host::dos_path_not_found);
    }
}

// Pieces written in one go, also more of them than one system call takes.
TEST(Files, PiecesAreWrittenOneAfterTheOther)
{
    TempDir d;
    std::string expected;
    std::vector<std::string> bytes;
    // Lengths run 1, 1001, ... 10001 and letters 'a' to 'k', 55011 bytes in all, so a piece lost,
    // repeated or out of place changes the result.
    for (int k = 0; k < 11; ++k)
        bytes.push_back(std::string(static_cast<std::size_t>(k * 1000 + 1), static_cast<char>('a' + k)));
    // Pieces point into the strings, so they are gathered only once the vector has stopped
    // growing: growth may move the strings, and a short one can keep its text inside the object.
    std::vector<host::FilePiece> pieces;
    for (const auto& b : bytes) {
        pieces.push_back(host::FilePiece{b.data(), b.size()});
        expected += b;
    }
    host::FileHandle h = host::no_file;
    ASSERT_EQ(host::file_create_new(d / "p", h), host::dos_ok);
    std::size_t done = 0;
    EXPECT_EQ(host::file_write_pieces_unfaulted(h, pieces.data(), pieces.size(), done), host::dos_ok);
    EXPECT_EQ(done, expected.size());
    host::file_close(h);
    std::ifstream in(d / "p", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
}

TEST(Files, NoLinksRefusesASymbolicLink)
{
    TempDir d;
    write_file(d / "real", "x");
    ASSERT_EQ(symlink((d / "real").c_str(), (d / "link").c_str()), 0);
    host::FileHandle h = host::no_file;
    EXPECT_NE(host::file_open(d / "link", host::Access::Read, h, host::Follow::NoLinks), host::dos_ok);
    EXPECT_NE(host::file_open(d / "link", host::Access::Write, h, host::Follow::NoLinks), host::dos_ok);
    // The refused open for writing did not reach the target either: its one byte is still there.
    EXPECT_EQ(std::filesystem::file_size(d / "real"), 1u);
    // The same link opens when links are allowed, so the refusals above come from NoLinks and not
    // from a broken link.
    ASSERT_EQ(host::file_open(d / "link", host::Access::Read, h, host::Follow::Links), host::dos_ok);
    host::file_close(h);
}

// ToRegular follows a link to a regular file but refuses a FIFO (without
// waiting for a writer), a directory and a device; a rewind reads again.
TEST(Files, ToRegularFollowsLinksToRegularFilesOnly)
{
    TempDir d;
    write_file(d / "real", "xy");
    ASSERT_EQ(symlink((d / "real").c_str(), (d / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    host::FileHandle h = host::no_file;
    for (const std::string& path : {d / "fifo", d.path(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_NE(host::file_open(path, host::Access::Read, h, host::Follow::ToRegular), host::dos_ok);
    }
    ASSERT_EQ(host::file_open(d / "link", host::Access::Read, h, host::Follow::ToRegular), host::dos_ok);
    char buf[4] = {};
    std::size_t done = 0;
    // Asking for 4 bytes of a 2-byte file is no error: the code is dos_ok and the count tells how
    // much came.
    ASSERT_EQ(host::file_read(h, buf, 4, done), host::dos_ok);
    EXPECT_EQ(done, 2u);
    ASSERT_EQ(host::file_rewind(h), host::dos_ok);
    ASSERT_EQ(host::file_read(h, buf, 1, done), host::dos_ok);
    EXPECT_EQ(buf[0], 'x');
    host::file_close(h);
}

TEST(Files, FreeSpaceSaturatesAndFindsTheNearestExistingAncestor)
{
    TempDir d;
    uint32_t free_bytes = 0;
    uint16_t cluster = 0;
    // None of the three last path components exists; the answer has to come from the directory
    // above them.
    ASSERT_TRUE(host::disk_space(d / "not/yet/there", free_bytes, cluster));
    struct statvfs sv {};
    ASSERT_EQ(statvfs(d.path().c_str(), &sv), 0);
    unsigned long long real = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
    // The amount is held in 32 bits: with 5 GiB free it reads 0xFFFFFFFF. Below that limit no
    // exact value is compared, since other programs may change the free space between the two
    // calls.
    if (real > 0xFFFFFFFFull) {
        EXPECT_EQ(free_bytes, 0xFFFFFFFFu);
    }
    EXPECT_GE(cluster, 512);
    EXPECT_LE(cluster, 32768);
    EXPECT_TRUE(host::same_drive(d.path(), d / "x/y"));
}

TEST(Files, SaturatingSum)
{
    struct Case {
        // The second row reaches the maximum exactly, without overflow; one more, in the third,
        // would wrap to 0 in plain 32-bit addition.
        uint32_t a, b, sum;
    } cases[] = {{1, 2, 3}, {0xFFFFFFF0u, 0x0F, 0xFFFFFFFFu}, {0xFFFFFFF0u, 0x10, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (auto& c : cases)
        EXPECT_EQ(host::saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST(Files, NthOperationFailsOnceOrFromThenOn)
{
    TempDir d;
    host::FileHandle h = host::no_file;
    // Operations count from this call: the create is the first and passes, the write is the second
    // and fails, and the repeated write is the third and passes again.
    host::set_file_fault(2, host::FaultRepeat::Once);
    EXPECT_EQ(host::file_create_new(d / "a", h), host::dos_ok);
    std::size_t done = 0;
    EXPECT_EQ(host::file_write(h, "abc", 3, done), host::dos_access_denied);
    EXPECT_EQ(host::file_write(h, "abc", 3, done), host::dos_ok);
    EXPECT_EQ(done, 3u);
    host::file_close(h);
    host::set_file_fault(1, host::FaultRepeat::FromThenOn);
    EXPECT_NE(host::file_create_new(d / "b", h), host::dos_ok);
    EXPECT_NE(host::file_delete(d / "a"), host::dos_ok);
    // Zero switches the fault off; left on, it would go on failing file operations after this
    // point. The delete that now succeeds also shows that the failed one left the file in place.
    host::set_file_fault(0, host::FaultRepeat::Once);
    EXPECT_EQ(host::file_delete(d / "a"), host::dos_ok);
}

// A temporary file is made beside its path, exclusively and with the mode asked
// for; putting it in place replaces only a regular file: a link, a FIFO or a
// directory at the name stays, and so does the link's target.
TEST(Files, TemporaryFileReplacesOnlyARegularFile)
{
    enum class At { Nothing, File, Link, Fifo, Directory };
    struct Case {
        const char* what;
        At at;
        int result;
    } cases[] = {{"nothing", At::Nothing, host::dos_ok},          {"a file", At::File, host::dos_ok},
                 {"a link", At::Link, host::dos_access_denied},   {"a FIFO", At::Fifo, host::dos_access_denied},
                 {"a directory", At::Directory, host::dos_access_denied}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const std::string path = d / "f";
        // Only the link case points at this file, but its contents are checked in every case.
        write_file(d / "victim", "theirs");
        if (c.at == At::File)
            write_file(path, "old");
        if (c.at == At::Link)
            ASSERT_EQ(symlink((d / "victim").c_str(), path.c_str()), 0);
        if (c.at == At::Fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        if (c.at == At::Directory)
            ASSERT_TRUE(std::filesystem::create_directory(path));

        std::string temp;
        host::FileHandle h = host::no_file;
        ASSERT_EQ(host::file_create_temporary(path, host::Privacy::Private, temp, h), host::dos_ok);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the temporary file lies in the directory of its final path.
        EXPECT_EQ(temp.rfind(d.path() + "/.vantu-", 0), 0u) << temp;
        struct stat st {};
        ASSERT_EQ(fstat(h, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::size_t done = 0;
        EXPECT_EQ(host::file_write(h, "new", 3, done), host::dos_ok);
        host::file_close(h);

        EXPECT_EQ(host::file_replace(temp, path), c.result);
        // A successful replace uses up the temporary name; after a refusal the file is still
        // there, left to the caller.
        EXPECT_EQ(std::filesystem::exists(temp), c.result != host::dos_ok);
        if (c.result == host::dos_ok) {
            std::ifstream in(path);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
        }
        std::ifstream victim(d / "victim");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "theirs");
        // The link itself is looked at, not its target, so a regular file put in its place would
        // be noticed.
        if (c.at == At::Link)
            EXPECT_TRUE(std::filesystem::is_symlink(path));
    }
}
