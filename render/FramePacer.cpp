// Frame pacing over a replaceable clock.
#include "render/FramePacer.h"

#include <chrono>
#include <thread>

namespace KIV::Render
{

namespace
{

// Spaces flips one period apart by remembering when the next one is due. The first flip after
// construction or Reset only sets that time; each later one sleeps if it is early, then moves the
// due time on.
double SteadyClock()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ThreadSleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}

FramePacer::FramePacer(double rate) : period(1.0 / rate), clock(SteadyClock), sleep(ThreadSleep)
{
}

void FramePacer::SetClock(ClockFunction newClock, SleepFunction newSleep)
{
    clock = newClock ? newClock : SteadyClock;
    sleep = newSleep ? newSleep : ThreadSleep;
    // The stored due time was measured on the old clock and means nothing on the new one.
    Reset();
}

void FramePacer::Reset()
{
    started = false;
}

void FramePacer::OnFlip()
{
    double now = clock();
    if (!started) {
        started = true;
        next = now + period;
        return;
    }
    if (now < next) {
        // A clock that jumped back would otherwise ask for a wait of any length.
        const double wait = next - now < period ? next - now : period;
        sleep(wait);
        now = next;
    }
    next += period;
    // At 50 flips per second, a flip due at 1.00 but made at 1.05 gives 1.02, already past, so the
    // next is due at 1.07.
    if (next < now) {
        next = now + period;
    }
}

}
