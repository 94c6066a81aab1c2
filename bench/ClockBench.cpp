// Elapsed time and the engine's locks beside their plain counterparts: the elapsed time
// should cost one counter read and a multiplication, no more than clock_gettime itself.
#include "system/Clock.h"
#include "system/Lock.h"
#include "system/Mutex.h"
#include "system/OSLayer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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

// The floor of any clock that answers in seconds as a double: clock_gettime, then the
// nanosecond count since a base turned into seconds. The clock call orders the processor's
// reading of the time stamp counter behind everything before it, so the conversion of one
// reading is never hidden behind the next one.
static void PeerClockGettimeInSeconds(benchmark::State& state)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const int64_t base = int64_t(start.tv_sec) * 1000000000 + start.tv_nsec;
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(double(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - base) * 1e-9);
    }
}
BENCHMARK(PeerClockGettimeInSeconds);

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
