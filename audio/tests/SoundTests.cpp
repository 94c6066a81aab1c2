// Sounds: their settings, the rules for making playing instances, buffers without a device,
// and the loader's choice by header among the two formats.
#include "audio/Sound.h"

#include "audio/ChannelRequest.h"
#include "audio/FileFormat.h"
#include "audio/Loader.h"
#include "audio/PlaybackInterface.h"
#include "audio/tests/AudioTestSupport.h"

#include "core/StreamMemory.h"
#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;
using KIV::Core::Log;
using KIV::Core::Testing::LogCapture;

// Checks how a sound hands its settings to the playing instances made from it, and how those
// instances are counted. A test requests a file, which gives it one reference to release at the
// end, then calls GenerateChannelRequest. The new request takes the sound's settings at that
// moment, holds a further reference and counts as live in the sound's list until it is deleted.
// Tests that load files keep a Started object alive throughout; others use a bare Sound on the
// stack.
TEST(Sound, UsageExample)
{
    Started audio(16, 16);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* sound = Request(Tone(folder, "tone.wav", "1"));
    ASSERT_NE(sound, nullptr);
    sound->SetVolume(0.7f);
    sound->SetPitch(1.25f);
    sound->SetLooping(true);

    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->GetSound(), sound);
    EXPECT_FLOAT_EQ(playing->GetVolume(), 0.7f);
    EXPECT_FLOAT_EQ(playing->GetPitch(), 1.25f);
    EXPECT_TRUE(playing->GetLooping());
    EXPECT_EQ(SourceInt(playing->GetChannel(), AL_SOURCE_STATE), AL_INITIAL);  // not started
    EXPECT_EQ(sound->GetRequests().GetLiveCount(), 1);
    // One reference belongs to the test and one to the live request. Deleting the request gives
    // its reference back even though it was never started.
    EXPECT_EQ(sound->GetReferenceCount(), 2);
    delete playing;
    EXPECT_EQ(sound->GetRequests().GetLiveCount(), 0);
    EXPECT_EQ(sound->GetReferenceCount(), 1);
    sound->RemoveReference();
}

