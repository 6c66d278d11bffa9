// A run started with some of its standard descriptors closed ("vantu ... 2>&-"):
// no file or directory the program opens may take one of those numbers, or the
// console text would be written into it. Watched from outside: while the run
// goes on, each closed descriptor is looked up in /proc again and again, and
// must never name anything of the run's directory (its temporary directory,
// settings, banks, output); the picture is the one a run with every descriptor
// writes. (Before main() the dynamic loader may use such a number for a moment
// to read a library; that is not the run's.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "common/headless_scan.h"

using namespace vantu::testing;

namespace {

// What the descriptor of the process names now, or "" when it is closed.
std::string descriptor_target(pid_t pid, int fd)
{
    char target[PATH_MAX + 1];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, PATH_MAX);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

struct WatchedRun {
    int status = -1;                          // exit status
    std::vector<std::set<std::string>> seen;  // per closed descriptor, what it named
};

// Runs the program with the descriptors `closed` closed and the others on
// /dev/null, looking up the closed ones until it ends.
WatchedRun run_with_closed(const ProgramRun& run, const std::vector<int>& closed)
{
    WatchedRun w;
    w.seen.resize(closed.size());
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(null_fd, fd);
        if (null_fd > 2)
            close(null_fd);
        for (int fd : closed)
            close(fd);
        exec_program_in_child(run.args, run.env, run.cwd);
    }
    for (;;) {
        for (std::size_t i = 0; i < closed.size(); ++i) {
            std::string target = descriptor_target(pid, closed[i]);
            if (!target.empty())
                w.seen[i].insert(target);
        }
        int st = 0;
        pid_t done = waitpid(pid, &st, WNOHANG);
        if (done == pid) {
            w.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return w;
        }
        if (done < 0)
            return w;
    }
}

} // namespace

TEST(Descriptors, ClosedStandardDescriptorsNeverNameAFileOfTheRun)
{
    std::string reference;
    {
        ScanRunDir d;
        d.save_whole_bed_settings();
        ProgramResult r = run_program(d.run({"-sb", "-ps-", d.output_word()}, "RET"));
        ASSERT_EQ(r.status, 0);
        reference = d.outputs()["scan.BMP"];
    }
    const std::vector<std::vector<int>> cases = {{2}, {1}, {0}, {0, 1, 2}};
    for (const auto& closed : cases) {
        std::string names;
        for (int fd : closed)
            names += std::to_string(fd) + " ";
        SCOPED_TRACE("closed: " + names);
        ScanRunDir d;
        d.save_whole_bed_settings();
        WatchedRun w = run_with_closed(d.run({"-sb", "-ps-", d.output_word()}, "RET"), closed);
        EXPECT_EQ(w.status, 0);
        for (std::size_t i = 0; i < closed.size(); ++i) {
            for (const std::string& target : w.seen[i])
                EXPECT_NE(target.rfind(d.path(), 0), 0u) << "descriptor " << closed[i] << " was " << target;
        }
        auto outputs = d.outputs();
        EXPECT_EQ(outputs.size(), 1u) << ScanRunDir::describe(outputs);
        EXPECT_TRUE(outputs["scan.BMP"] == reference) << "the picture differs from a run with every descriptor";
    }
}
