// Sources playing sounds on the null output: the requests they make, the limit of four live
// requests, and the links given back when requests end.
#include "audio/Source.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"
#include "audio/tests/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;

// Exercises Source::Play, which makes a request from a sound and links it to the source as well,
// so one request counts as live in both lists. The request ends either by a delete or by Stop
// followed by Update, and both links are then given back. Each test runs on the fixture's loaded
// sound; streaming cases encode the same tone.
class SourceTest : public ToneTest<8, 16>
{
protected:
    // Needs tone.wav to be in the folder already. The Ogg result loads as a stream, which allows
    // one live request only.
    std::string Music() { return folder.OggEnc("music.ogg", folder.File("tone.wav")); }
};

TEST_F(SourceTest, UsageExample)
{
    sound->SetVolume(0.7f);
    Source speaker;
    speaker.SetVolume(0.2f);
    speaker.SetPitch(3.0f);
    speaker.SetVelocity(KIV::Core::Vector3<float>(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(speaker.GetVelocity().x, 1.0f);

    ChannelRequest* playing = speaker.Play(sound);
    ASSERT_NE(playing, nullptr);
    // The sound's volume and pitch, not the source's.
    EXPECT_FLOAT_EQ(SourceFloat(playing->GetChannel(), AL_GAIN), 0.7f);
    EXPECT_FLOAT_EQ(SourceFloat(playing->GetChannel(), AL_PITCH), 1.0f);
    EXPECT_EQ(SourceInt(playing->GetChannel(), AL_SOURCE_STATE), AL_INITIAL);
    EXPECT_EQ(speaker.GetRequests().GetLiveCount(), 1);
    playing->Start();
    playing->Stop();
    // Update frees the stopped request, so the pointer must not be used or deleted after this.
    Update();
    EXPECT_EQ(speaker.GetRequests().GetLiveCount(), 0);
}

TEST_F(SourceTest, FourLiveRequestsAndThenMore)
{
    Source speaker;
    std::vector<ChannelRequest*> live;
    for (int i = 0; i < 4; ++i) {
        live.push_back(speaker.Play(sound));
        ASSERT_NE(live.back(), nullptr);
    }
    EXPECT_EQ(speaker.Play(sound), nullptr);
    // Still 4: the refused fifth Play left no request behind in the sound's list.
    EXPECT_EQ(sound->GetRequests().GetLiveCount(), 4);

    // Freed requests give their links back: the source plays on for the rest of its life.
    live[0]->Start();
    live[0]->Stop();
    Update();
    delete live[1];
    EXPECT_EQ(speaker.GetRequests().GetLiveCount(), 2);
    // Two requests are live here, leaving two free links. If a delete kept its link, the third
    // pass would already get null.
    for (int i = 0; i < 8; ++i) {
        ChannelRequest* more = speaker.Play(sound);
        ASSERT_NE(more, nullptr);
        delete more;
    }
    delete live[2];
    delete live[3];
    EXPECT_EQ(speaker.GetRequests().GetLiveCount(), 0);
}

// A link left over from the deleted request could reach whatever now occupies its node. The
// unrelated request must therefore show no flags, while the source's remaining one shows both.
TEST_F(SourceTest, SettersMarkOnlyLiveRequests)
{
    Source speaker;
    ChannelRequest* first = speaker.Play(sound);
    ChannelRequest* second = speaker.Play(sound);
    ASSERT_TRUE(first && second);
    delete first;
    ChannelRequest* other = sound->GenerateChannelRequest();  // may reuse the freed node
    ASSERT_NE(other, nullptr);
    speaker.SetVolume(0.5f);
    speaker.SetPitch(0.5f);
    EXPECT_EQ(second->GetFlags(), ChannelRequest::CHANGE_VOLUME | ChannelRequest::CHANGE_PITCH);
    EXPECT_EQ(other->GetFlags(), 0);
    EXPECT_FLOAT_EQ(second->GetVolume(), 1.0f);
    delete other;
    delete second;
}

TEST_F(SourceTest, AStreamPlayingElsewhereIsRefused)
{
    Sound* music = Request(Music());
    ASSERT_NE(music, nullptr);
    Source first;
    Source second;
    ChannelRequest* playing = first.Play(music);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(second.Play(music), nullptr);
    EXPECT_EQ(first.GetRequests().GetLiveCount(), 1);
    // A refused Play must not use up one of the second source's four links.
    EXPECT_EQ(second.GetRequests().GetLiveCount(), 0);
    EXPECT_EQ(music->GetRequests().GetLiveCount(), 1);
    delete playing;
    music->RemoveReference();
}

// A request does not need its source to live on: it keeps its channel and its reference to the
// sound, and deleting it later must not reach back to the source.
TEST_F(SourceTest, DeletingASourceLeavesItsRequestsPlaying)
{
    Source* speaker = new Source();
    ChannelRequest* playing = speaker->Play(sound);
    ASSERT_NE(playing, nullptr);
    playing->Start();
    delete speaker;
    EXPECT_EQ(SourceInt(playing->GetChannel(), AL_SOURCE_STATE), AL_PLAYING);
    Update();
    EXPECT_EQ(sound->GetReferenceCount(), 2);
    delete playing;  // no source to tell any more
    EXPECT_EQ(sound->GetReferenceCount(), 1);
}

// Both a null sound and one with nothing loaded give null and take no link.
TEST_F(SourceTest, NothingToPlay)
{
    Source speaker;
    EXPECT_EQ(speaker.Play(nullptr), nullptr);
    Sound empty;
    EXPECT_EQ(speaker.Play(&empty), nullptr);
    EXPECT_EQ(speaker.GetRequests().GetLiveCount(), 0);
}

}