// A bare Sound with no file behind it, so these values come from construction alone.
TEST(Sound, Defaults)
{
    Sound sound;
    EXPECT_FALSE(sound.GetLooping());
    EXPECT_FLOAT_EQ(sound.GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(sound.GetPitch(), 1.0f);
    EXPECT_FLOAT_EQ(sound.GetMinimumDistance(), 1.0f);
    // The largest finite float: by default the maximum distance sets no practical limit.
    EXPECT_FLOAT_EQ(sound.GetMaximumDistance(), 3.4028235e38f);
    EXPECT_FLOAT_EQ(sound.GetRollOffFactor(), 1.0f);
    EXPECT_EQ(sound.GetFrequency(), 0u);
    EXPECT_EQ(sound.GetNumBuffer(), 0);
    EXPECT_EQ(sound.GetPlaybackInterface(), nullptr);
    EXPECT_EQ(sound.GetRequests().GetCapacity(), 16);
    // Nothing loaded: nothing to play.
    EXPECT_EQ(sound.GenerateChannelRequest(), nullptr);
}

// A setter leaves a change bit on requests that are already alive instead of altering the values
// they hold. A request made afterwards starts with the new settings and no bits.
TEST(Sound, SettersMarkLiveRequestsOnly)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* sound = Request(Tone(folder, "tone.wav", "1"));
    ASSERT_NE(sound, nullptr);
    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->GetFlags(), 0);

    struct Case
    {
        const char* name;
        void (*change)(Sound*);
        int flags;
    };
    // The order of the rows matters, because the bits add up on the one request: the pitch row
    // still expects the volume bit, and the attenuation row expects 2 | 4 | 8 = 14.
    const Case cases[] = {
        {"volume", [](Sound* s) { s->SetVolume(0.5f); }, ChannelRequest::CHANGE_VOLUME},
        {"pitch", [](Sound* s) { s->SetPitch(2.0f); }, ChannelRequest::CHANGE_VOLUME | ChannelRequest::CHANGE_PITCH},
        {"attenuation", [](Sound* s) { s->SetAttenuation(2.0f, 20.0f, 0.5f); }, 2 | 4 | 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(sound);
        EXPECT_EQ(playing->GetFlags(), c.flags);
    }
    // The live request keeps what it was made with; a new one takes the new settings.
    EXPECT_FLOAT_EQ(playing->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(SourceFloat(playing->GetChannel(), AL_GAIN), 1.0f);
    ChannelRequest* later = sound->GenerateChannelRequest();
    ASSERT_NE(later, nullptr);
    EXPECT_FLOAT_EQ(later->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(later->GetPitch(), 2.0f);
    EXPECT_EQ(later->GetFlags(), 0);
    delete later;
    delete playing;
    sound->RemoveReference();
}

// Started gets 32 as its second number, well above 16, so the refusal comes from the sound's own
// list and its capacity of 16.
TEST(Sound, SixteenLiveRequestsAtMost)
{
    Started audio(4, 32);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* sound = Request(Tone(folder, "tone.wav", "1"));
    ASSERT_NE(sound, nullptr);
    std::vector<ChannelRequest*> live;
    for (int i = 0; i < 16; ++i) {
        live.push_back(sound->GenerateChannelRequest());
        ASSERT_NE(live.back(), nullptr);
    }
    EXPECT_EQ(sound->GenerateChannelRequest(), nullptr);
    // The test's 1 plus 16 from the requests; the refused call added none.
    EXPECT_EQ(sound->GetReferenceCount(), 17);
    // Deleting a request frees its place at once, with no Update needed. The erase drops the
    // dangling pointer, which the loop below would otherwise delete a second time.
    delete live.front();
    live.erase(live.begin());
    live.push_back(sound->GenerateChannelRequest());
    EXPECT_NE(live.back(), nullptr);
    for (ChannelRequest* request : live) {
        delete request;
    }
    EXPECT_EQ(sound->GetReferenceCount(), 1);
    sound->RemoveReference();
}

// Requesting the same file again returns the same object with a second reference. For a stream
// that alone is enough to be refused, even with no live request; once the extra reference is gone,
// playing works.
TEST(Sound, AStreamHeldTwiceIsRefused)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    const std::string file = folder.OggEnc("music.ogg", Tone(folder, "music.wav", "1"));
    Sound* music = Request(file);
    ASSERT_NE(music, nullptr);
    Sound* again = Request(file);
    ASSERT_EQ(again, music);
    EXPECT_EQ(music->GenerateChannelRequest(), nullptr);
    EXPECT_EQ(music->GetRequests().GetLiveCount(), 0);
    again->RemoveReference();
    ChannelRequest* playing = music->GenerateChannelRequest();
    EXPECT_NE(playing, nullptr);
    delete playing;
    music->RemoveReference();
}

TEST(Sound, HeadersChooseTheFormat)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    const std::string wav = Tone(folder, "tone.wav", "1");
    // Each file under the other's extension: the first bytes decide, not the name.
    const std::string ogg = folder.OggEnc("tone.ogg", wav);
    std::filesystem::rename(wav, folder.File("really-wav.ogg"));
    std::filesystem::rename(ogg, folder.File("really-ogg.wav"));
    Sound* fromWAV = Request(folder.File("really-wav.ogg"));
    Sound* fromOGG = Request(folder.File("really-ogg.wav"));
    ASSERT_TRUE(fromWAV && fromOGG);
    EXPECT_TRUE(fromWAV->IsLoaded());
    EXPECT_TRUE(fromOGG->IsLoaded());
    // Whether the playback interface streams shows which format took the file.
    EXPECT_FALSE(fromWAV->GetPlaybackInterface()->IsStream());
    EXPECT_TRUE(fromOGG->GetPlaybackInterface()->IsStream());
    fromWAV->RemoveReference();
    fromOGG->RemoveReference();

    LogCapture log;
    const std::string other = folder.Write("other.wav", {'M', 'T', 'h', 'd', 0, 0, 0, 6});
    // These first bytes match neither format, yet Request still returns a sound. A caller must
    // therefore ask IsLoaded, as a null check is not enough, and must still release the reference.
    Sound* unknown = Request(other);
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(unknown->IsLoaded());
    EXPECT_TRUE(log.Contains("Failed to find resource loader for stream " + other));
    unknown->RemoveReference();
}

// GenerateBuffer keeps its count of 3 without a device and fills the names with 0, which in OpenAL
// means no buffer. Shutdown comes first so that the result does not depend on an earlier test.
TEST(Sound, WithoutAudioBuffersAreNamedZero)
{
    Shutdown();
    Sound sound;
    sound.GenerateBuffer(3);
    ASSERT_EQ(sound.GetNumBuffer(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sound.GetBuffer()[i], 0u);
    }
}

TEST(Sound, TheLoaderTakesOnlySounds)
{
    class NotASound : public KIV::System::Resource
    {
    };
    Loader loader(new FileFormatWAV());
    EXPECT_EQ(loader.GetHeaderLength(), 4);
    // The length is given explicitly so that the comparison does not rely on a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loader.GetHeader()), 4), "RIFF");
    NotASound resource;
    KIV::Core::StreamMemory* stream = new KIV::Core::StreamMemory();
    LogCapture log;
    EXPECT_FALSE(loader.LoadResource(&resource, stream));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].channel, "sound");
    EXPECT_EQ(log.lines[0].type, Log::Error);
    EXPECT_TRUE(log.Contains("is not a sound."));
    // A failed load leaves the test's own reference to the stream in place, so it is released
    // here.
    stream->RemoveReference();
}

}
