// A recursive mutex: the owning thread may acquire it again and must release it as often.
// Failures are logged on "kiv.system" and otherwise ignored; a mutex whose creation failed
// fails (and logs) at every later use. A failure met while the log itself reports a mutex
// failure on the same thread goes to the debugger output instead, so the log's own lock
// cannot recurse through the log without end.
#pragma once

#include "system/Export.h"

namespace KIV::System
{

class KIV_SYSTEM_API Mutex
{
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Acquire();  // waits without time limit
    void Release();  // gives one ownership back

private:
    void* handle = nullptr;  // the platform mutex, null when creation failed
};

// Holds a mutex for its scope, so every way out of the scope releases it.
class MutexGuard
{
public:
    explicit MutexGuard(Mutex& mutex) : mutex(mutex) { mutex.Acquire(); }
    ~MutexGuard() { mutex.Release(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mutex;
};

}
