// Loading and unloading KIVSystem: what the library object starts, what a program without a
// sink of its own sees, and the order of the shutdown steps.
#include "system/Clock.h"
#include "system/Log.h"
#include "system/ProfileManager.h"
#include "system/ResourceManager.h"

#include "core/Log.h"
#include "core/StreamLocator.h"
#include "core/URL.h"
#include "core/tests/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace
{

std::string SelfPath()
{
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// Runs this test program on one case and returns what it wrote to standard error.
std::string RunProbe(const char* test)
{
    const std::string command = "KIV_NO_MESSAGE_BOX=1 '" + SelfPath() + "' --gtest_filter=" + test +
                                " --gtest_also_run_disabled_tests 2>&1 >/dev/null";
    return KIV::Core::Testing::RunCommand(command);
}

size_t CountOf(const std::string& text, const std::string& fragment)
{
    size_t count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
        ++count;
    }
    return count;
}

}

TEST(SystemLibrary, UsageExample)
{
    // Loading the library installed the log back end, registered the "file" protocol and
    // started the resource manager, the clock and the profiler; nothing had to be called.
    EXPECT_NE(dynamic_cast<KIV::System::Log*>(KIV::Core::Log::GetLogInterface()), nullptr);
    EXPECT_NE(KIV::System::ResourceManager::instance, nullptr);
    EXPECT_GE(KIV::System::Clock::GetRealTime(), 0.0);
    ASSERT_NE(KIV::System::ProfileManager::GetRootNode(), nullptr);
    EXPECT_STREQ(KIV::System::ProfileManager::GetRootNode()->GetName(), "context-0");

    char pattern[] = "/tmp/kiv-library-XXXXXX";
    ASSERT_NE(mkstemp(pattern), -1);
    KIV::Core::Stream* stream =
        KIV::Core::StreamLocator::OpenStream(KIV::Core::URL(pattern), KIV::Core::Stream::StreamMode::Read, nullptr);
    EXPECT_NE(stream, nullptr);
    if (stream) {
        stream->RemoveReference();
    }
    std::remove(pattern);
}

// Not run by itself: the case below runs it in a process of its own and reads its output.
TEST(SystemLibraryProbe, DISABLED_EveryType)
{
    KIV::Core::Log::Message("probe.channel", KIV::Core::Log::Always, "probe always");
    KIV::Core::Log::Message("probe.channel", KIV::Core::Log::Error, "probe error");
    KIV::Core::Log::Message("probe.channel", KIV::Core::Log::Assert, "probe assertion");
    KIV::Core::Log::Message("probe.other", KIV::Core::Log::Warning, "probe warning");
    KIV::Core::Log::Message("probe", KIV::Core::Log::Info, "probe info");
    KIV::Core::Log::Message("x", KIV::Core::Log::Debug, "probe debug");
}

TEST(SystemLibrary, DebuggerOutputWithoutOwnSinks)
{
    const std::string output = RunProbe("SystemLibraryProbe.DISABLED_EveryType");
    // One banner, written when the library loaded, before any message.
    EXPECT_EQ(CountOf(output, "| Application Log "), 1u) << output;
    ASSERT_EQ(output.rfind("  +-----", 0), 0u) << output;

    const char* const expected[] = {
        "    \\d\\d:\\d\\d:\\d\\d\\.\\d\\d+ probe always\n",
        "-!- \\d\\d:\\d\\d:\\d\\d\\.\\d\\d+ probe error\n",
        "-\\*- \\d\\d:\\d\\d:\\d\\d\\.\\d\\d+ probe warning\n",
        "--- \\d\\d:\\d\\d:\\d\\d\\.\\d\\d+ probe info\n",
        "    \\d\\d:\\d\\d:\\d\\d\\.\\d\\d+ probe debug\n",
    };
    for (const char* line : expected) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(std::regex_search(output, std::regex(line))) << output;
    }
    // The assertion went to the assertion box (without a display: standard error, as plain
    // text), never through a sink as a log line.
    EXPECT_FALSE(std::regex_search(output, std::regex("\\d\\d\\.\\d\\d+ probe assertion"))) << output;
}

namespace
{

// Reports, from its destructor, which services are still there when it is deleted.
class ShutdownProbe : public KIV::System::ResourceLoader
{
public:
    explicit ShutdownProbe(std::string file) : ResourceLoader(nullptr, 0), file(std::move(file)) {}
    ~ShutdownProbe() override
    {
        KIV::Core::Stream* stream = KIV::Core::StreamLocator::OpenStream(
            KIV::Core::URL(file.c_str()), KIV::Core::Stream::StreamMode::Read, nullptr);
        std::fprintf(stderr, "loader deleted; log=%d; file=%d\n", KIV::Core::Log::GetLogInterface() != nullptr,
                     stream != nullptr);
        if (stream) {
            stream->RemoveReference();
        }
    }
    bool LoadResource(KIV::System::Resource*, KIV::Core::Stream*) override { return false; }

private:
    std::string file;
};

class ProbedResource : public KIV::System::Resource
{
};

}

TEST(SystemLibraryDeathTest, ShutdownDeletesLoadersAfterTheLog)
{
    char pattern[] = "/tmp/kiv-shutdown-XXXXXX";
    ASSERT_NE(mkstemp(pattern), -1);
    // The loader stands for one another library registered: it is deleted by this library's
    // shutdown, once the log is gone, while the "file" protocol is still registered.
    EXPECT_EXIT(
        {
            KIV::System::ResourceManager::RegisterLoader<ProbedResource>(new ShutdownProbe(pattern));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "loader deleted; log=0; file=1");
    std::remove(pattern);
}

namespace
{

// Reports, when the profiler's tree is deleted, whether the log is still installed, then
// goes with it.
class ProfilerShutdownProbe : public KIV::Core::DataSourceListener
{
public:
    void OnDataSourceDestroy(KIV::Core::DataSource*) override
    {
        std::fprintf(stderr, "profiler deleted; log=%d\n", KIV::Core::Log::GetLogInterface() != nullptr);
        delete this;
    }
};

}

TEST(SystemLibraryDeathTest, ShutdownStopsTheProfilerFirst)
{
    // The profiler is the last service started and the first stopped: the log is still
    // there when its tree goes.
    EXPECT_EXIT(
        {
            KIV::System::ProfileManager::GetRootNode()->AttachListener(new ProfilerShutdownProbe());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "profiler deleted; log=1");
}
