// KIV_ASSERT: reported only when the check fails, in this build too (tests build as the default
// build does, with NDEBUG), and stopping the process only when the answer asks to interrupt.
#include "core/Assert.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace KIV::Core;
using KIV::Core::Testing::LogCapture;

TEST(Assert, UsageExample)
{
    LogCapture capture;
    const int count = 3;
    int index = 1;
    KIV_ASSERT(index >= 0 && index < count, "Assert test: no such entry");
    EXPECT_TRUE(capture.lines.empty());

    index = 3;
    KIV_ASSERT(index >= 0 && index < count, "Assert test: no such entry");
    const int line = __LINE__ - 1;
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.assert");
    EXPECT_EQ(capture.lines[0].type, Log::Assert);
    const std::string& text = capture.lines[0].text;
    EXPECT_NE(text.find("AssertTests.cpp:" + std::to_string(line) + "\n\nAssert test: no such entry"), std::string::npos)
        << text;
}

TEST(Assert, ConditionIsEvaluatedOnce)
{
    LogCapture capture;
    int evaluations = 0;
    KIV_ASSERT(++evaluations == 1, "Assert test: evaluated once");
    KIV_ASSERT(++evaluations == 0, "Assert test: evaluated once");
    EXPECT_EQ(evaluations, 2);
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST(AssertDeathTest, InterruptAnswerStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto failWith = [](bool answer) {
        LogCapture capture;
        capture.answer = answer;
        KIV_ASSERT(false, "Assert test: stop here");
        std::exit(capture.lines.size() == 1 ? 0 : 1);
    };
    EXPECT_EXIT(failWith(false), ::testing::KilledBySignal(SIGTRAP), "");
    EXPECT_EXIT(failWith(true), ::testing::ExitedWithCode(0), "");  // carrying on is the default
}
