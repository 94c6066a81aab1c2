// The engine clock: real time since the last Reset, an adjustable game time and the frame
// number the scheduler advances. Built on OSLayer::GetElapsedTime, so a test that sets the
// OS layer's time source sets this clock too. Reset, SetGameTime and Update belong to the
// main thread; GetRealTime may be called from any thread.
#pragma once

#include "system/Export.h"

namespace KIV::System
{

class KIV_SYSTEM_API Clock
{
public:
    Clock() = default;
    ~Clock() = default;

    static void Reset();                 // real time and frame number back to 0; game time kept
    static double GetRealTime();         // seconds since the last Reset

    static void SetGameTime(double time);
    static void Update();                // game time = real time now + the game offset
    static double GetGameTime();         // as of the last Update or SetGameTime

    static unsigned GetFrameNumber();

private:
    friend class Scheduler;              // the scheduler's frame update advances the number
    static void SetFrameNumber(unsigned frame);
};

}
