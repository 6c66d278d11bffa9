#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/file_worker.h"

using vantu::host::FileWorker;

// Jobs handed over without waking the thread still run once their ticket is
// waited for, in the order they were handed over, and off the program's
// thread with every signal blocked there.
TEST(FileWorker, JobsRunInOrderOffThisThreadWithSignalsBlocked)
{
    FileWorker worker(1);
    std::vector<int> order;
    std::atomic<bool> on_other_thread{true};
    std::atomic<bool> signals_blocked{true};
    const auto self = std::this_thread::get_id();
    FileWorker::Ticket last = 0;
    for (int k = 0; k < 3; ++k) {
        last = worker.submit([&, k] {
            order.push_back(k);
            if (std::this_thread::get_id() == self)
                on_other_thread = false;
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            if (sigismember(&mask, SIGINT) != 1 || sigismember(&mask, SIGTERM) != 1)
                signals_blocked = false;
        }, false);
    }
    worker.wait(last);
    EXPECT_TRUE(worker.done(last));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(on_other_thread);
    EXPECT_TRUE(signals_blocked);
}

// A child forked while the parent's thread is in the middle of a job has no
// thread of the parent's: its own jobs start a thread of its own, and neither
// it nor the parent hangs on the other's lock or waiters.
TEST(FileWorker, AForkedChildRunsItsOwnJobs)
{
    FileWorker worker(1);
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    FileWorker::Ticket busy = worker.submit([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pid_t pid = fork();
    if (pid == 0) {
        alarm(10); // a hang ends the child by SIGALRM, and the test fails
        int ran = 0;
        FileWorker::Ticket t = worker.submit([&] { ran = 1; });
        worker.wait(t);
        _exit(ran == 1 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child status " << st;
    release = true;
    worker.wait(busy);
    EXPECT_TRUE(worker.done(busy));
}

// With several threads a later job may end before an earlier one: waiting for
// it returns as soon as it has run, also while the earlier one still runs.
TEST(FileWorker, AJobThatEndsFirstIsNotHeldBackByAnEarlierOne)
{
    FileWorker worker(2);
    std::atomic<bool> release{false};
    std::atomic<bool> quick_ran{false};
    FileWorker::Ticket slow = worker.submit([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    FileWorker::Ticket quick = worker.submit([&] { quick_ran = true; });
    // The slow job only ends when released: a wait held back by it would end
    // the test by SIGALRM.
    alarm(10);
    worker.wait(quick);
    alarm(0);
    EXPECT_TRUE(quick_ran);
    EXPECT_TRUE(worker.done(quick));
    EXPECT_FALSE(worker.done(slow));
    release = true;
    worker.wait(slow);
    EXPECT_TRUE(worker.done(slow));
}
