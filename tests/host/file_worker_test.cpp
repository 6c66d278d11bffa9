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

// Jobs run in the order they were handed over, off the program's thread and
// with every signal blocked there; jobs handed over without waking the thread
// still run once a ticket is waited for.
TEST(FileWorker, JobsRunInOrderOffThisThreadWithSignalsBlocked)
{
    FileWorker worker = FileWorker::any_order(1);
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
        });
    }
    // Looked at without waiting, so that every job is the thread's to run.
    alarm(10);
    while (!worker.done(last))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    alarm(0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(on_other_thread);
    EXPECT_TRUE(signals_blocked);

    std::atomic<int> quiet{0};
    FileWorker::Ticket t = worker.submit([&] { quiet = 1; }, false);
    worker.wait(t);
    EXPECT_EQ(quiet, 1);
}

// A child forked while the parent's thread is in the middle of a job has no
// thread of the parent's: its own jobs start a thread of its own, and neither
// it nor the parent hangs on the other's lock or waiters.
TEST(FileWorker, AForkedChildRunsItsOwnJobs)
{
    FileWorker worker = FileWorker::any_order(1);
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
    FileWorker worker = FileWorker::any_order(2);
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

// A job that no thread has started runs on the thread that waits for it; in
// kept order only after the job at work before it has ended.
TEST(FileWorker, AWaitedJobThatNobodyStartedRunsOnTheWaitingThread)
{
    for (auto order : {FileWorker::Order::Any, FileWorker::Order::Kept}) {
        SCOPED_TRACE(order == FileWorker::Order::Any ? "any order" : "kept order");
        FileWorker worker = order == FileWorker::Order::Kept ? FileWorker::kept_order() : FileWorker::any_order(1);
        std::atomic<bool> started{false}, release{false}, first_ended{false};
        std::atomic<bool> second_after_first{false};
        std::thread::id second_ran_on;
        FileWorker::Ticket first = worker.submit([&] {
            started = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            first_ended = true;
        });
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FileWorker::Ticket second = worker.submit([&] {
            second_ran_on = std::this_thread::get_id();
            second_after_first = first_ended.load();
        });
        // In kept order the wait has to outlast the first job: released a little later.
        std::thread releaser([&] {
            if (order == FileWorker::Order::Kept) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                release = true;
            }
        });
        alarm(10);
        worker.wait(second);
        alarm(0);
        // Any order: it ran here while the first still ran there. Kept order:
        // after the first, on whichever thread came first.
        if (order == FileWorker::Order::Any)
            EXPECT_EQ(second_ran_on, std::this_thread::get_id());
        EXPECT_EQ(second_after_first, order == FileWorker::Order::Kept);
        release = true;
        releaser.join();
        worker.wait(first);
        EXPECT_TRUE(worker.done(first));
        EXPECT_TRUE(worker.done(second));
    }
}
