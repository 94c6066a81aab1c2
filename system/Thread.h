// Operating-system threads. A Thread runs one Threadable's Run on a new thread of its own;
// when Run returns the Thread is idle again and can be started anew. The Thread object must
// outlive its thread: its destructor neither waits for nor ends the thread, so an owner calls
// Wait first.
#pragma once

#include "system/Export.h"

#include <atomic>

namespace KIV::System
{

// The work a thread executes.
class KIV_SYSTEM_API Threadable
{
public:
    virtual ~Threadable() = default;
    virtual void Run() = 0;
};

// Scheduling priority, in the engine's historical numbering (normal is 0). On Linux each
// maps to a nice value of the thread; raising a thread above normal needs the privilege to
// do so, and without it the thread stays at its current priority and a warning is logged.
enum ThreadPriority : int
{
    ThreadPriorityIdle = -15,
    ThreadPriorityLowest = -2,
    ThreadPriorityBelowNormal = -1,
    ThreadPriorityNormal = 0,
    ThreadPriorityAboveNormal = 1,
    ThreadPriorityHighest = 2,
    ThreadPriorityTimeCritical = 15,
};

class KIV_SYSTEM_API Thread
{
public:
    Thread() = default;
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs target->Run() on a new thread; false when a thread is already running here or
    // the thread cannot be created. The target is not owned and must outlive the run.
    bool Start(Threadable* target);

    // Returns once the thread has finished, testing every 250 ms; at once when none runs.
    void Wait();

    // Not available on this platform: both log the error and return false.
    bool Suspend();
    bool Resume();

    // Stored for the next Start, and applied at once to a running thread.
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const;

    bool IsRunning() const;

    static unsigned int GetCurrentThreadID();  // the system id of the calling thread

private:
    static void* ThreadMain(void* thread);
    void ApplyPriority();

    // The system id of the running thread, 0 when none runs; read by SetPriority.
    std::atomic<int> threadId{0};
    // Written by the thread when Run returns, read from other threads: the thread's last
    // touch of this object, so an owner that sees false may destroy it.
    std::atomic<bool> running{false};
    std::atomic<int> priority{ThreadPriorityNormal};
    Threadable* target = nullptr;
};

}
