#include "system/Mutex.h"

#include "core/tests/LogCapture.h"
#include "system/OSLayer.h"
#include "system/Semaphore.h"
#include "system/Thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

using namespace KIV::System;
using KIV::Core::Log;
using KIV::Core::Testing::LogCapture;

namespace
{

struct Adder : Threadable
{
    void Run() override
    {
        for (int i = 0; i < 100000; ++i) {
            MutexGuard guard(*mutex);
            ++*total;
        }
    }
    Mutex* mutex = nullptr;
    long* total = nullptr;
};

// Takes the mutex on another thread and gives it back.
struct Taker : Threadable
{
    void Run() override
    {
        mutex->Acquire();
        mutex->Release();
        done.Signal(1);
    }
    Mutex* mutex = nullptr;
    Semaphore done;
};

std::string debugger;

void CaptureDebugger(const char* text)
{
    debugger += text;
}

}

TEST(Mutex, UsageExample)
{
    Mutex mutex;
    long total = 0;
    Adder adders[3];
    Thread threads[3];
    for (int i = 0; i < 3; ++i) {
        adders[i].mutex = &mutex;
        adders[i].total = &total;
        ASSERT_TRUE(threads[i].Start(&adders[i]));
    }
    for (Thread& thread : threads) {
        thread.Wait();
    }
    EXPECT_EQ(total, 300000);
}

TEST(Mutex, RecursiveAcquireNeedsAsManyReleases)
{
    LogCapture capture;
    Mutex mutex;
    mutex.Acquire();
    mutex.Acquire();
    mutex.Release();
    mutex.Release();

    Taker taker;
    taker.mutex = &mutex;
    Thread thread;
    ASSERT_TRUE(thread.Start(&taker));
    EXPECT_TRUE(taker.done.Wait());  // would never return if the mutex were still held
    thread.Wait();
    EXPECT_TRUE(capture.lines.empty());
}

TEST(Mutex, ReleaseWithoutOwnershipWarns)
{
    LogCapture capture;
    Mutex mutex;
    mutex.Release();
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.system");
    EXPECT_EQ(capture.lines[0].type, Log::Warning);
    EXPECT_EQ(capture.lines[0].text, "Unable to release mutex: 1.\n");  // EPERM
}

TEST(Mutex, DestroyingHeldMutexFails)
{
    LogCapture capture;
    alignas(Mutex) unsigned char storage[sizeof(Mutex)];
    Mutex* mutex = new (storage) Mutex;
    mutex->Acquire();
    mutex->~Mutex();
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].type, Log::Error);
    EXPECT_EQ(capture.lines[0].text, "Failed to destroy mutex.\n");
}

// A log back end whose own lock fails on every message, as the log's lock would if it broke.
// The failure is reported once through the log; the report's own failure goes to the debugger
// output instead of recursing through the log again.
TEST(Mutex, FailureOfTheLogsOwnLockDoesNotRecurse)
{
    struct BrokenLockLog : KIV::Core::LogInterface
    {
        bool Message(const char* channel, Log::Type, const char* text) override
        {
            ++calls;
            lock.Release();  // never acquired: fails with EPERM
            lines.push_back(std::string(channel) + ": " + text);
            return true;
        }
        Mutex lock;
        int calls = 0;
        std::vector<std::string> lines;
    } log;

    debugger.clear();
    Log::SetDebuggerOutput(&CaptureDebugger);
    KIV::Core::LogInterface* installed = Log::GetLogInterface();
    Log::SetLogInterface(&log);
    Log::Message("game", Log::Info, "hello");
    Log::SetLogInterface(installed);
    Log::SetDebuggerOutput(nullptr);

    EXPECT_EQ(log.calls, 2);  // the message, then the report of the first failure
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "kiv.system: Unable to release mutex: 1.\n");
    EXPECT_EQ(log.lines[1], "game: hello\n");
    EXPECT_EQ(debugger, "Unable to release mutex: 1.\n");
}
