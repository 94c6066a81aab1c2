// What is heard, through OpenAL Soft's wave-file output: each device opened writes the mix to
// a file of this process as 32-bit float stereo at 44100 Hz, in real time, complete once the
// device is closed. The tests play, shut audio down and read the file back.
#include "audio/Audio.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"
#include "audio/tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;

const std::string outputFile = ProcessFile("out.wav").string();

const bool configured = [] {
    ConfigureOpenAL("[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\nsample-type=float32\n"
                    "[wave]\nfile=" + outputFile + "\n",
        "wave", false);
    return true;
}();

const int RATE = 44100;

// The mix as written: interleaved left and right samples.
struct Output
{
    std::vector<float> samples;

    std::size_t Frames() const { return samples.size() / 2; }
    float At(std::size_t frame) const { return std::max(std::fabs(samples[2 * frame]), std::fabs(samples[2 * frame + 1])); }

    // The first and one past the last frame louder than the threshold; (0, 0) when none is.
    std::pair<std::size_t, std::size_t> Sounding(float threshold = 0.01f) const
    {
        std::size_t first = 0;
        while (first < Frames() && At(first) <= threshold) {
            ++first;
        }
        std::size_t end = Frames();
        while (end > first && At(end - 1) <= threshold) {
            --end;
        }
        return first < end ? std::make_pair(first, end) : std::make_pair(std::size_t(0), std::size_t(0));
    }

    float Peak(std::size_t first, std::size_t end) const
    {
        float peak = 0.0f;
        for (std::size_t i = first; i < end; ++i) {
            peak = std::max(peak, At(i));
        }
        return peak;
    }

    float RMS(std::size_t first, std::size_t end) const
    {
        double sum = 0.0;
        for (std::size_t i = first; i < end; ++i) {
            sum += double(samples[2 * i]) * samples[2 * i] + double(samples[2 * i + 1]) * samples[2 * i + 1];
        }
        return end > first ? float(std::sqrt(sum / double(2 * (end - first)))) : 0.0f;
    }
};

Output ReadOutput()
{
    Output output;
    const std::vector<unsigned char> bytes = ReadBytes(outputFile);
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            std::uint16_t channels, bits;
            std::uint32_t rate;
            std::memcpy(&channels, &bytes[at + 10], 2);
            std::memcpy(&rate, &bytes[at + 12], 4);
            std::memcpy(&bits, &bytes[at + 22], 2);
            EXPECT_EQ(channels, 2);
            EXPECT_EQ(rate, std::uint32_t(RATE));
            EXPECT_EQ(bits, 32);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            const std::size_t count = std::min<std::size_t>(size, bytes.size() - at - 8) / 4;
            output.samples.resize(count & ~std::size_t(1));
            std::memcpy(output.samples.data(), &bytes[at + 8], output.samples.size() * 4);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return output;
}

// Bytes the device has written so far: the file grows as the mix is made.
std::uintmax_t Written()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(outputFile, error);
    return error ? 0 : size;
}

// Plays the sound once at the volume on a device of its own and returns what was heard.
Output PlayOnce(const std::string& file, float volume, bool looping = false)
{
    EXPECT_TRUE(Startup(4, 4));
    Sound* sound = Request(file);
    EXPECT_NE(sound, nullptr);
    if (!sound) {
        Shutdown();
        return Output();
    }
    sound->SetVolume(volume);
    sound->SetLooping(looping);
    ChannelRequest* playing = sound->GenerateChannelRequest();
    EXPECT_NE(playing, nullptr);
    if (playing) {
        playing->Start();
        EXPECT_TRUE(WaitUntil([&] { return sound->GetReferenceCount() == 1; }));
    }
    sound->RemoveReference();
    Shutdown();
    return ReadOutput();
}

TEST(WaveOutput, UsageExample)
{
    ASSERT_TRUE(configured);
    Folder folder;
    const std::string tone = folder.Sox("tone.wav", "-r 44100 -c 1 -n -b 16 OUT synth 0.5 sine 441 vol 0.5");

    const Output full = PlayOnce(tone, 1.0f);
    const Output quieter = PlayOnce(tone, 0.7f);
    const auto [fullFirst, fullEnd] = full.Sounding();
    const auto [quieterFirst, quieterEnd] = quieter.Sounding();
    ASSERT_GT(fullEnd, fullFirst);
    ASSERT_GT(quieterEnd, quieterFirst);

    // A gain of 0.7 comes out at 0.7 of the amplitude, for the whole half second.
    const float ratio = quieter.RMS(quieterFirst, quieterEnd) / full.RMS(fullFirst, fullEnd);
    EXPECT_NEAR(ratio, 0.7f, 0.01f);
    EXPECT_NEAR(quieter.Peak(quieterFirst, quieterEnd) / full.Peak(fullFirst, fullEnd), 0.7f, 0.01f);
    EXPECT_NEAR(double(fullEnd - fullFirst), 0.5 * RATE, 0.005 * RATE);
    EXPECT_NEAR(double(quieterEnd - quieterFirst), 0.5 * RATE, 0.005 * RATE);
}

