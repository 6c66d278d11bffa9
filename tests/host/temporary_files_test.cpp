// Temporary files of files that must appear whole: none visible while they
// are written where the file system allows it, locked while they have a name,
// and those of dead runs removed by the next file written in their directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/run_program.h"
#include "host/replacing_file.h"
#include "host/temporary_files.h"

using namespace vantu;
using vantu::testing::TempDir;

namespace {

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// True when another open file of the path could take its lock now.
bool lock_is_free(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// True when the file system of the directory makes unnamed files (O_TMPFILE).
bool makes_unnamed_files(const std::string& dir)
{
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

// What a dead run left is removed; a temporary file whose lock is held (a run
// still writing it), another name, a link, a directory and another user's file
// all stay.
TEST(TemporaryFiles, ThoseOfDeadRunsAreRemovedByTheNextFileWrittenThere)
{
    TempDir d;
    const std::string dead = ".vantu-dead0001.tmp", live = ".vantu-live0001.tmp", link = ".vantu-link0001.tmp",
                      dir = ".vantu-dirx0001.tmp", other = ".vantu-othr0001.tmp", theirs = ".vantu-thrs0001.tmp";
    for (const std::string& name : {dead, live, other, theirs})
        std::ofstream(d / name) << "half a picture";
    ASSERT_EQ(symlink((d / dead).c_str(), (d / link).c_str()), 0);
    std::filesystem::create_directory(d / dir);
    std::filesystem::rename(d / other, d / ".vantu-other.tmp"); // not a temporary name
    const bool as_root = geteuid() == 0;
    if (as_root)
        ASSERT_EQ(chown((d / theirs).c_str(), 65534, 65534), 0);
    int live_fd = open((d / live).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(live_fd, LOCK_EX | LOCK_NB), 0);

    host::ReplacingFile f;
    ASSERT_EQ(f.create(d / "picture", host::Privacy::Shared), host::dos_ok);
    ASSERT_EQ(f.write("new", 3), host::dos_ok);
    ASSERT_EQ(f.replace(), host::dos_ok);
    close(live_fd);

    std::set<std::string> expected = {live, link, dir, ".vantu-other.tmp", "picture"};
    if (as_root)
        expected.insert(theirs); // someone else's: never removed
    EXPECT_EQ(names_in(d.path()), expected);
    if (!as_root)
        std::cout << "[ SKIPPED  ] another user's temporary file: only a test run as root can make one\n";
}

// While it is written the file has no name where the file system allows it
// (else a locked temporary one); once whole it has a temporary name whose
// lock stays held until it is in place.
TEST(TemporaryFiles, AFileBeingWrittenIsUnnamedOrLocked)
{
    for (host::Naming naming : {host::Naming::Named, host::Naming::UnnamedWherePossible}) {
        SCOPED_TRACE(naming == host::Naming::Named ? "named" : "unnamed where possible");
        TempDir d;
        std::string temp;
        host::FileHandle h = host::no_file;
        ASSERT_EQ(host::file_create_temporary(d / "picture", host::Privacy::Private, temp, h, naming), host::dos_ok);
        if (naming == host::Naming::Named) {
            EXPECT_TRUE(host::is_temporary_name(std::filesystem::path(temp).filename().string())) << temp;
            EXPECT_FALSE(lock_is_free(temp));
        } else if (makes_unnamed_files(d.path())) {
            EXPECT_EQ(temp, "");
            EXPECT_TRUE(names_in(d.path()).empty());
        } else {
            EXPECT_FALSE(lock_is_free(temp)) << "a file system without unnamed files: a locked temporary name";
        }
        host::file_close(h);
    }

    TempDir d;
    host::ReplacingFile f;
    ASSERT_EQ(f.create(d / "picture", host::Privacy::Shared), host::dos_ok);
    ASSERT_EQ(f.write("whole", 5), host::dos_ok);
    if (makes_unnamed_files(d.path()))
        EXPECT_TRUE(names_in(d.path()).empty()) << "visible before it was whole";
    ASSERT_EQ(f.close(), host::dos_ok);
    const std::set<std::string> named = names_in(d.path());
    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(host::is_temporary_name(*named.begin()));
    EXPECT_FALSE(lock_is_free(d / *named.begin())) << "a later run would take it for a dead run's";
    ASSERT_EQ(f.replace(), host::dos_ok);
    EXPECT_EQ(names_in(d.path()), std::set<std::string>{"picture"});
    EXPECT_TRUE(lock_is_free(d / "picture"));
}
