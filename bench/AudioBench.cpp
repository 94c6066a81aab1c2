// The cost of streaming Ogg Vorbis music, against its floor: oggdec decoding the same
// 60-second file straight to /dev/null. Three cases, each reporting CPU seconds per pass of
// the whole file:
//   AudioRefillThreadStreaming  the refill thread's own CPU time while the file plays for real
//                               on OpenAL Soft's null output (a minute of wall time per pass)
//   AudioDecodeFills            the refill thread's work without the waiting: every fill of
//                               the file decoded and uploaded back to back on this thread
//   OggDecFloor                 oggdec, a separate process, measured by its CPU time
// The file is a minute of 44.1 kHz stereo made by sox and encoded by oggenc at the start.
#include "audio/Audio.h"
#include "audio/ChannelRequest.h"
#include "audio/PlaybackStream.h"
#include "audio/Sound.h"

#include "core/URL.h"
#include "core/tests/TemporaryFolder.h"
#include "system/ResourceManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace KIV::Audio;

// Removed with the music in it when the program ends.
const KIV::Core::Testing::TemporaryFolder folder("kiv-audio-bench");
const std::string music = folder.Path("minute.ogg").string();

bool MakeMusic()
{
    static const bool made = [] {
        setenv("ALSOFT_DRIVERS", "null", 0);
        const std::string wav = folder.Path("minute.wav").string();
        const std::string command = "sox -q -r 44100 -c 2 -n -b 16 '" + wav +
                                    "' synth 60 pluck 220 pluck 330 tremolo 3 40 vol 0.5 >/dev/null 2>&1 && "
                                    "oggenc -Q -q 5 -o '" + music + "' '" + wav + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }();
    return made;
}

Sound* RequestMusic()
{
    return KIV::System::ResourceManager::GetResource<Sound>(KIV::Core::URL(music.c_str()));
}

std::set<int> Threads()
{
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(std::stoi(entry.path().filename().string()));
    }
    return ids;
}

// Nanoseconds the thread has run on a processor, 0 once it has gone.
double RunTime(int thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/schedstat");
    double nanoseconds = 0.0;
    in >> nanoseconds;
    return nanoseconds;
}

void AudioRefillThreadStreaming(benchmark::State& state)
{
    if (!MakeMusic() || !Startup(16, 16)) {
        state.SkipWithError("no music file or no audio device");
        return;
    }
    for (auto _ : state) {
        Sound* sound = RequestMusic();
        ChannelRequest* playing = sound ? sound->GenerateChannelRequest() : nullptr;
        if (!playing) {
            state.SkipWithError("the music does not play");
            break;
        }
        const std::set<int> before = Threads();
        playing->Start();
        int refill = 0;
        for (int id : Threads()) {
            if (!before.count(id)) {
                refill = id;
            }
        }
        double used = 0.0;
        while (sound->GetReferenceCount() > 1) {
            used = std::max(used, RunTime(refill));
            Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        state.SetIterationTime(used * 1e-9);
        sound->RemoveReference();
    }
    Shutdown();
}
BENCHMARK(AudioRefillThreadStreaming)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void AudioDecodeFills(benchmark::State& state)
{
    if (!MakeMusic() || !Startup(16, 16)) {
        state.SkipWithError("no music file or no audio device");
        return;
    }
    long long fills = 0;
    for (auto _ : state) {
        Sound* sound = RequestMusic();
        PlaybackStream* stream = sound ? dynamic_cast<PlaybackStream*>(sound->GetPlaybackInterface()) : nullptr;
        if (!stream) {
            state.SkipWithError("the music does not load");
            break;
        }
        while (stream->Stream(sound->GetBuffer()[0], sound)) {
            ++fills;
        }
        sound->RemoveReference();
    }
    state.counters["fills"] = benchmark::Counter(double(fills), benchmark::Counter::kAvgIterations);
    Shutdown();
}
BENCHMARK(AudioDecodeFills)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

double ChildrenCPU()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void OggDecFloor(benchmark::State& state)
{
    if (!MakeMusic()) {
        state.SkipWithError("no music file");
        return;
    }
    const std::string command = "oggdec -Q -o /dev/null '" + music + "'";
    for (auto _ : state) {
        const double before = ChildrenCPU();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("oggdec failed");
            break;
        }
        state.SetIterationTime(ChildrenCPU() - before);
    }
}
BENCHMARK(OggDecFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
