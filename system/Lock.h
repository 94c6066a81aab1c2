// A value with a readers-preferring reader/writer lock: Lock<T> is a T plus the lock.
// While any reader is inside, new readers enter at once and writers wait until the last
// reader has left; writers exclude each other and every reader. A section may end on another
// thread than the one that began it: the lock has no owner. Sections that do not wait cost
// one atomic instruction to begin and one to end; waiting threads sleep in the kernel.
//
//     Lock<std::vector<Entry*>> entries;
//     {
//         Lock<std::vector<Entry*>>::ReadGuard reading(entries);
//         ... read entries ...
//     }   // every way out of the scope ends the read
#pragma once

#include <atomic>  // Required for: the lock word, waited on and woken through std::atomic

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
    static constexpr int WRITING = -1;
    std::atomic<int> state{0};  // the readers inside, or WRITING while a writer is
};

template <class T>
inline void Lock<T>::BeginRead()
{
    int current = state.load(std::memory_order_relaxed);
    for (;;) {
        if (current == WRITING) {
            state.wait(WRITING, std::memory_order_relaxed);
            current = state.load(std::memory_order_relaxed);
        } else if (state.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed)) {
            return;
        }
    }
}

template <class T>
inline void Lock<T>::EndRead()
{
    // The last reader out lets a waiting writer in.
    if (state.fetch_sub(1, std::memory_order_release) == 1) {
        state.notify_all();
    }
}

template <class T>
inline void Lock<T>::BeginWrite()
{
    int current = 0;
    while (!state.compare_exchange_weak(current, WRITING, std::memory_order_acquire, std::memory_order_relaxed)) {
        if (current != 0) {
            state.wait(current, std::memory_order_relaxed);
        }
        current = 0;
    }
}

template <class T>
inline void Lock<T>::EndWrite()
{
    state.store(0, std::memory_order_release);
    state.notify_all();
}

}
