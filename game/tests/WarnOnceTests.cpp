// Warnings logged once a run, by the line they make.
#include "game/WarnOnce.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using KIV::Core::Testing::LogCapture;

// Checks that the finished text of a warning, not its format, decides whether it is logged:
// WarnOnce returns true for a new line and false for a repeat. One test reads captured lines, the
// other counts them under contention. Lines are remembered for the run, so each test words its
// own.
TEST(WarnOnce, UsageExample)
{
    LogCapture log;
    EXPECT_TRUE(WarnOnce("No sprite '%s'; it is not drawn.", "usage_cow"));
    EXPECT_FALSE(WarnOnce("No sprite '%s'; it is not drawn.", "usage_cow"));
    EXPECT_TRUE(WarnOnce("No sprite '%s'; it is not drawn.", "usage_child"));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].channel, "RELPRST");
    EXPECT_EQ(log.lines[0].type, KIV::Core::Log::Warning);
    EXPECT_EQ(log.lines[0].text, "No sprite 'usage_cow'; it is not drawn.\n");
    EXPECT_EQ(log.lines[1].text, "No sprite 'usage_child'; it is not drawn.\n");
}

// Lines race in from several threads; each is logged by exactly one of them.
TEST(WarnOnce, ThreadsRacingLogEachLineOnce)
{
    class CountingLog : public KIV::Core::LogInterface
    {
    public:
        bool Message(const char*, KIV::Core::Log::Type, const char*) override
        {
            ++count;
            return true;
        }
        std::atomic<int> count{0};
    };
    CountingLog log;
    // Put back at the end, because the counting log is a local that dies with the test.
    KIV::Core::LogInterface* previous = KIV::Core::Log::GetLogInterface();
    KIV::Core::Log::SetLogInterface(&log);
    std::atomic<int> logged{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Eight threads try the same 100 lines: 800 calls, 100 of them first.
        threads.emplace_back([&logged] {
            for (int n = 0; n < 100; ++n) {
                logged += WarnOnce("race %d", n) ? 1 : 0;
            }
        });
    }
    // Every thread must finish before the log is swapped back and the totals are read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    KIV::Core::Log::SetLogInterface(previous);
    EXPECT_EQ(logged.load(), 100);
    EXPECT_EQ(log.count.load(), 100);
}
