// Temporary directories on the host: the state directory and whose it is, the
// check of a directory, and the lock of a run with the removal of what a dead
// run left. Locks are taken in child processes, since a lock lasts as long as
// its process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "common/run_program.h"
#include "host/exit.h"
#include "host/temp_dir.h"

using namespace vantu;
using vantu::testing::TempDir;

namespace {

bool exists_at(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class EnvSetting {
public:
    EnvSetting(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvSetting()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

private:
    const char* m_name;               // the variable
    std::optional<std::string> m_old; // its value before
};

// Runs fn in a child process and gives its result (0..255); the child ends
// through host::exit_program, so the exit cleanups run as in the program.
int in_child(const std::function<int()>& fn)
{
    pid_t pid = fork();
    if (pid == 0)
        host::exit_program(fn());
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int as_status(host::LockResult r) { return static_cast<int>(r); }

std::string passwd_home()
{
    const struct passwd* pw = getpwuid(geteuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

} // namespace

// With HOME unset (or empty) the home comes from the password database, never /tmp.
TEST(TempDir, StateHomeComesFromXdgHomeOrThePasswordDatabase)
{
    ASSERT_FALSE(passwd_home().empty());
    struct Case {
        std::optional<std::string> xdg;  // XDG_STATE_HOME
        std::optional<std::string> home; // HOME
        std::string expected;            // state_home()
    } cases[] = {
        {"/x/state/", "/h", "/x/state"},
        {"relative", "/h", "/h/.local/state"},
        {std::nullopt, "/h/", "/h/.local/state"},
        {std::nullopt, std::nullopt, passwd_home() + "/.local/state"},
        {"", "", passwd_home() + "/.local/state"},
    };
    for (const Case& c : cases) {
        EnvSetting xdg("XDG_STATE_HOME", c.xdg);
        EnvSetting home("HOME", c.home);
        EXPECT_EQ(host::state_home(), c.expected) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

// The state directory is made private; one planted with other permissions, as
// a link, or by another user is not used.
TEST(TempDir, StateDirectoryIsUsedOnlyWhenItIsTheUsersOwn)
{
    enum class Plant { Nothing, Private, OpenToAll, GroupWritable, LinkToPrivate, OtherOwner };
    struct Case {
        Plant plant;
        bool usable;
    } cases[] = {
        {Plant::Nothing, true},        {Plant::Private, true},       {Plant::OpenToAll, false},
        {Plant::GroupWritable, false}, {Plant::LinkToPrivate, false}, {Plant::OtherOwner, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.plant));
        if (c.plant == Plant::OtherOwner && geteuid() != 0)
            continue; // only root can plant another user's directory
        TempDir d;
        const std::string dir = d / "state/vantu";
        std::filesystem::create_directory(d / "state");
        switch (c.plant) {
        case Plant::Nothing: break;
        case Plant::Private:
        case Plant::OpenToAll:
        case Plant::GroupWritable:
        case Plant::OtherOwner:
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            chmod(dir.c_str(), c.plant == Plant::OpenToAll ? 0777 : c.plant == Plant::GroupWritable ? 0770 : 0700);
            if (c.plant == Plant::OtherOwner)
                ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
            break;
        case Plant::LinkToPrivate:
            ASSERT_EQ(mkdir((d / "elsewhere").c_str(), 0700), 0);
            ASSERT_EQ(symlink((d / "elsewhere").c_str(), dir.c_str()), 0);
            break;
        }
        EnvSetting xdg("XDG_STATE_HOME", d / "state");
        host::StateDirectory state = host::state_directory();
        EXPECT_EQ(state.path, dir + "/");
        EXPECT_EQ(state.usable, c.usable);
        if (c.plant == Plant::Nothing) {
            struct stat st {};
            ASSERT_EQ(stat(dir.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

TEST(TempDir, DirectoryUsable)
{
    TempDir d;
    std::ofstream(d / "file") << "x";
    ASSERT_EQ(symlink(d.path().c_str(), (d / "link").c_str()), 0);
    EXPECT_TRUE(host::directory_usable(d.path()));
    EXPECT_TRUE(host::directory_usable(d / "link/"));
    EXPECT_FALSE(host::directory_usable(d / "missing/"));
    EXPECT_FALSE(host::directory_usable(d / "file"));
    EXPECT_FALSE(host::directory_usable(d / "file/"));
}

// One run per directory, whatever the name it is given by; a lock another
// process holds is refused at once; the lock file goes when the run ends.
TEST(TempDir, LockIsTheRunsUntilItEnds)
{
    TempDir d;
    const std::string lock = d / host::lock_file_name;
    EXPECT_EQ(in_child([&] {
                  host::LockResult first = host::lock_directory(d.path());
                  if (first != host::LockResult::Taken)
                      return 10 + as_status(first);
                  struct stat st {};
                  if (lstat(lock.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0777) != 0600)
                      return 20;
                  // The same directory by other names is the run's already.
                  for (const std::string& other : {d.path() + "/", d.path() + "/./", d.path() + "//"}) {
                      if (host::lock_directory(other) != host::LockResult::AlreadyOurs)
                          return 30;
                  }
                  // Another process is refused at once.
                  int other = in_child([&] { return as_status(host::lock_directory(d.path())); });
                  return other == as_status(host::LockResult::Busy) ? 0 : 40 + other;
              }),
              0);
    EXPECT_FALSE(exists_at(lock)) << "the lock file stayed";

    // A lock file that a killed run left (no process holds it) is taken.
    std::ofstream(lock) << "";
    chmod(lock.c_str(), 0600);
    EXPECT_EQ(in_child([&] { return as_status(host::lock_directory(d.path())); }), as_status(host::LockResult::Taken));
    EXPECT_FALSE(exists_at(lock));

    // Held by another process: refused, and that process's lock file stays.
    int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(in_child([&] { return as_status(host::lock_directory(d.path())); }), as_status(host::LockResult::Busy));
    EXPECT_TRUE(exists_at(lock));
    close(fd);
}

// What stands at the lock file's name and is no regular file of the user's is
// never opened through, waited on or removed.
TEST(TempDir, LockFileMustBeARegularFileOfTheUsers)
{
    enum class Plant { LinkToFile, DanglingLink, Fifo, Directory, OtherOwner };
    for (Plant plant : {Plant::LinkToFile, Plant::DanglingLink, Plant::Fifo, Plant::Directory, Plant::OtherOwner}) {
        SCOPED_TRACE(static_cast<int>(plant));
        if (plant == Plant::OtherOwner && geteuid() != 0)
            continue;
        TempDir d;
        const std::string lock = d / host::lock_file_name;
        const std::string victim = d / "victim";
        switch (plant) {
        case Plant::LinkToFile:
            std::ofstream(victim) << "someone else's";
            ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0);
            break;
        case Plant::DanglingLink: ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0); break;
        case Plant::Fifo: ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); break;
        case Plant::Directory: ASSERT_EQ(mkdir(lock.c_str(), 0700), 0); break;
        case Plant::OtherOwner:
            std::ofstream(lock) << "";
            ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
            break;
        }
        EXPECT_EQ(in_child([&] { return as_status(host::lock_directory(d.path())); }),
                  as_status(plant == Plant::OtherOwner ? host::LockResult::OtherUsers : host::LockResult::Unusable));
        EXPECT_TRUE(exists_at(lock));
        if (plant == Plant::LinkToFile) {
            std::ifstream in(victim);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "someone else's");
        }
        if (plant == Plant::DanglingLink)
            EXPECT_FALSE(exists_at(victim)) << "created through the link";
    }
}

// Only regular files of the user's with the names asked for are removed, and
// only in a directory the run holds.
TEST(TempDir, LeftoversAreRemovedOnlyAsRegularFilesInALockedDirectory)
{
    TempDir d;
    const auto leftover = [](std::string_view name) { return name.starts_with("old"); };
    std::ofstream(d / "old1") << "1";
    std::ofstream(d / "old2") << "2";
    std::ofstream(d / "keep") << "k";
    std::ofstream(d / "target") << "t";
    ASSERT_EQ(symlink((d / "target").c_str(), (d / "old-link").c_str()), 0);
    ASSERT_EQ(mkdir((d / "old-dir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((d / "old-fifo").c_str(), 0600), 0);
    if (geteuid() == 0) {
        std::ofstream(d / "old-other") << "o";
        ASSERT_EQ(chown((d / "old-other").c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(in_child([&] { return static_cast<int>(host::remove_leftovers(d.path(), leftover)); }), 0)
        << "removed without the lock";
    EXPECT_TRUE(exists_at(d / "old1"));

    EXPECT_EQ(in_child([&] {
                  if (host::lock_directory(d.path()) != host::LockResult::Taken)
                      return 99;
                  return static_cast<int>(host::remove_leftovers(d.path() + "/", leftover));
              }),
              2);
    EXPECT_FALSE(exists_at(d / "old1"));
    EXPECT_FALSE(exists_at(d / "old2"));
    for (const char* stays : {"keep", "target", "old-link", "old-dir", "old-fifo"})
        EXPECT_TRUE(exists_at(d / stays)) << stays;
    if (geteuid() == 0)
        EXPECT_TRUE(exists_at(d / "old-other"));
}
