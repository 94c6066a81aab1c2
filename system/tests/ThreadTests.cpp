/*
 * Checks starting, waiting for, restarting and prioritising a thread by giving it small targets
 * whose effects are read once it has finished. One target counts its runs; the other signals from
 * inside Run and then blocks, so a test can act on a thread known to be running. A test with the
 * blocking target waits for inside, acts, signals go and waits for the thread, and then reads the
 * plain fields that Run wrote.
 */
#include "system/Thread.h"

#include "core/tests/LogCapture.h"
#include "system/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

using namespace KIV::System;
using KIV::Core::Testing::LogCapture;

namespace
{

struct Counter : Threadable
{
    void Run() override { runs.fetch_add(1); }
    std::atomic<int> runs{0};
};

// Holds its thread inside Run until the test lets it go, reporting when it is inside.
struct Gate : Threadable
{
    void Run() override
    {
        threadId = Thread::GetCurrentThreadID();
        inside.Signal(1);
        go.Wait();
        errno = 0;
        // Linux accepts a thread id here and gives that thread's own nice value. Reading it after
        // go makes a priority set while the thread was held visible too.
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }
    Semaphore inside;
    Semaphore go;
    unsigned threadId = 0;
    int nice = 0;
};

// The main thread's id equals the process id on Linux, so this is the main thread's nice value,
// the base for the offsets below.
int ProcessNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
}

}

TEST(Thread, UsageExample)
{
    Counter counter;
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start(&counter));
    thread.Wait();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(counter.runs.load(), 1);
}

TEST(Thread, StartOnRunningThreadChangesNothing)
{
    Gate gate;
    Counter other;
    Thread thread;
    ASSERT_TRUE(thread.Start(&gate));
    gate.inside.Wait();
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start(&other));
    gate.go.Signal(1);
    thread.Wait();
    EXPECT_EQ(other.runs.load(), 0);
}

// Start refuses a running thread, so each restart follows a Wait. The second target runs twice,
// which also covers reusing the same one.
TEST(Thread, RestartsWithAnotherTarget)
{
    Counter first;
    Counter second;
    Thread thread;
    ASSERT_TRUE(thread.Start(&first));
    thread.Wait();
    ASSERT_TRUE(thread.Start(&second));
    thread.Wait();
    ASSERT_TRUE(thread.Start(&second));
    thread.Wait();
    EXPECT_EQ(first.runs.load(), 1);
    EXPECT_EQ(second.runs.load(), 2);
}

TEST(Thread, WaitOnIdleThreadReturns)
{
    Thread thread;
    thread.Wait();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, RunsOnItsOwnSystemThread)
{
    Gate gate;
    Thread thread;
    ASSERT_TRUE(thread.Start(&gate));
    gate.inside.Wait();
    gate.go.Signal(1);
    thread.Wait();
    EXPECT_EQ(Thread::GetCurrentThreadID(), static_cast<unsigned>(getpid()));  // the main thread
    EXPECT_NE(gate.threadId, 0u);
    EXPECT_NE(gate.threadId, Thread::GetCurrentThreadID());
}

TEST(Thread, PriorityAppliesAtStartAndWhileRunning)
{
    struct Case
    {
        const char* name;
        bool setBeforeStart;
        ThreadPriority priority;
        int offset;  // from the process's nice value
    };
    // Only lowering is checked: raising a priority needs a privilege tests may not have.
    const Case cases[] = {
        {"default", false, ThreadPriorityNormal, 0},
        {"below normal before start", true, ThreadPriorityBelowNormal, 5},
        {"lowest before start", true, ThreadPriorityLowest, 10},
        {"idle before start", true, ThreadPriorityIdle, 19 - ProcessNice()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        Thread thread;
        if (c.setBeforeStart) {
            thread.SetPriority(c.priority);
        }
        ASSERT_TRUE(thread.Start(&gate));
        gate.inside.Wait();
        gate.go.Signal(1);
        thread.Wait();
        // Nice values stop at 19. With the process at 0 the cases expect 0, 5, 10 and 19; at 12,
        // lowest would give 22 and is cut to 19.
        EXPECT_EQ(gate.nice, std::min(19, ProcessNice() + c.offset));
    }

    SCOPED_TRACE("set on a running thread");
    Gate gate;
    Thread thread;
    ASSERT_TRUE(thread.Start(&gate));
    gate.inside.Wait();
    // Run is blocked between its two semaphores here, so the change has to reach a live thread.
    thread.SetPriority(ThreadPriorityLowest);
    EXPECT_EQ(thread.GetPriority(), ThreadPriorityLowest);
    gate.go.Signal(1);
    thread.Wait();
    EXPECT_EQ(gate.nice, std::min(19, ProcessNice() + 10));
}

TEST(Thread, SuspendAndResumeAreRefused)
{
    LogCapture capture;
    Gate gate;
    Thread thread;
    EXPECT_FALSE(thread.Suspend());
    ASSERT_TRUE(thread.Start(&gate));
    gate.inside.Wait();
    EXPECT_FALSE(thread.Suspend());
    EXPECT_FALSE(thread.Resume());
    gate.go.Signal(1);
    thread.Wait();
    // One line for each refused call: Suspend before the start, then Suspend and Resume while
    // running.
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.system");
    EXPECT_EQ(capture.lines[0].type, KIV::Core::Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Thread suspension is not supported.\n");
}
