// Frame figures anyone can read: the time from one frame to the next and the processor time
// the whole process (the GL driver's threads included) spent on it, gathered each frame in the
// engine's metrics probes "frame.time" and "frame.cpu" (milliseconds) and summed up once a
// second as one line, which the game logs at Debug.
//
//     probe.AddFrame(OSLayer::GetElapsedTime(), FrameProbe::GetProcessorTime());
//     if (probe.HasSummary()) { ... probe.GetSummary() ... }
#pragma once

#include <string>

class FrameProbe
{
public:
    static constexpr double SUMMARY_PERIOD = 1.0;  // seconds between summaries

    // One frame ended at real time now (seconds since the engine started), with cpu seconds
    // of processor time used by the process so far. The first call starts the count.
    void AddFrame(double now, double cpu);

    bool HasSummary() const { return !summary.empty(); }  // the first frame, or a period closed
    // "First frame 531 ms after the engine started, 402 ms of CPU" after the first frame, then
    // "Frame time: 60 frames in 1.00 s, 16.67 ms a frame (longest 18.20 ms), CPU 4.31 ms a
    // frame (0.26 cores)" once a second; empty between.
    const std::string& GetSummary() const { return summary; }

    static double GetProcessorTime();  // seconds, every thread of the process

private:
    bool started = false;
    double lastTime = 0.0;
    double lastProcessor = 0.0;
    double periodStart = 0.0;
    double periodProcessor = 0.0;
    int frames = 0;
    double longest = 0.0;
    std::string summary;
};
