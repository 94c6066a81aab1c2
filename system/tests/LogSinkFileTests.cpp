// The file log sink, checked byte for byte on a real file.
#include "system/LogSinkFile.h"
#include "system/Log.h"

#include "core/Log.h"
#include "core/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

using KIV::Core::Log;
using SystemLog = KIV::System::Log;

// The time source is a plain function pointer and carries no state, so the time it reports is kept
// here.
std::tm fileTestNow;

void FileTestTime(std::tm& now)
{
    now = fileTestNow;
}

// tm_mon counts from 0 and tm_year from 1900, so 1 February 2027 is stored as 1, 1 and 127. The
// banner shows it day first, as 01/02/2027.
void SetFileTestTime(int hours, int minutes, int seconds)
{
    fileTestNow = std::tm();
    fileTestNow.tm_mday = 1;
    fileTestNow.tm_mon = 1;        // February
    fileTestNow.tm_year = 2027 - 1900;
    fileTestNow.tm_hour = hours;
    fileTestNow.tm_min = minutes;
    fileTestNow.tm_sec = seconds;
}

// A file that is empty or cannot be opened gives an empty string.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class LogSinkFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporary.IsValid());
        folder = temporary.Path().string();
        path = folder + "/RELPRST.log";
        SystemLog::SetLocalTimeSource(&FileTestTime);
        SetFileTestTime(23, 59, 58);
        // The digits after the seconds number the messages within one second. Logging at 23:59:58
        // makes the count start again at .00 when a test moves to 23:59:59, whatever earlier tests
        // logged.
        Log::Message("test.file", Log::Debug, "a second of its own");
    }
    void TearDown() override
    {
        SystemLog::SetLocalTimeSource(nullptr);
    }

    KIV::Core::Testing::TemporaryFolder temporary{"kiv-logsink"};
    std::string folder;
    std::string path;
};

// Holds the time 23:59:59, so a test that compares with it sets the clock before it makes the
// sink.
const char* const BANNER =
    "  +---------------------------------------------------------------------------+\n"
    "  | Application Log 01/02/2027 23:59:59                                       |\n"
    "  +---------------------------------------------------------------------------+\n"
    "\n";

}

TEST_F(LogSinkFileTest, UsageExample)
{
    SetFileTestTime(23, 59, 59);
    auto* sink = new KIV::System::LogSinkFile(KIV::Core::String(path.c_str()));
    sink->EnableType(Log::Info, false);
    sink->EnableType(Log::Debug, false);
    SystemLog::AddLogSink(sink);

    Log::Message("app", Log::Always, "Starting %s", "RELPRST");
    // Disabled for this sink, but it still uses up the number .01, so the warning after it is
    // stamped .02.
    Log::Message("app", Log::Info, "not written");
    Log::Message("app.audio", Log::Warning, "No sound device");
    Log::Message("app", Log::Error, "Failed to open window");
    // Flushed after every line: the file already holds everything, with the sink attached.
    const std::string expected = std::string(BANNER) +
                                 "    23:59:59.00 Starting RELPRST\n"
                                 "-*- 23:59:59.02 No sound device\n"
                                 "-!- 23:59:59.03 Failed to open window\n";
    EXPECT_EQ(ReadWholeFile(path), expected);

    EXPECT_TRUE(SystemLog::RemoveLogSink(sink));
    // Removing the sink does not end the test's own hold on it, which Release gives up. The file
    // gains no closing line from either step.
    sink->Release();
    EXPECT_EQ(ReadWholeFile(path), expected);
}

TEST_F(LogSinkFileTest, ReplacesAnOlderFile)
{
    {
        std::ofstream old(path, std::ios::binary);
        // Much longer than the banner, so appending or overwriting without truncation would leave
        // some of these bytes behind.
        old << std::string(5000, 'o');
    }
    SetFileTestTime(23, 59, 59);
    auto* sink = new KIV::System::LogSinkFile(KIV::Core::String(path.c_str()));
    SystemLog::AddLogSink(sink);
    EXPECT_EQ(ReadWholeFile(path), BANNER);
    SystemLog::RemoveLogSink(sink);
    sink->Release();
}

TEST_F(LogSinkFileTest, TakesOverAnOpenFile)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    auto* sink = new KIV::System::LogSinkFile(file);
    // Called directly, without registering the sink. A file taken over gets no banner, and the
    // message brings its own line end.
    sink->HandleMessage("x", Log::Warning, "-*-", "01:02:03.04", "taken over\n");
    EXPECT_EQ(ReadWholeFile(path), "-*- 01:02:03.04 taken over\n");
    sink->Release();   // closes the file
}

TEST_F(LogSinkFileTest, UnopenableFileStaysSilent)
{
    const std::string missing = folder + "/no/such/folder/RELPRST.log";
    auto* sink = new KIV::System::LogSinkFile(KIV::Core::String(missing.c_str()));
    SystemLog::AddLogSink(sink);
    // The sink has no file to write to, yet logging still reports success and the sink is added
    // and removed as usual.
    EXPECT_TRUE(Log::Message("app", Log::Error, "goes nowhere"));
    EXPECT_TRUE(SystemLog::RemoveLogSink(sink));
    sink->Release();
    // The sink must not have created the missing folders or the file.
    EXPECT_NE(access(missing.c_str(), F_OK), 0);
}
