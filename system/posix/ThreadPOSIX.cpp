// POSIX bodies of Thread: detached pthreads, priorities as per-thread nice values.
#include "system/Thread.h"

#include "core/Log.h"
#include "system/OSLayer.h"

#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace KIV::System
{

namespace
{

using KIV::Core::Log;

// Priorities are relative to the process, as they were where the numbering comes from:
// normal is the process's own nice value, the others move away from it.
int NiceValue(int priority)
{
    if (priority <= ThreadPriorityIdle) {
        return 19;
    }
    if (priority >= ThreadPriorityTimeCritical) {
        return -20;
    }
    int offset = 0;
    switch (priority) {
    case ThreadPriorityLowest: offset = 10; break;
    case ThreadPriorityBelowNormal: offset = 5; break;
    case ThreadPriorityAboveNormal: offset = -5; break;
    case ThreadPriorityHighest: offset = -10; break;
    default: break;
    }
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int nice = (errno == 0 ? base : 0) + offset;
    return nice < -20 ? -20 : (nice > 19 ? 19 : nice);
}

}

bool Thread::Start(Threadable* newTarget)
{
    if (running.load(std::memory_order_acquire)) {
        return false;
    }
    target = newTarget;
    // Set before the thread exists, so IsRunning and Wait see it from the first moment; the
    // thread itself applies the priority once it knows its own id.
    running.store(true, std::memory_order_release);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    const int result = pthread_create(&handle, &attributes, &Thread::ThreadMain, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        running.store(false, std::memory_order_release);
        Log::Message("kiv.system", Log::Error, "Failed to create thread: %d.", result);
        return false;
    }
    return true;
}

void* Thread::ThreadMain(void* argument)
{
    Thread* self = static_cast<Thread*>(argument);
    self->threadId.store(static_cast<int>(gettid()), std::memory_order_release);
    self->ApplyPriority();
    self->target->Run();
    self->threadId.store(0, std::memory_order_release);
    self->running.store(false, std::memory_order_release);
    return nullptr;
}

void Thread::Wait()
{
    while (running.load(std::memory_order_acquire)) {
        OSLayer::Sleep(250);
    }
}

bool Thread::Suspend()
{
    Log::Message("kiv.system", Log::Error, "Thread suspension is not supported.");
    return false;
}

bool Thread::Resume()
{
    Log::Message("kiv.system", Log::Error, "Thread suspension is not supported.");
    return false;
}

void Thread::SetPriority(ThreadPriority newPriority)
{
    priority.store(newPriority, std::memory_order_release);
    if (running.load(std::memory_order_acquire)) {
        ApplyPriority();
    }
}

ThreadPriority Thread::GetPriority() const
{
    return static_cast<ThreadPriority>(priority.load(std::memory_order_acquire));
}

void Thread::ApplyPriority()
{
    const int id = threadId.load(std::memory_order_acquire);
    if (id == 0) {
        return;  // not started yet: the thread applies the stored priority when it starts
    }
    // On Linux a nice value belongs to the thread named by its id, not to the process.
    const int nice = NiceValue(priority.load(std::memory_order_acquire));
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(id), nice) != 0) {
        Log::Message("kiv.system", Log::Warning, "Unable to set thread priority: %d.", errno);
    }
}

bool Thread::IsRunning() const
{
    return running.load(std::memory_order_acquire);
}

unsigned int Thread::GetCurrentThreadID()
{
    return static_cast<unsigned int>(gettid());
}

}
