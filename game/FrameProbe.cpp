/*
 * Turns successive clock readings into per-frame metrics and, once a period has run, a line of
 * averages. Each call measures against the readings saved by the one before.
 */
#include "game/FrameProbe.h"

#include "system/Metrics.h"

#include "core/CLocale.h"

#include <cstdio>
#include <ctime>

void FrameProbe::AddFrame(double now, double cpu)
{
    // A summary lasts until the next call, so read it before adding another frame.
    summary.clear();
    if (!started) {
        started = true;
        lastTime = periodStart = now;
        lastProcessor = periodProcessor = cpu;
        char line[96];
        KIV::Core::CLocale::Format(line, sizeof(line), "First frame %.0f ms after the engine started, %.0f ms of CPU",
                                   now * 1000.0, cpu * 1000.0);
        summary = line;
        return;
    }
    const double frameTime = now - lastTime;
    KIV::System::Metrics& metrics = KIV::System::Metrics::GetMetricsInterface();
    metrics("frame.time") = static_cast<float>(frameTime * 1000.0);
    metrics("frame.cpu") = static_cast<float>((cpu - lastProcessor) * 1000.0);
    lastTime = now;
    lastProcessor = cpu;
    ++frames;
    longest = frameTime > longest ? frameTime : longest;

    const double elapsed = now - periodStart;
    if (elapsed < SUMMARY_PERIOD) {
        return;
    }
    // At least one frame and a full period have passed here, so neither divisor is zero. For
    // example, 60 frames in 1.2 s with 0.3 s of CPU give 20 ms a frame, 5 ms CPU and 0.25 cores.
    const double processor = cpu - periodProcessor;
    char line[160];
    KIV::Core::CLocale::Format(
        line, sizeof(line),
        "Frame time: %d frames in %.2f s, %.2f ms a frame (longest %.2f ms), CPU %.2f ms a frame (%.2f cores)", frames, elapsed,
        elapsed * 1000.0 / frames, longest * 1000.0, processor * 1000.0 / frames, processor / elapsed);
    summary = line;
    // The closing frame's readings open the next period, so no time is lost between summaries.
    periodStart = now;
    periodProcessor = cpu;
    frames = 0;
    longest = 0.0;
}

double FrameProbe::GetProcessorTime()
{
    // std::clock counts the processor time of every thread of the process, where threads'
    // own clocks would miss the rasterizer's.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}
