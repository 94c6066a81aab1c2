// POSIX bodies of Mutex: a recursive pthread mutex on the heap behind the opaque handle.
#include "system/Mutex.h"

#include "system/posix/PlatformReport.h"

#include <cerrno>
#include <new>
#include <pthread.h>

namespace KIV::System
{

using KIV::Core::Log;

namespace
{

// Mutexes that could not be destroyed because a thread still holds them. Their memory is
// never freed under that thread; the list keeps it reachable rather than lost.
struct Abandoned
{
    pthread_mutex_t* mutex;
    Abandoned* next;
};
Abandoned* abandoned = nullptr;
pthread_mutex_t abandonedLock = PTHREAD_MUTEX_INITIALIZER;

void Abandon(pthread_mutex_t* mutex)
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
    pthread_mutex_t* mutex = new (std::nothrow) pthread_mutex_t;
    pthread_mutexattr_t attributes;
    bool created = mutex && pthread_mutexattr_init(&attributes) == 0;
    if (created) {
        created = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                  pthread_mutex_init(mutex, &attributes) == 0;
        pthread_mutexattr_destroy(&attributes);
    }
    if (!created) {
        delete mutex;
        Platform::ReportFailure(Log::Error, "Failed to create mutex.");
        return;
    }
    handle = mutex;
}

Mutex::~Mutex()
{
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(handle);
    if (!mutex) {
        Platform::ReportFailure(Log::Error, "Failed to destroy mutex.");
        return;
    }
    if (pthread_mutex_destroy(mutex) != 0) {
        Abandon(mutex);
        Platform::ReportFailure(Log::Error, "Failed to destroy mutex.");
        return;
    }
    delete mutex;
}

void Mutex::Acquire()
{
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(handle);
    const int result = mutex ? pthread_mutex_lock(mutex) : EINVAL;
    if (result != 0) {
        Platform::ReportFailure(Log::Error, "Failed to acquire mutex: %d.", result);
    }
}

void Mutex::Release()
{
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(handle);
    const int result = mutex ? pthread_mutex_unlock(mutex) : EINVAL;
    if (result != 0) {
        Platform::ReportFailure(Log::Warning, "Unable to release mutex: %d.", result);
    }
}

}
