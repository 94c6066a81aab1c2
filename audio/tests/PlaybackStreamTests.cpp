// Streamed playback of Ogg Vorbis files made by sox and oggenc, on the null output: the two
// buffers, the refill thread, the end of a sound, looping, stopping and replaying.
#include "audio/PlaybackStream.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"
#include "audio/Source.h"
#include "audio/tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;

// Stereo 16-bit at 44100 Hz: one fill of 131,072 bytes holds 32,768 frames, about 0.74 s.
std::string Music(const Folder& folder, const std::string& name, const std::string& length)
{
    return folder.Sox(name, "-r 44100 -c 2 -n -b 16 OUT synth " + length + " sine 441 vol 0.5");
}

PlaybackStream* StreamOf(Sound* sound)
{
    return dynamic_cast<PlaybackStream*>(sound->GetPlaybackInterface());
}

TEST(PlaybackStream, UsageExample)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* music = Request(folder.OggEnc("music.ogg", Music(folder, "music.wav", "3")));
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->IsLoaded());
    music->SetLooping(true);

    ChannelRequest* playing = music->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    const unsigned int channel = playing->GetChannel();
    // Both buffers are full and queued before the request starts.
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(BufferInt(music->GetBuffer()[0], AL_SIZE), PlaybackStream::FILL_SIZE);
    EXPECT_EQ(BufferInt(music->GetBuffer()[1], AL_SIZE), PlaybackStream::FILL_SIZE);
    EXPECT_EQ(SourceInt(channel, AL_LOOPING), AL_FALSE);  // looping is the decoder's rewind

    playing->Start();
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FALSE(StreamOf(music)->IsStopped(playing));
    Update();
    EXPECT_EQ(music->GetReferenceCount(), 2);

    // Stop ends the refill thread; the next update frees the request and empties the source.
    playing->Stop();
    EXPECT_TRUE(WaitUntil([&] { return music->GetReferenceCount() == 1; }));
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 0);
    EXPECT_NE(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    music->RemoveReference();
}

TEST(PlaybackStream, FillsByLength)
{
    struct Case
    {
        const char* length;
        bool looping;
        int queued;
        int firstSize;
    };
    // 13,200 frames are 52,800 bytes: a looping sound that short fills both buffers by
    // rewinding, a non-looping one fills only the first and still plays.
    const Case cases[] = {
        {"13200s", true, 2, PlaybackStream::FILL_SIZE},
        {"13200s", false, 1, 52800},
        {"40000s", false, 2, PlaybackStream::FILL_SIZE},
    };
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.length) + (c.looping ? " looping" : ""));
        const std::string name = "sound" + std::to_string(index++);
        Sound* sound = Request(folder.OggEnc(name + ".ogg", Music(folder, name + ".wav", c.length)));
        ASSERT_NE(sound, nullptr);
        sound->SetLooping(c.looping);
        ChannelRequest* playing = sound->GenerateChannelRequest();
        ASSERT_NE(playing, nullptr);
        EXPECT_EQ(SourceInt(playing->GetChannel(), AL_BUFFERS_QUEUED), c.queued);
        EXPECT_EQ(BufferInt(sound->GetBuffer()[0], AL_SIZE), c.firstSize);
        delete playing;
        EXPECT_EQ(sound->GetReferenceCount(), 1);
        sound->RemoveReference();
    }
}

TEST(PlaybackStream, ANonLoopingSoundEndsAndIsFreed)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* sound = Request(folder.OggEnc("short.ogg", Music(folder, "short.wav", "0.3")));
    ASSERT_NE(sound, nullptr);

    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE(play);
        ChannelRequest* playing = sound->GenerateChannelRequest();
        ASSERT_NE(playing, nullptr);
        // A replay starts from the beginning: the first fill is the whole sound again.
        EXPECT_EQ(SourceInt(playing->GetChannel(), AL_BUFFERS_QUEUED), 1);
        EXPECT_EQ(BufferInt(sound->GetBuffer()[0], AL_SIZE), 13230 * 4);
        // Not started yet: the end of the earlier play does not count as this one's.
        Update();
        EXPECT_EQ(sound->GetReferenceCount(), 2);
        playing->Start();
        EXPECT_TRUE(WaitUntil([&] { return sound->GetReferenceCount() == 1; }));
    }
    sound->RemoveReference();
}

TEST(PlaybackStream, AStreamPlaysOneRequestAtATime)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* music = Request(folder.OggEnc("music.ogg", Music(folder, "music.wav", "2")));
    ASSERT_NE(music, nullptr);

    ChannelRequest* first = music->GenerateChannelRequest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(music->GenerateChannelRequest(), nullptr);
    EXPECT_EQ(music->GetRequests().GetLiveCount(), 1);
    first->Start();
    first->Stop();
    EXPECT_TRUE(WaitUntil([&] { return music->GetReferenceCount() == 1; }));
    ChannelRequest* second = music->GenerateChannelRequest();
    EXPECT_NE(second, nullptr);
    delete second;
    music->RemoveReference();
}

TEST(PlaybackStream, TheGameShutdownOrderLeavesNothingBehind)
{
    // Stop, delete, release the sound, then shut audio down: the refill thread is gone before
    // the decoder, and the buffers leave the source so that they can be deleted.
    Started audio(16, 16);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* music = Request(folder.OggEnc("music.ogg", Music(folder, "music.wav", "3")));
    ASSERT_NE(music, nullptr);
    music->SetVolume(0.7f);
    music->SetLooping(true);
    Source* speaker = new Source();
    ChannelRequest* playing = speaker->Play(music);
    ASSERT_NE(playing, nullptr);
    const unsigned int channel = playing->GetChannel();
    playing->Start();
    Update();

    const unsigned int buffers[2] = {music->GetBuffer()[0], music->GetBuffer()[1]};
    playing->Stop();
    delete playing;
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(SourceInt(channel, AL_BUFFER), 0);
    music->RemoveReference();
    EXPECT_FALSE(alIsBuffer(buffers[0]));
    EXPECT_FALSE(alIsBuffer(buffers[1]));
    delete speaker;
}

TEST(PlaybackStream, AStreamRequestWithoutAChannelDoesNothing)
{
    Started audio(0, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* music = Request(folder.OggEnc("music.ogg", Music(folder, "music.wav", "1")));
    ASSERT_NE(music, nullptr);
    ChannelRequest* playing = music->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->GetChannel(), 0u);
    playing->Start();
    playing->Pause();
    playing->Stop();
    Update();
    EXPECT_EQ(music->GetReferenceCount(), 2);
    delete playing;
    EXPECT_EQ(music->GetReferenceCount(), 1);
    music->RemoveReference();
}

TEST(PlaybackStream, DeletingAPlayingStreamRequestStopsItsThread)
{
    Started audio(2, 2);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* music = Request(folder.OggEnc("music.ogg", Music(folder, "music.wav", "3")));
    ASSERT_NE(music, nullptr);
    music->SetLooping(true);
    ChannelRequest* playing = music->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    const unsigned int channel = playing->GetChannel();
    playing->Start();
    delete playing;  // without Stop
    EXPECT_TRUE(StreamOf(music)->IsStopped(nullptr));
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 0);

    // The channel takes a new stream at once.
    ChannelRequest* again = music->GenerateChannelRequest();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SourceInt(again->GetChannel(), AL_BUFFERS_QUEUED), 2);
    again->Start();
    EXPECT_EQ(SourceInt(again->GetChannel(), AL_SOURCE_STATE), AL_PLAYING);
    delete again;
    music->RemoveReference();
}

}
