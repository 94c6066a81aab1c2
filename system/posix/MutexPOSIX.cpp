// POSIX bodies of Mutex: a recursive lock of our own on a Linux futex word, on the heap behind
// the opaque handle. An uncontended acquire or release is one atomic instruction and no call,
// and none while the process has a single thread; only a thread that has to wait enters the
// kernel.
#include "system/Mutex.h"

#include "system/posix/PlatformReport.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <linux/futex.h>  // Required for: FUTEX_WAIT_PRIVATE, FUTEX_WAKE_PRIVATE
#include <new>
#include <pthread.h>
#include <sys/single_threaded.h>  // Required for: __libc_single_threaded, the C library's own test
#include <sys/syscall.h>
#include <unistd.h>

namespace KIV::System
{

using KIV::Core::Log;

namespace
{

struct RecursiveMutex
{
    std::atomic<int> word{0};           // 0 free, 1 held, 2 held while a thread may be waiting
    std::atomic<void*> owner{nullptr};  // the holder's thread pointer
    unsigned depth = 0;                 // the holder's acquisitions not yet released
};

// The thread pointer differs between live threads and costs one register read.
void* CurrentThread()
{
    return __builtin_thread_pointer();
}

void LockContended(std::atomic<int>& word, int seen)
{
    // Marking the word 2 makes the holder's release wake a waiter.
    if (seen != 2) {
        seen = word.exchange(2, std::memory_order_acquire);
    }
    while (seen != 0) {
        syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        seen = word.exchange(2, std::memory_order_acquire);
    }
}

// Mutexes that could not be destroyed because a thread still holds them. Their memory is
// never freed under that thread; the list keeps it reachable rather than lost.
struct Abandoned
{
    RecursiveMutex* mutex;
    Abandoned* next;
};
Abandoned* abandoned = nullptr;
pthread_mutex_t abandonedLock = PTHREAD_MUTEX_INITIALIZER;

void Abandon(RecursiveMutex* mutex)
{
    Abandoned* entry = new (std::nothrow) Abandoned{mutex, nullptr};
    if (!entry) {
        return;
    }
    pthread_mutex_lock(&abandonedLock);
    entry->next = abandoned;
    abandoned = entry;
    pthread_mutex_unlock(&abandonedLock);
}

}

Mutex::Mutex()
{
    RecursiveMutex* mutex = new (std::nothrow) RecursiveMutex;
    if (!mutex) {
        Platform::ReportFailure(Log::Error, "Failed to create mutex.");
        return;
    }
    handle = mutex;
}

Mutex::~Mutex()
{
    RecursiveMutex* mutex = static_cast<RecursiveMutex*>(handle);
    if (!mutex) {
        Platform::ReportFailure(Log::Error, "Failed to destroy mutex.");
        return;
    }
    if (mutex->word.load(std::memory_order_acquire) != 0) {
        Abandon(mutex);
        Platform::ReportFailure(Log::Error, "Failed to destroy mutex.");
        return;
    }
    delete mutex;
}

void Mutex::Acquire()
{
    RecursiveMutex* mutex = static_cast<RecursiveMutex*>(handle);
    if (!mutex) {
        Platform::ReportFailure(Log::Error, "Failed to acquire mutex: %d.", EINVAL);
        return;
    }
    void* self = CurrentThread();
    // Only the holder itself can find its own thread pointer here.
    if (mutex->owner.load(std::memory_order_relaxed) == self) {
        if (mutex->depth == UINT_MAX) {
            Platform::ReportFailure(Log::Error, "Failed to acquire mutex: %d.", EAGAIN);
            return;
        }
        ++mutex->depth;
        return;
    }
    // With one thread in the process nobody else can take the word, and starting a second
    // thread publishes what this one wrote: plain loads and stores do, as the C library's own
    // mutexes do then.
    int seen = 0;
    if (__libc_single_threaded && mutex->word.load(std::memory_order_relaxed) == 0) {
        mutex->word.store(1, std::memory_order_relaxed);
    } else if (!mutex->word.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        LockContended(mutex->word, seen);
    }
    mutex->owner.store(self, std::memory_order_relaxed);
    mutex->depth = 1;
}

void Mutex::Release()
{
    RecursiveMutex* mutex = static_cast<RecursiveMutex*>(handle);
    if (!mutex) {
        Platform::ReportFailure(Log::Warning, "Unable to release mutex: %d.", EINVAL);
        return;
    }
    if (mutex->owner.load(std::memory_order_relaxed) != CurrentThread()) {
        Platform::ReportFailure(Log::Warning, "Unable to release mutex: %d.", EPERM);
        return;
    }
    if (--mutex->depth > 0) {
        return;
    }
    mutex->owner.store(nullptr, std::memory_order_relaxed);
    if (__libc_single_threaded) {
        // No thread was ever started, so none can be waiting.
        mutex->word.store(0, std::memory_order_relaxed);
    } else if (mutex->word.exchange(0, std::memory_order_release) == 2) {
        syscall(SYS_futex, &mutex->word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
}

}
