/*
 * Checks how long FramePacer waits at each flip, using a fake clock so that the tests take no real
 * time and give exact results. A test moves the shared time forward to stand for drawing, then
 * calls OnFlip. The pacer reads that time through Clock and waits through Sleep, which records the
 * request and advances the same time.
 */
#include "render/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

using KIV::Render::FramePacer;

namespace
{

double now = 0.0;
std::vector<double> sleeps;

double Clock()
{
    return now;
}

// Advances the clock by exactly the requested time, so the pacer sees a perfect sleep and errors
// of a real timer never enter the results.
void Sleep(double seconds)
{
    sleeps.push_back(seconds);
    now += seconds;
}

// The clock state is global, so the constructor resets it for each test or table row. Create one
// before touching the time.
class PacerTest
{
public:
    PacerTest() : pacer(60.0)
    {
        now = 50.0;
        sleeps.clear();
        pacer.SetClock(Clock, Sleep);
    }
    FramePacer pacer;
};

constexpr double period = 1.0 / 60.0;

}

TEST(FramePacer, UsageExample)
{
    PacerTest test;
    // A frame that takes a millisecond to draw is held to a sixtieth of a second.
    test.pacer.OnFlip();
    // Taken after the first flip, which only starts the schedule. Each of the 60 frames then draws
    // for 1 ms and sleeps about 15.67 ms, one second in total.
    const double start = now;
    for (int frame = 0; frame < 60; ++frame) {
        now += 0.001;
        test.pacer.OnFlip();
    }
    EXPECT_NEAR(now - start, 1.0, 1e-9);
    ASSERT_EQ(sleeps.size(), 60u);
    EXPECT_NEAR(sleeps[0], period - 0.001, 1e-12);
}

TEST(FramePacer, FrameTimes)
{
    // Flips are held to a schedule, not to a gap since the last flip. After a frame of 1.5 periods
    // the next is due at 2, so an instant one waits only 0.5. After 3.5 periods the schedule
    // starts again from the late flip, and the next frame waits a full period.
    struct Case
    {
        const char* name;
        std::vector<double> frames;  // time each frame takes before its flip
        std::vector<double> slept;   // what the pacer adds after each
    } cases[] = {
        {"flips that wait for the display are not delayed", {period, period, period}, {0.0, 0.0, 0.0}},
        {"an instant flip waits the whole frame", {0.0, 0.0}, {period, period}},
        {"a late frame is made up by the next", {period * 1.5, 0.0, 0.0}, {0.0, period * 0.5, period}},
        {"a frame more than one late is forgiven", {period * 3.5, 0.0}, {0.0, period}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacerTest test;
        test.pacer.OnFlip();
        std::vector<double> slept;
        for (double frame : c.frames) {
            now += frame;
            const size_t before = sleeps.size();
            test.pacer.OnFlip();
            // Comparing the count tells a flip that did not sleep from one that did; otherwise the
            // value of an earlier flip would be read again.
            slept.push_back(sleeps.size() > before ? sleeps.back() : 0.0);
        }
        ASSERT_EQ(slept.size(), c.slept.size());
        for (size_t i = 0; i < slept.size(); ++i) {
            EXPECT_NEAR(slept[i], c.slept[i], 1e-12) << "frame " << i;
        }
    }
}

TEST(FramePacer, FirstFlipAndResetNeverWait)
{
    PacerTest test;
    test.pacer.OnFlip();
    EXPECT_TRUE(sleeps.empty());
    // Without the reset, the next flip would come no time after the first and wait a whole period.
    test.pacer.Reset();
    test.pacer.OnFlip();
    EXPECT_TRUE(sleeps.empty());
    test.pacer.OnFlip();
    EXPECT_EQ(sleeps.size(), 1u);
}

TEST(FramePacer, ClockGoingBackWaitsOneFrameAtMost)
{
    PacerTest test;
    test.pacer.OnFlip();
    // The next flip was due one period after 50, and the clock now says 40. Waiting for that
    // moment would take over ten seconds, so the pacer must not trust the difference.
    now -= 10.0;
    test.pacer.OnFlip();
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_NEAR(sleeps[0], period, 1e-12);
}
