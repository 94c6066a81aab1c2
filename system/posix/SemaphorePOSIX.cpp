// POSIX bodies of Semaphore: an unnamed sem_t on the heap behind the opaque handle.
#include "system/Semaphore.h"

#include "system/posix/PlatformReport.h"

#include <cerrno>
#include <new>
#include <semaphore.h>

namespace KIV::System
{

using KIV::Core::Log;

Semaphore::Semaphore(int initial)
{
    sem_t* semaphore = new (std::nothrow) sem_t;
    if (!semaphore) {
        Platform::ReportFailure(Log::Error, "Failed to create semaphore, error: %x", ENOMEM);
        return;
    }
    // A negative count is refused as the system would refuse one above the maximum.
    if (initial < 0 || sem_init(semaphore, 0, static_cast<unsigned>(initial)) != 0) {
        const int error = initial < 0 ? EINVAL : errno;
        delete semaphore;
        Platform::ReportFailure(Log::Error, "Failed to create semaphore, error: %x", error);
        return;
    }
    handle = semaphore;
}

Semaphore::~Semaphore()
{
    sem_t* semaphore = static_cast<sem_t*>(handle);
    if (semaphore) {
        sem_destroy(semaphore);
        delete semaphore;
    }
}

void Semaphore::Signal(int count)
{
    sem_t* semaphore = static_cast<sem_t*>(handle);
    if (!semaphore) {
        Platform::ReportFailure(Log::Error, "Failed to signal semaphore, error: %x", EINVAL);
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (sem_post(semaphore) != 0) {
            Platform::ReportFailure(Log::Error, "Failed to signal semaphore, error: %x", errno);
            return;
        }
    }
}

bool Semaphore::Wait()
{
    sem_t* semaphore = static_cast<sem_t*>(handle);
    if (!semaphore) {
        Platform::ReportFailure(Log::Error, "Failed to wait for semaphore, error: %x", EINVAL);
        return false;
    }
    // A signal handler interrupts the wait; that is no reason to give up the semaphore.
    while (sem_wait(semaphore) != 0) {
        if (errno != EINTR) {
            Platform::ReportFailure(Log::Error, "Failed to wait for semaphore, error: %x", errno);
            return false;
        }
    }
    return true;
}

}
