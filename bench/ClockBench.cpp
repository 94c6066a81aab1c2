// Elapsed time and the engine's locks beside their plain counterparts: the elapsed time
// should cost one counter read and a multiplication, no more than clock_gettime itself.
#include "system/Clock.h"
#include "system/Lock.h"
#include "system/Mutex.h"
#include "system/OSLayer.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <time.h>
#include <vector>

using namespace KIV::System;

static void ElapsedTime(benchmark::State& state)
{
    OSLayer::OnLibraryStartup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(OSLayer::GetElapsedTime());
    }
}
BENCHMARK(ElapsedTime);

static void ClockRealTime(benchmark::State& state)
{
    Clock::Reset();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Clock::GetRealTime());
    }
}
BENCHMARK(ClockRealTime);

static void PeerClockGettime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(PeerClockGettime);

static void MutexAcquireRelease(benchmark::State& state)
{
    Mutex mutex;
    for (auto _ : state) {
        mutex.Acquire();
        mutex.Release();
    }
}
BENCHMARK(MutexAcquireRelease);

static void PeerRecursiveMutex(benchmark::State& state)
{
    std::recursive_mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(PeerRecursiveMutex);

static void LockReadSection(benchmark::State& state)
{
    Lock<std::vector<int>> numbers;
    numbers.push_back(1);
    for (auto _ : state) {
        Lock<std::vector<int>>::ReadGuard reading(numbers);
        benchmark::DoNotOptimize(numbers.front());
    }
}
BENCHMARK(LockReadSection);

static void PeerSharedMutexReadSection(benchmark::State& state)
{
    std::shared_mutex mutex;
    std::vector<int> numbers{1};
    for (auto _ : state) {
        std::shared_lock<std::shared_mutex> reading(mutex);
        benchmark::DoNotOptimize(numbers.front());
    }
}
BENCHMARK(PeerSharedMutexReadSection);

BENCHMARK_MAIN();
