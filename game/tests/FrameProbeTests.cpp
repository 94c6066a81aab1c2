// The frame-time probe: the first frame's line, one summary a second with the frame time, the
// longest frame and the CPU per frame, and the values it hands to the engine's metrics.
#include "game/FrameProbe.h"

#include "core/StreamMemory.h"
#include "system/Metrics.h"

#include "core/tests/CommaLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The metrics' lines about the probe's two values.
std::string FrameMetrics()
{
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
    KIV::System::Metrics::GetMetricsInterface().WriteMetrics(stream);
    std::string text(stream->Length(), '\0');
    stream->Seek(0, 0);
    stream->Read(text.data(), unsigned(text.size()));
    stream->RemoveReference();
    std::string lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start + 1);
        if (line.rfind("metrics.frame.time,", 0) == 0 || line.rfind("metrics.frame.cpu,", 0) == 0) {
            lines += line;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

}

TEST(FrameProbe, UsageExample)
{
    // Times in sixty-fourths of a second, exact in binary: 64 frames make the second.
    FrameProbe probe;
    double now = 0.5;
    double cpu = 0.25;
    probe.AddFrame(now, cpu);
    EXPECT_EQ(probe.GetSummary(), "First frame 500 ms after the engine started, 250 ms of CPU");
    for (int frame = 1; frame <= 64; ++frame) {
        SCOPED_TRACE(frame);
        now += frame == 10 ? 3.0 / 64.0 : 1.0 / 64.0;  // one frame takes three
        cpu += 1.0 / 256.0;
        probe.AddFrame(now, cpu);
        EXPECT_EQ(probe.HasSummary(), frame == 62);
        if (probe.HasSummary()) {
            EXPECT_EQ(probe.GetSummary(), "Frame time: 62 frames in 1.00 s, 16.13 ms a frame (longest 46.88 ms), "
                                          "CPU 3.91 ms a frame (0.24 cores)");
        }
    }
    EXPECT_EQ(probe.GetSummary(), "");
    // The metrics keep every frame: calls, the sum, the longest and the shortest, in ms.
    EXPECT_EQ(FrameMetrics(), "metrics.frame.time,64,1031.2500,46.8750,15.6250\n"
                              "metrics.frame.cpu,64,250.0000,3.9062,3.9062\n");
}

// The summary goes to the log, which scripts read: a point, whatever the host program's locale.
TEST(FrameProbe, SummaryIgnoresTheProcessLocale)
{
    KIV::Core::Testing::CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no comma-decimal locale could be set (localedef, package locales)";
    FrameProbe probe;
    probe.AddFrame(0.0, 0.0);
    probe.AddFrame(1.25, 0.5);
    EXPECT_EQ(probe.GetSummary(), "Frame time: 1 frames in 1.25 s, 1250.00 ms a frame (longest 1250.00 ms), "
                                  "CPU 500.00 ms a frame (0.40 cores)");
}
