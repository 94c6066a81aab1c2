// Playing instances on the null output: the source settings taken from the sound, pausing
// and resuming, and a channel left at rest for its next request.
#include "audio/ChannelRequest.h"

#include "audio/Sound.h"
#include "audio/tests/AudioTestSupport.h"

#include "core/Matrix.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;

using ChannelRequestTest = ToneTest<1, 4>;

TEST_F(ChannelRequestTest, UsageExample)
{
    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    const unsigned int channel = playing->GetChannel();
    EXPECT_EQ(SourceInt(channel, AL_BUFFER), int(sound->GetBuffer()[0]));
    playing->Start();
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FALSE(playing->Interrupted());
    playing->Pause();
    EXPECT_TRUE(playing->IsPaused());
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PAUSED);
    EXPECT_FALSE(playing->Interrupted());  // paused is not interrupted
    playing->Resume();
    EXPECT_FALSE(playing->IsPaused());
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    playing->Stop();
    EXPECT_TRUE(playing->Interrupted());
    Update();  // stopped: freed
    EXPECT_EQ(sound->GetReferenceCount(), 1);
}

TEST_F(ChannelRequestTest, SourceSettingsComeFromTheSound)
{
    struct Case
    {
        const char* name;
        float volume, pitch, minimum, maximum, rollOff;
        bool looping;
        float sourceRollOff, referenceDistance, maximumDistance;
    };
    // Attenuation off (roll-off 0) leaves the distances as OpenAL's defaults.
    const Case cases[] = {
        {"the defaults", 1.0f, 1.0f, 1.0f, 3.4028235e38f, 1.0f, false, 1.0f, 1.0f, 3.4028235e38f},
        {"the game's music", 0.7f, 1.0f, 1.0f, 3.4028235e38f, 1.0f, true, 1.0f, 1.0f, 3.4028235e38f},
        {"attenuated", 0.5f, 1.5f, 2.0f, 50.0f, 0.25f, false, 0.25f, 2.0f, 50.0f},
        {"no attenuation", 1.0f, 0.5f, 4.0f, 8.0f, 0.0f, true, 0.0f, 1.0f, 3.4028235e38f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound->SetVolume(c.volume);
        sound->SetPitch(c.pitch);
        sound->SetAttenuation(c.minimum, c.maximum, c.rollOff);
        sound->SetLooping(c.looping);
        // The one channel was left by the last request with its own settings.
        ChannelRequest* playing = sound->GenerateChannelRequest();
        ASSERT_NE(playing, nullptr);
        const unsigned int channel = playing->GetChannel();
        ASSERT_NE(channel, 0u);
        EXPECT_FLOAT_EQ(SourceFloat(channel, AL_GAIN), c.volume);
        EXPECT_FLOAT_EQ(SourceFloat(channel, AL_PITCH), c.pitch);
        EXPECT_FLOAT_EQ(SourceFloat(channel, AL_ROLLOFF_FACTOR), c.sourceRollOff);
        EXPECT_FLOAT_EQ(SourceFloat(channel, AL_REFERENCE_DISTANCE), c.referenceDistance);
        EXPECT_FLOAT_EQ(SourceFloat(channel, AL_MAX_DISTANCE), c.maximumDistance);
        EXPECT_EQ(SourceInt(channel, AL_LOOPING), c.looping ? AL_TRUE : AL_FALSE);
        EXPECT_EQ(SourceInt(channel, AL_SOURCE_RELATIVE), AL_TRUE);
        EXPECT_FLOAT_EQ(playing->GetMinimumDistance(), c.minimum);
        EXPECT_FLOAT_EQ(playing->GetMaximumDistance(), c.maximum);
        EXPECT_FLOAT_EQ(playing->GetRollOffFactor(), c.rollOff);
        EXPECT_FALSE(playing->IsPaused());
        EXPECT_EQ(playing->GetFlags(), 0);
        delete playing;
        // A deleted distance set is not carried on: the OpenAL defaults come back for the
        // next case only through its own settings.
        alSourcef(channel, AL_REFERENCE_DISTANCE, 1.0f);
        alSourcef(channel, AL_MAX_DISTANCE, 3.4028235e38f);
    }
}

TEST_F(ChannelRequestTest, PlacementReachesTheSource)
{
    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    const unsigned int channel = playing->GetChannel();
    KIV::Core::Matrix placed;
    placed[12] = 1.0f;
    placed[13] = 2.0f;
    placed[14] = 3.0f;
    playing->UpdatePosition(placed);
    playing->UpdateVelocity(KIV::Core::Vector3<float>(4.0f, 5.0f, 6.0f));
    playing->UpdateDirection(placed);
    ALfloat position[3], velocity[3], direction[3];
    alGetSourcefv(channel, AL_POSITION, position);
    alGetSourcefv(channel, AL_VELOCITY, velocity);
    alGetSourcefv(channel, AL_DIRECTION, direction);
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[2], 3.0f);
    EXPECT_FLOAT_EQ(velocity[1], 5.0f);
    EXPECT_FLOAT_EQ(direction[0], 0.0f);
    EXPECT_FLOAT_EQ(direction[1], 0.0f);
    EXPECT_FLOAT_EQ(direction[2], 0.0f);
    delete playing;
}

