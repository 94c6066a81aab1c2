// Keeps buffer flips at a steady rate where the flip itself does not wait for the display.
// After each flip it sleeps out what is left of the frame, if anything; a flip that already
// waited (vertical sync at the same rate) finds nothing left and is not delayed. Lateness of
// less than a frame is made up by the next frames, so the rate holds on average; a frame
// later than that is forgiven rather than chased with a burst of short frames.
//
// The clock and the sleep can be replaced, so the pacing can be tested without waiting.
#pragma once

#include "render/Export.h"

namespace KIV::Render
{

class KIV_RENDER_API FramePacer
{
public:
    using ClockFunction = double (*)();             // seconds, never going back
    using SleepFunction = void (*)(double seconds);

    explicit FramePacer(double rate);               // flips per second

    // Null restores the real clock (steady) and the real sleep.
    void SetClock(ClockFunction clock, SleepFunction sleep);
    void Reset();                                   // the next flip starts the count afresh
    void OnFlip();                                  // right after each flip; may sleep up to one period

    double GetPeriod() const { return period; }

private:
    double period = 0.0;
    double next = 0.0;        // when the next flip is due
    bool started = false;
    ClockFunction clock = nullptr;
    SleepFunction sleep = nullptr;
};

}
