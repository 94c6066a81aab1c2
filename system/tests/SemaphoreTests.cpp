/*
 * Checks that a semaphore can be taken as many times as its count allows, and that misuse is
 * logged instead of blocking. One test starts a Waiter on a second thread and signals from the
 * first; the others stay on one thread, with LogCapture holding the error lines where a failure is
 * expected. Error numbers in those lines are hexadecimal, so 16 is 22 and 4b is 75.
 */
#include "system/Semaphore.h"

#include "core/tests/LogCapture.h"
#include "system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace KIV::System;
using KIV::Core::Log;
using KIV::Core::Testing::LogCapture;

namespace
{

// Takes the semaphore a number of times, then reports.
struct Waiter : Threadable
{
    void Run() override
    {
        for (int i = 0; i < times; ++i) {
            if (semaphore->Wait()) {
                taken.fetch_add(1);
            }
        }
    }
    Semaphore* semaphore = nullptr;
    int times = 0;
    std::atomic<int> taken{0};
};

}

TEST(Semaphore, UsageExample)
{
    Semaphore semaphore;
    Waiter waiter;
    waiter.semaphore = &semaphore;
    // Must not exceed the signals given, 2 + 1: with more, the worker would block for good and
    // thread.Wait would not return.
    waiter.times = 3;
    Thread thread;
    ASSERT_TRUE(thread.Start(&waiter));
    semaphore.Signal(2);  // given on this thread, taken on the other
    semaphore.Signal(1);
    thread.Wait();
    EXPECT_EQ(waiter.taken.load(), 3);
}

TEST(Semaphore, InitialCountIsAvailable)
{
    const int counts[] = {1, 2, 5};
    for (int count : counts) {
        SCOPED_TRACE(count);
        Semaphore semaphore(count);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(semaphore.Wait());
        }
    }
}

TEST(Semaphore, NegativeCountFailsToCreate)
{
    LogCapture capture;
    Semaphore semaphore(-1);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.system");
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Failed to create semaphore, error: 16\n");  // EINVAL

    // Every later use of the failed semaphore fails and logs again, without blocking.
    EXPECT_FALSE(semaphore.Wait());
    semaphore.Signal(1);
    // One line each from the constructor, Wait and Signal.
    EXPECT_EQ(capture.lines.size(), 3u);
}

TEST(Semaphore, CountCannotPassTheMaximum)
{
    LogCapture capture;
    Semaphore semaphore(2147483647);
    semaphore.Signal(1);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].text, "Failed to signal semaphore, error: 4b\n");  // EOVERFLOW
    EXPECT_TRUE(semaphore.Wait());
}
