#include "system/Clock.h"

#include "system/OSLayer.h"

#include <gtest/gtest.h>

using namespace KIV::System;

namespace
{

double fakeNow = 0.0;

double FakeTime()
{
    return fakeNow;
}

// Sets the OS layer's time for the test's lifetime, so no test waits for time to pass.
struct FakeClock
{
    explicit FakeClock(double start)
    {
        fakeNow = start;
        OSLayer::SetTimeSource(&FakeTime);
    }
    ~FakeClock() { OSLayer::SetTimeSource(nullptr); }
};

}

TEST(Clock, UsageExample)
{
    FakeClock time(100.0);
    Clock::Reset();
    EXPECT_DOUBLE_EQ(Clock::GetRealTime(), 0.0);
    EXPECT_EQ(Clock::GetFrameNumber(), 0u);

    fakeNow += 0.25;
    EXPECT_DOUBLE_EQ(Clock::GetRealTime(), 0.25);

    Clock::SetGameTime(10.0);
    Clock::Update();
    EXPECT_DOUBLE_EQ(Clock::GetGameTime(), 10.0);
    fakeNow += 1.0;
    EXPECT_DOUBLE_EQ(Clock::GetGameTime(), 10.0);  // only Update moves the game time
    Clock::Update();
    EXPECT_DOUBLE_EQ(Clock::GetGameTime(), 11.0);
}

TEST(Clock, ResetKeepsGameTimeAndOffset)
{
    FakeClock time(5.0);
    Clock::Reset();
    fakeNow = 8.0;
    Clock::SetGameTime(50.0);  // offset 47 over real time 3
    Clock::Reset();
    EXPECT_DOUBLE_EQ(Clock::GetRealTime(), 0.0);
    EXPECT_EQ(Clock::GetFrameNumber(), 0u);
    EXPECT_DOUBLE_EQ(Clock::GetGameTime(), 50.0);
    fakeNow = 10.0;
    Clock::Update();
    EXPECT_DOUBLE_EQ(Clock::GetGameTime(), 49.0);  // real time 2 plus the kept offset 47
}

TEST(Clock, GameTimeCanRunBehindRealTime)
{
    FakeClock time(0.0);
    Clock::Reset();
    fakeNow = 30.0;
    Clock::SetGameTime(0.0);
    fakeNow = 30.5;
    Clock::Update();
    EXPECT_DOUBLE_EQ(Clock::GetGameTime(), 0.5);
}

TEST(Clock, RealCounterMovesForward)
{
    OSLayer::OnLibraryStartup();
    const double first = OSLayer::GetElapsedTime();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);  // the base was just taken
    double later = first;
    while (later == first) {
        later = OSLayer::GetElapsedTime();
    }
    EXPECT_GT(later, first);
}
