// The file layer's lanes: jobs run in order on the lane's own thread, a lane
// switched off runs them on the caller's, and a stop (the exit's) lets the job
// at work end, drops the others and leaves no thread before the cleanups run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/run_program.h"
#include "host/exit.h"
#include "host/file_lane.h"

using namespace vantu;

namespace {

// Sets VANTU_FILE_LANES_OFF for the life of the object (nullptr: unset), then
// puts back what the environment had.
class LanesOff {
public:
    explicit LanesOff(const char* value)
    {
        if (const char* before = std::getenv("VANTU_FILE_LANES_OFF"))
            m_before = before;
        if (value != nullptr)
            setenv("VANTU_FILE_LANES_OFF", value, 1);
        else
            unsetenv("VANTU_FILE_LANES_OFF");
    }
    ~LanesOff()
    {
        if (m_before)
            setenv("VANTU_FILE_LANES_OFF", m_before->c_str(), 1);
        else
            unsetenv("VANTU_FILE_LANES_OFF");
    }

private:
    std::optional<std::string> m_before;
};

// Every test's lanes have their thread, whatever the environment of the test run.
class FileLane : public ::testing::Test {
    LanesOff m_on{nullptr};
};

// Waits until the flag is set (a job has started on the lane's thread).
void wait_for(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(FileLane, JobsRunInTheirOrderOnTheLanesThread)
{
    std::vector<int> ran;
    std::vector<std::thread::id> where;
    host::FileLane lane("writes");
    host::FileLane::Ticket last = 0;
    for (int k = 0; k < 50; ++k) {
        last = lane.submit([&, k] {
            ran.push_back(k);
            where.push_back(std::this_thread::get_id());
        });
    }
    EXPECT_EQ(last, 50u);
    lane.wait(last);
    EXPECT_TRUE(lane.done(last));
    ASSERT_EQ(ran.size(), 50u);
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(ran[k], k);
        EXPECT_NE(where[k], std::this_thread::get_id());
        EXPECT_EQ(where[k], where[0]); // one thread
    }
}

// The list names lanes whole: "write" or "writes2" do not switch "writes" off.
TEST_F(FileLane, ALaneSwitchedOffRunsEachJobAtOnceOnTheCallersThread)
{
    struct Case {
        const char* list; // VANTU_FILE_LANES_OFF
        bool off;         // the "writes" lane is off
    };
    for (const Case c : {Case{"writes", true}, Case{"reads,writes", true}, Case{"writes,reads", true},
                         Case{"reads", false}, Case{"write", false}, Case{"writes2", false}, Case{"", false}}) {
        SCOPED_TRACE(c.list);
        LanesOff off(c.list);
        host::FileLane lane("writes");
        bool ran = false;
        std::thread::id where;
        const host::FileLane::Ticket t = lane.submit([&] {
            where = std::this_thread::get_id();
            ran = true;
        });
        if (c.off) {
            EXPECT_TRUE(ran); // before any wait
            EXPECT_TRUE(lane.done(t));
        }
        lane.wait(t);
        EXPECT_TRUE(ran);
        EXPECT_EQ(where == std::this_thread::get_id(), c.off);
    }
}

TEST_F(FileLane, StopEndsTheJobAtWorkAndDropsTheRest)
{
    host::FileLane lane("reads");
    std::atomic<bool> started{false}, release{false}, first_ended{false}, later_ran{false};
    lane.submit([&] {
        started = true;
        wait_for(release);
        first_ended = true;
    });
    const host::FileLane::Ticket dropped = lane.submit([&] { later_ran = true; });
    wait_for(started);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        release = true;
    });
    lane.stop(); // returns once the job at work has ended
    releaser.join();
    EXPECT_TRUE(first_ended);
    EXPECT_FALSE(later_ran);
    lane.wait(dropped); // never waits for a dropped job
    // After the stop a job runs at once, here.
    std::thread::id where;
    lane.submit([&] { where = std::this_thread::get_id(); });
    EXPECT_EQ(where, std::this_thread::get_id());
}

// exit_program() ends the lanes before the cleanups: the cleanup finds the job
// at work ended and the job behind it never run.
TEST_F(FileLane, TheExitStopsEveryLaneBeforeItsCleanups)
{
    vantu::testing::TempDir dir;
    const std::string log = dir.path() + "/log";
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        static std::atomic<bool> started{false};
        auto note = [fd](const char* line) { (void)!write(fd, line, std::char_traits<char>::length(line)); };
        host::add_cleanup(host::CleanupStage::Files, [note] { note("cleanup\n"); });
        auto* lane = new host::FileLane("writes"); // still alive at the exit
        lane->submit([note] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            note("job at work ended\n");
        });
        lane->submit([note] { note("job behind it\n"); });
        wait_for(started);
        host::exit_program(3);
    }
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(read_all(log), "job at work ended\ncleanup\n");
}
