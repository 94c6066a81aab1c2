// The engine clock over the OS layer's elapsed time.
#include "system/Clock.h"

#include "system/Platform.h"  // Required for: the OS layer's elapsed time, called inside the library

namespace KIV::System
{

namespace
{

double baseRealTime = 0.0;
double gameTime = 0.0;
double gameOffset = 0.0;
unsigned frameNumber = 0;

}

void Clock::Reset()
{
    baseRealTime = Platform::GetElapsedTime();
    frameNumber = 0;
}

double Clock::GetRealTime()
{
    return Platform::GetElapsedTime() - baseRealTime;
}

void Clock::SetGameTime(double time)
{
    gameOffset = time - GetRealTime();
    gameTime = time;
}

void Clock::Update()
{
    gameTime = GetRealTime() + gameOffset;
}

double Clock::GetGameTime()
{
    return gameTime;
}

unsigned Clock::GetFrameNumber()
{
    return frameNumber;
}

void Clock::SetFrameNumber(unsigned frame)
{
    frameNumber = frame;
}

}
