// Ogg Vorbis sounds from files that oggenc and sox write: what the loader finds, and the
// files it refuses.
#include "audio/FileFormat.h"

#include "audio/PlaybackStreamOGG.h"
#include "audio/Sound.h"
#include "audio/tests/AudioTestSupport.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;
using KIV::Core::Log;
using KIV::Core::Testing::LogCapture;

// Starts audio on 4 channels and 4 requests for each test and makes Ogg Vorbis files in two steps,
// sox for the WAV and oggenc for the encoding.
class FileFormatOGGTest : public StartedAudioTest<4, 4>
{
protected:

    // The input holds sox's options for rate and channels, which carry through to the encoded
    // file. A name yields two files in the test's folder, "mono" giving mono.wav and mono.ogg, so
    // names must differ within a test.
    std::string Encoded(const std::string& name, const std::string& input)
    {
        return folder.OggEnc(name + ".ogg", folder.Sox(name + ".wav", input + " -n -b 16 OUT synth 0.5 sine 440 vol 0.5"));
    }
};

TEST_F(FileFormatOGGTest, UsageExample)
{
    Sound* sound = Request(Encoded("mono", "-r 32000 -c 1"));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsLoaded());
    EXPECT_EQ(sound->GetFormat(), AL_FORMAT_MONO16);
    EXPECT_EQ(sound->GetFrequency(), 32000u);
    // Two buffers, where a WAV sound has one: the stream is decoded piece by piece into buffers
    // that take turns in the channel's queue.
    ASSERT_EQ(sound->GetNumBuffer(), 2);
    EXPECT_NE(sound->GetBuffer()[0], 0u);
    EXPECT_NE(sound->GetBuffer()[1], 0u);
    ASSERT_NE(dynamic_cast<PlaybackStreamOGG*>(sound->GetPlaybackInterface()), nullptr);
    EXPECT_TRUE(sound->GetPlaybackInterface()->IsStream());
    sound->RemoveReference();
}

TEST_F(FileFormatOGGTest, FormatsPlayed)
{
    struct Case
    {
        const char* input;
        int format;
        unsigned int frequency;
    };
    // The format is 16-bit in each case, as the loader asks for 16-bit samples whatever the file;
    // the channel count picks mono or stereo.
    const Case cases[] = {
        {"-r 8000 -c 1", AL_FORMAT_MONO16, 8000},
        {"-r 44100 -c 2", AL_FORMAT_STEREO16, 44100},
        {"-r 48000 -c 2", AL_FORMAT_STEREO16, 48000},
    };
    // Numbers the files, sound0, sound1 and sound2, so that no case overwrites or reloads
    // another's.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Sound* sound = Request(Encoded("sound" + std::to_string(index++), c.input));
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsLoaded());
        EXPECT_EQ(sound->GetFormat(), c.format);
        EXPECT_EQ(sound->GetFrequency(), c.frequency);
        sound->RemoveReference();
    }
}

TEST_F(FileFormatOGGTest, UnplayableFilesFailWithALine)
{
    const std::vector<unsigned char> good = ReadBytes(Encoded("good", "-r 44100 -c 1"));
    ASSERT_GT(good.size(), 200u);
    // Starts like an Ogg file, so it gets as far as libvorbisfile, but the 296 bytes that follow
    // the four letters form no valid page.
    std::vector<unsigned char> garbage = {'O', 'g', 'g', 'S'};
    garbage.resize(300, 0x5A);
    // The first Ogg page of a Vorbis file takes 58 bytes (27 of header, one segment length, 30 of
    // identification header). Sixty bytes therefore keep that page and lose the comment and setup
    // headers.
    const std::vector<unsigned char> cut(good.begin(), good.begin() + 60);

    struct Case
    {
        const char* name;
        std::string file;
        const char* line;
    };
    const Case cases[] = {
        {"three channels", Encoded("surround", "-r 44100 -c 3"), "3 channels at 44100 Hz are not supported."},
        {"not Vorbis after the capture pattern", folder.Write("garbage.ogg", garbage),
            "libvorbisfile cannot open it (error -132)."},
        {"cut inside the headers", folder.Write("cut.ogg", cut), "libvorbisfile cannot open it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Sound* sound = Request(c.file);
        // A file that fails to load still yields a Sound, not null. It reports itself as not
        // loaded, refuses requests, and has to be released like a good one.
        ASSERT_NE(sound, nullptr);
        EXPECT_FALSE(sound->IsLoaded());
        EXPECT_EQ(sound->GetPlaybackInterface(), nullptr);
        EXPECT_EQ(sound->GenerateChannelRequest(), nullptr);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0].channel, "sound");
        EXPECT_EQ(log.lines[0].type, Log::Error);
        // rfind from position 0 that returns 0 means "starts with". This lets the last case leave
        // out the error number, and the newline at the end need not be given.
        EXPECT_EQ(log.lines[0].text.rfind("Ogg Vorbis file " + c.file + ": " + c.line, 0), 0u) << log.lines[0].text;
        sound->RemoveReference();
    }
}

}
