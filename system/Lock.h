// A value with a readers-preferring reader/writer lock: Lock<T> is a T plus the lock.
// While any reader is inside, new readers enter at once and writers wait until the last
// reader has left; writers exclude each other and every reader. The first reader takes the
// semaphore on behalf of all readers and the last gives it back, often from another thread,
// which is why the lock itself is a semaphore and not a mutex.
//
//     Lock<std::vector<Entry*>> entries;
//     {
//         Lock<std::vector<Entry*>>::ReadGuard reading(entries);
//         ... read entries ...
//     }   // every way out of the scope ends the read
#pragma once

#include "system/Mutex.h"
#include "system/Semaphore.h"

namespace KIV::System
{

template <class T>
class Lock : public T
{
public:
    Lock() = default;
    virtual ~Lock() = default;

    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

    // Scoped sections: the section ends on every path out of the scope, early returns too.
    class ReadGuard
    {
    public:
        explicit ReadGuard(Lock& lock) : lock(lock) { lock.BeginRead(); }
        ~ReadGuard() { lock.EndRead(); }
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;

    private:
        Lock& lock;
    };

    class WriteGuard
    {
    public:
        explicit WriteGuard(Lock& lock) : lock(lock) { lock.BeginWrite(); }
        ~WriteGuard() { lock.EndWrite(); }
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;

    private:
        Lock& lock;
    };

private:
    Mutex readersMutex;      // guards readers
    Semaphore lock{1};       // held by the writer, or by the readers as a group
    int readers = 0;
};

template <class T>
void Lock<T>::BeginRead()
{
    MutexGuard guard(readersMutex);
    if (++readers == 1) {
        lock.Wait();
    }
}

template <class T>
void Lock<T>::EndRead()
{
    MutexGuard guard(readersMutex);
    if (--readers == 0) {
        lock.Signal(1);
    }
}

template <class T>
void Lock<T>::BeginWrite()
{
    lock.Wait();
}

template <class T>
void Lock<T>::EndWrite()
{
    lock.Signal(1);
}

}
