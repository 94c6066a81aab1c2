// Helpers for the tests of asynchronous work: a task whose Run waits at a gate the test
// opens, and a pump that runs scheduler frames until a condition holds. The pump's deadline
// only guards against a hang; no test depends on how long anything takes.
#pragma once

#include "extension/AsyncTask.h"

#include "system/Scheduler.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <semaphore>
#include <thread>

namespace KIV::Extension::Testing
{

// Runs frames until the condition holds; false when it still fails after a minute.
inline bool PumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        KIV::System::Scheduler::ExecuteFrame();
        std::this_thread::yield();
    }
    return true;
}

class GatedTask : public AsyncTask
{
public:
    GatedTask(int stream, bool autoDelete, std::atomic<bool>* deleted = nullptr)
        : AsyncTask(stream, autoDelete), deleted(deleted)
    {
    }
    ~GatedTask() override
    {
        if (deleted != nullptr) {
            *deleted = true;
        }
    }

    void Run() override
    {
        started = true;
        gate.acquire();
        finished = true;
    }
    void OnComplete() override { ++completions; }

    void Open() { gate.release(); }

    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    int completions = 0;

private:
    std::binary_semaphore gate{0};
    std::atomic<bool>* deleted = nullptr;
};

}