TEST_F(ChannelRequestTest, ADeletedRequestLeavesItsChannelAtRest)
{
    // Deleted while it plays and loops: OpenAL would refuse the next request's buffer on a
    // source still playing, so the channel must have been stopped and emptied.
    sound->SetLooping(true);
    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    const unsigned int channel = playing->GetChannel();
    playing->Start();
    delete playing;
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(channel, AL_BUFFER), 0);

    Sound* other = Request(folder.Sox("other.wav", "-r 11025 -c 2 -n -b 8 OUT synth 0.2 sine 220 vol 0.5"));
    ASSERT_NE(other, nullptr);
    alGetError();
    ChannelRequest* next = other->GenerateChannelRequest();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetChannel(), channel);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(SourceInt(channel, AL_BUFFER), int(other->GetBuffer()[0]));
    EXPECT_EQ(SourceInt(channel, AL_LOOPING), AL_FALSE);
    next->Start();
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    delete next;
    other->RemoveReference();

    // A stream after a looping sound: the channel must not loop its queue, or no buffer
    // would ever come back for refilling.
    sound->SetLooping(true);
    ChannelRequest* looping = sound->GenerateChannelRequest();
    ASSERT_NE(looping, nullptr);
    looping->Start();
    EXPECT_EQ(SourceInt(channel, AL_LOOPING), AL_TRUE);
    delete looping;
    Sound* music = Request(folder.OggEnc("music.ogg", folder.File("tone.wav")));
    ASSERT_NE(music, nullptr);
    music->SetLooping(true);
    ChannelRequest* streamed = music->GenerateChannelRequest();
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->GetChannel(), channel);
    EXPECT_EQ(SourceInt(channel, AL_LOOPING), AL_FALSE);
    EXPECT_EQ(SourceInt(channel, AL_BUFFERS_QUEUED), 2);
    EXPECT_TRUE(streamed->GetLooping());
    delete streamed;
    music->RemoveReference();
}

TEST_F(ChannelRequestTest, ALoopingRequestLivesUntilStopped)
{
    sound->SetLooping(true);
    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    playing->Start();
    Update();
    Update();
    EXPECT_EQ(sound->GetReferenceCount(), 2);
    playing->Stop();
    Update();
    EXPECT_EQ(sound->GetReferenceCount(), 1);
}

TEST_F(ChannelRequestTest, ResetForgetsWithoutReleasing)
{
    ChannelRequest* playing = sound->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    playing->SetFlag(ChannelRequest::CHANGE_PITCH);
    playing->Reset();
    EXPECT_EQ(playing->GetSound(), nullptr);
    EXPECT_EQ(playing->GetChannel(), 0u);
    EXPECT_EQ(playing->GetFlags(), 0);
    delete playing;
    // The reference and the link were not given back by Reset: the test gives back both
    // the forgotten reference and its own.
    EXPECT_EQ(sound->GetReferenceCount(), 2);
    sound->RemoveReference();
    sound->RemoveReference();
    sound = nullptr;
}

TEST_F(ChannelRequestTest, RebindingTheSoundReleasesTheOneHeld)
{
    ChannelRequest* playing = new ChannelRequest();
    ASSERT_NE(playing, nullptr);
    playing->SetSound(sound);
    EXPECT_EQ(sound->GetReferenceCount(), 2);
    playing->SetSound(sound);  // the same sound again: still the request's one reference
    EXPECT_EQ(sound->GetReferenceCount(), 2);
    playing->SetSound(nullptr);
    EXPECT_EQ(playing->GetSound(), nullptr);
    EXPECT_EQ(sound->GetReferenceCount(), 1);
    delete playing;
    EXPECT_EQ(sound->GetReferenceCount(), 1);
}

TEST_F(ChannelRequestTest, WithoutAChannelNothingReachesOpenAL)
{
    ChannelRequest* first = sound->GenerateChannelRequest();
    ChannelRequest* second = sound->GenerateChannelRequest();  // the one channel is taken
    ASSERT_TRUE(first && second);
    ASSERT_EQ(second->GetChannel(), 0u);
    alGetError();
    second->SetVolume(0.2f);
    second->SetPitch(2.0f);
    second->SetLooping(true);
    second->SetAttenuation(1.0f, 2.0f, 3.0f);
    second->Start();
    second->Pause();
    second->Resume();
    second->Stop();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FLOAT_EQ(second->GetVolume(), 0.2f);
    EXPECT_TRUE(second->Interrupted());
    delete second;
    delete first;
}

}
