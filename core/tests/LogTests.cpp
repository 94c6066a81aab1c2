/*
 * Checks how log messages and failed assertions are formatted, cut to length and delivered, and
 * that numbers keep a decimal point in any locale. A message goes to the installed back end, whose
 * answer becomes the return value, or to the debugger output when there is none. Most tests
 * install a LogCapture, which puts the previous back end back when it goes out of scope; the
 * debugger test relies on that, as it needs none installed.
 */
#include "core/Log.h"

#include "core/String.h"

#include "core/tests/CommaLocale.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace KIV::Core;
using KIV::Core::Testing::CommaLocale;
using KIV::Core::Testing::LogCapture;

namespace
{

// Collects successive writes in order; it is global because the hook is a plain function pointer
// that carries no context.
std::string debuggerText;

void CaptureDebugger(const char* text)
{
    debuggerText += text;
}

}

TEST(Log, UsageExample)
{
    LogCapture capture;
    EXPECT_TRUE(Log::Message("game.test", Log::Warning, "%d cows and %s", 3, "a house"));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "game.test");
    EXPECT_EQ(capture.lines[0].type, Log::Warning);
    EXPECT_EQ(capture.lines[0].text, "3 cows and a house\n");
}

TEST(Log, LengthLimits)
{
    struct Case
    {
        size_t length;
        size_t expected;
    };
    // At most 2046 characters of text survive, and the newline is added after the cut, so even a
    // shortened line ends properly.
    const Case cases[] = {{0, 0}, {2045, 2045}, {2046, 2046}, {2047, 2046}, {3000, 2046}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        LogCapture capture;
        std::string text(c.length, 'x');
        Log::Message("kiv.core", Log::Info, "%s", text.c_str());
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].text, std::string(c.expected, 'x') + "\n");
    }
}

TEST(Log, BackEndAnswerIsReturned)
{
    LogCapture capture;
    capture.answer = false;
    EXPECT_FALSE(Log::Message("kiv.core", Log::Error, "failed"));
}

TEST(Log, WithoutBackEndGoesToDebuggerOutput)
{
    ASSERT_EQ(Log::GetLogInterface(), nullptr);
    debuggerText.clear();
    Log::SetDebuggerOutput(&CaptureDebugger);
    EXPECT_TRUE(Log::Message("kiv.core", Log::Error, "no back end"));
    EXPECT_TRUE(Assert("x > 0", "main", 12));
    Log::SetDebuggerOutput(nullptr);
    // Without a back end the assertion text is wrapped in a newline on both sides, which gives the
    // blank line after the first message.
    EXPECT_EQ(debuggerText, "no back end\n\nAssertion failed: main:12\n\nx > 0\n");
}

TEST(Log, AssertReachesBackEnd)
{
    LogCapture capture;
    capture.answer = false;
    EXPECT_FALSE(Assert("x > 0", "main", 12));
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].channel, "kiv.assert");
    EXPECT_EQ(capture.lines[0].type, Log::Assert);
    // A back end gets the assertion text bare, without the trailing newline that Message appends.
    EXPECT_EQ(capture.lines[0].text, "Assertion failed: main:12\n\nx > 0");
}

// Log lines and formatted strings are texts the libraries write: a point, whatever the locale.
TEST(Log, NumbersIgnoreTheProcessLocale)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    LogCapture capture;
    EXPECT_TRUE(Log::Message("game.test", Log::Info, "period %g, %.1f ms", 2.5, 0.25));
    ASSERT_EQ(capture.lines.size(), 1u);
    // 0.25 is exact in binary, so one decimal is a tie, which goes to the even digit: 0.2.
    EXPECT_EQ(capture.lines[0].text, "period 2.5, 0.2 ms\n");

    EXPECT_EQ(std::string(StringBase<char>(32, "%g|%.3f", 2.5, 1.5).CString()), "2.5|1.500");
    StringBase<char> longText;
    // The empty string is padded to 2000 spaces, so the number starts at offset 2000.
    longText.FormatString(4096, "%2000s%g", "", 2.5);  // the heap path of long limits
    EXPECT_EQ(std::string(longText.CString() + 2000), "2.5");
}