TEST(WaveOutput, AStreamedSoundIsHeardToItsEnd)
{
    struct Case
    {
        const char* length;
        double seconds;
    };
    // Shorter than one fill; a little more than both buffers; several refills. The queued tail
    // of a sound that does not loop plays out before its request is freed.
    const Case cases[] = {{"0.3", 0.3}, {"1.6", 1.6}, {"2.5", 2.5}};
    Folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name = std::string("tone-") + c.length;
        const std::string music = folder.OggEnc(name + ".ogg",
            folder.Sox(name + ".wav", std::string("-r 44100 -c 2 -n -b 16 OUT synth ") + c.length + " sine 441 vol 0.5"));
        const Output heard = PlayOnce(music, 1.0f);
        const auto [first, end] = heard.Sounding();
        EXPECT_NEAR(double(end - first) / RATE, c.seconds, 0.01);
        // No gap anywhere inside: every 10 ms carries the tone.
        const float rms = heard.RMS(first, end);
        for (std::size_t at = first; at + 441 <= end; at += 441) {
            ASSERT_GT(heard.RMS(at, at + 441), 0.5f * rms) << "a gap at " << double(at - first) / RATE << " s";
        }
    }
}

TEST(WaveOutput, LoopingMusicHasNoGaps)
{
    // 132 whole periods: each pass ends where the next begins. Far shorter than one fill, so
    // every fill rewinds the decoder several times.
    Folder folder;
    const std::string music = folder.OggEnc("loop.ogg",
        folder.Sox("loop.wav", "-r 44100 -c 2 -n -b 16 OUT synth 13200s sine 441 vol 0.5"));
    ASSERT_TRUE(Startup(16, 16));
    Sound* sound = Request(music);
    ASSERT_NE(sound, nullptr);
    sound->SetLooping(true);
    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    playing->Start();
    // Three seconds of mix, eight bytes a frame, past however long the device ran before.
    const std::uintmax_t start = Written();
    EXPECT_TRUE(WaitUntil([&] { return Written() > start + std::uintmax_t(3 * RATE * 8); }));
    EXPECT_EQ(sound->GetReferenceCount(), 2);  // still playing
    playing->Stop();
    delete playing;
    sound->RemoveReference();
    Shutdown();

    const Output heard = ReadOutput();
    const auto [first, end] = heard.Sounding();
    ASSERT_GT(end - first, std::size_t(2.5 * RATE));
    const float rms = heard.RMS(first, end);
    for (std::size_t at = first; at + 441 <= end; at += 441) {
        ASSERT_GT(heard.RMS(at, at + 441), 0.5f * rms) << "a gap at " << double(at - first) / RATE << " s";
    }
}

// WAV files in the extensible form (format tag 0xFFFE with the PCM sub-format), as libsndfile
// writes them, are heard exactly as the plain PCM files they were made from.
TEST(WaveOutput, ExtensiblePCMSoundsAsPlainPCM)
{
    struct Case
    {
        const char* format;
        const char* encoding;
    };
    // The device's own rate, so that nothing is resampled; each stereo channel has a tone of
    // its own.
    const Case cases[] = {
        {"-r 44100 -c 1 -n -b 16 OUT synth 0.1 sine 441 vol 0.5", "-pcm16"},
        {"-r 44100 -c 2 -n -b 16 OUT synth 0.1 sine 441 sine 882 vol 0.5", "-pcm16"},
        {"-r 44100 -c 1 -n -b 8 OUT synth 0.1 sine 441 vol 0.5", "-pcmu8"},
        {"-r 44100 -c 2 -n -b 8 OUT synth 0.1 sine 441 sine 882 vol 0.5", "-pcmu8"},
    };
    Folder folder;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = "tone" + std::to_string(index++);
        const std::string plain = folder.Sox(name + ".wav", c.format);
        const std::string extensible = folder.SndfileConvert(name + ".wavex", c.encoding, plain);
        const Output expected = PlayOnce(plain, 1.0f);
        const Output heard = PlayOnce(extensible, 1.0f);
        const auto [expectedFirst, expectedEnd] = expected.Sounding();
        const auto [first, end] = heard.Sounding();
        ASSERT_NEAR(double(expectedEnd - expectedFirst), 0.1 * RATE, 0.005 * RATE);
        ASSERT_EQ(end - first, expectedEnd - expectedFirst);
        for (std::size_t i = 0; i < end - first; ++i) {
            ASSERT_EQ(heard.samples[2 * (first + i)], expected.samples[2 * (expectedFirst + i)]) << "left, frame " << i;
            ASSERT_EQ(heard.samples[2 * (first + i) + 1], expected.samples[2 * (expectedFirst + i) + 1])
                << "right, frame " << i;
        }
    }
}

}
