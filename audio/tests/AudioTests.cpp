// The module level on OpenAL Soft's null output: start-up and its log, the channel table,
// the fixed request pool and the per-frame update that frees finished requests.
#include "audio/Audio.h"

#include "audio/ChannelRequest.h"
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

// Every test of this executable (all the files of this folder) plays on the null output unless
// the caller chose another.
[[maybe_unused]] const int nullOutput = setenv("ALSOFT_DRIVERS", "null", 0);

// The default length of 0.05 seconds lets a test wait for the sound to end by itself. Tests that
// need a request to end through Stop, a delete or Shutdown pass "5" instead.
std::string Beep(const Folder& folder, const std::string& name = "beep.wav", const std::string& length = "0.05")
{
    return Tone(folder, name, length);
}

TEST(Audio, UsageExample)
{
    LogCapture log;
    // Started comes after the capture, so the lines Startup writes are caught, and its destructor
    // shuts audio down before the capture goes away.
    Started audio(16, 16);
    ASSERT_TRUE(audio.result);
    EXPECT_TRUE(log.Contains("OpenAL Version:        1.1\n"));
    EXPECT_TRUE(log.Contains("OpenAL Device:         "));
    EXPECT_TRUE(log.Contains("OpenAL Frequency:      44100 Hz\n"));
    EXPECT_TRUE(log.Contains("OpenAL Channels:       16\n"));
    // The loop runs before a sound is requested, so it judges start-up's own lines: information on
    // the "sound" channel, with no warning or error among them.
    for (const auto& line : log.lines) {
        EXPECT_EQ(line.channel, "sound");
        EXPECT_EQ(line.type, Log::Info);
    }

    Folder folder;
    Sound* beep = Request(Beep(folder));
    ASSERT_NE(beep, nullptr);
    ASSERT_TRUE(beep->IsLoaded());

    ChannelRequest* playing = beep->GenerateChannelRequest();
    ASSERT_NE(playing, nullptr);
    // The channel's number is copied now because the request will be gone when the channel is
    // looked at again at the end.
    const unsigned int channel = playing->GetChannel();
    ASSERT_NE(channel, 0u);
    playing->Start();
    EXPECT_EQ(SourceInt(channel, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(beep->GetReferenceCount(), 2);  // the request holds one

    // Played to its end, the request is freed by the per-frame update and lets the sound go.
    EXPECT_TRUE(WaitUntil([&] { return beep->GetReferenceCount() == 1; }));
    // The freed request has given back its link as well as its reference; the two are separate
    // counts and either could leak alone.
    EXPECT_EQ(beep->GetRequests().GetLiveCount(), 0);
    // The OpenAL source outlives the request. Buffer 0 means the sound's buffer was detached, and
    // OpenAL refuses to delete a buffer that a source still holds.
    EXPECT_EQ(SourceInt(channel, AL_BUFFER), 0);
    beep->RemoveReference();
}

TEST(Audio, ChannelCounts)
{
    struct Case
    {
        int channels;
        int expected;
    };
    // Zero and negative counts still start up, with no channels: -3 is logged as 0.
    const Case cases[] = {{0, 0}, {-3, 0}, {1, 1}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        LogCapture log;
        // Declared inside the loop so that its destructor shuts audio down before the next case; a
        // second Startup without that is refused.
        Started audio(c.channels, 4);
        EXPECT_TRUE(audio.result);
        EXPECT_TRUE(log.Contains("OpenAL Channels:       " + std::to_string(c.expected) + "\n"));
    }
}

TEST(Audio, RequestsTakeTheFirstFreeChannelAndNeverSteal)
{
    // Eight requests over two channels, so the channels run out long before the pool does and the
    // third request shows what lacking a channel means.
    Started audio(2, 8);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* beep = Request(Beep(folder));
    ASSERT_NE(beep, nullptr);

    ChannelRequest* first = beep->GenerateChannelRequest();
    ChannelRequest* second = beep->GenerateChannelRequest();
    ChannelRequest* third = beep->GenerateChannelRequest();
    ASSERT_TRUE(first && second && third);
    // Kept in a variable because first is deleted before the number is compared again.
    const unsigned int firstChannel = first->GetChannel();
    EXPECT_NE(firstChannel, 0u);
    EXPECT_NE(second->GetChannel(), 0u);
    EXPECT_NE(second->GetChannel(), firstChannel);

    // No channel: it does not play, Update leaves it alone, and its owner deletes it.
    EXPECT_EQ(third->GetChannel(), 0u);
    third->Start();
    third->Pause();
    EXPECT_FALSE(third->IsPaused());
    Update();
    EXPECT_EQ(beep->GetRequests().GetLiveCount(), 3);

    // Deleting first frees its channel, and the next request made takes it: fourth must get the
    // same number, while second still holds the other channel.
    delete first;
    ChannelRequest* fourth = beep->GenerateChannelRequest();
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->GetChannel(), firstChannel);

    delete second;
    delete third;
    delete fourth;
    EXPECT_EQ(beep->GetReferenceCount(), 1);
    beep->RemoveReference();
}

TEST(Audio, ThePoolNeverGrows)
{
    // Sixteen requests on four channels: a request without a channel still occupies a place in the
    // pool, so the limit met here is the pool's and not the channels'.
    Started audio(4, 16);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* a = Request(Beep(folder, "a.wav"));
    Sound* b = Request(Beep(folder, "b.wav"));
    ASSERT_TRUE(a && b);

    std::vector<ChannelRequest*> live;
    // Eight rounds of two sounds make 8 + 8 = 16 requests, exactly the pool.
    for (int i = 0; i < 8; ++i) {
        live.push_back(a->GenerateChannelRequest());
        live.push_back(b->GenerateChannelRequest());
    }
    for (ChannelRequest* request : live) {
        ASSERT_NE(request, nullptr);
    }
    // The seventeenth request: the pool is used up, and the sound's link goes back.
    EXPECT_EQ(a->GenerateChannelRequest(), nullptr);
    // The refused request leaves no trace: 8 links, and 8 references for the requests plus the
    // test's own make 9.
    EXPECT_EQ(a->GetRequests().GetLiveCount(), 8);
    EXPECT_EQ(a->GetReferenceCount(), 9);

    // The last one pushed belongs to b, yet the place it frees serves a: the pool is shared
    // between sounds, which ends with 9 requests of a and 7 of b.
    delete live.back();
    live.pop_back();
    ChannelRequest* again = a->GenerateChannelRequest();
    EXPECT_NE(again, nullptr);
    live.push_back(again);

    for (ChannelRequest* request : live) {
        delete request;
    }
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_EQ(b->GetReferenceCount(), 1);
    a->RemoveReference();
    b->RemoveReference();
}

TEST(Audio, NoRequestsMeansEveryPlayFails)
{
    // A pool of size 0 is a valid start-up; the failure comes later, as a null request that takes
    // neither a link nor a reference.
    Started audio(4, 0);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* beep = Request(Beep(folder));
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->GenerateChannelRequest(), nullptr);
    EXPECT_EQ(beep->GetRequests().GetLiveCount(), 0);
    EXPECT_EQ(beep->GetReferenceCount(), 1);
    beep->RemoveReference();
}

TEST(Audio, RequestsStoppedInOneFrameAreAllFreedByIt)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    // Five seconds, so that neither started request can reach its end during the test: what frees
    // them is Stop followed by Update.
    Sound* beep = Request(Beep(folder, "beep.wav", "5"));
    ASSERT_NE(beep, nullptr);

    ChannelRequest* first = beep->GenerateChannelRequest();
    ChannelRequest* second = beep->GenerateChannelRequest();
    ChannelRequest* idle = beep->GenerateChannelRequest();  // never started: not stopped
    ASSERT_TRUE(first && second && idle);
    first->Start();
    second->Start();
    first->Stop();
    second->Stop();
    // One update must free both stopped requests. If it freed one per call, or passed over the
    // neighbour of the one it freed, the live count would be 2 here instead of 1.
    Update();
    EXPECT_EQ(beep->GetRequests().GetLiveCount(), 1);
    EXPECT_EQ(beep->GetReferenceCount(), 2);
    Update();
    EXPECT_EQ(beep->GetReferenceCount(), 2);  // the idle one stays until its owner deletes it
    delete idle;
    beep->RemoveReference();
}

TEST(Audio, ARequestDeletedByItsOwnerIsNotFreedAgain)
{
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* beep = Request(Beep(folder, "beep.wav", "5"));
    ASSERT_NE(beep, nullptr);

    ChannelRequest* other = beep->GenerateChannelRequest();
    ChannelRequest* music = beep->GenerateChannelRequest();
    ASSERT_TRUE(other && music);
    music->Start();
    music->Stop();
    // Deleted between Stop and Update, when the request was already due to be freed. The updates
    // that follow must not release it a second time; the remaining link and the second reference
    // belong to other.
    delete music;
    Update();
    Update();
    EXPECT_EQ(beep->GetRequests().GetLiveCount(), 1);
    EXPECT_EQ(beep->GetReferenceCount(), 2);
    delete other;
    beep->RemoveReference();
}

TEST(Audio, DeletingARequestThatUpdateFreedDoesNothing)
{
    // The game keeps its music request and deletes it at shutdown, even when the music has
    // ended by itself and the update has freed the request already.
    Started audio(4, 4);
    ASSERT_TRUE(audio.result);
    Folder folder;
    Sound* beep = Request(Beep(folder, "beep.wav", "5"));
    ASSERT_NE(beep, nullptr);

    ChannelRequest* other = beep->GenerateChannelRequest();
    ChannelRequest* music = beep->GenerateChannelRequest();
    ASSERT_TRUE(other && music);
    music->Start();
    music->Stop();
    Update();
    EXPECT_EQ(beep->GetReferenceCount(), 2);

    music->Stop();
    delete music;
    // The count still includes other alone, so the late Stop and delete took nothing from a
    // request that is alive.
    EXPECT_EQ(beep->GetRequests().GetLiveCount(), 1);
    EXPECT_EQ(beep->GetReferenceCount(), 2);

    // The pool is whole: three more requests fit beside the other one.
    std::vector<ChannelRequest*> more;
    for (int i = 0; i < 3; ++i) {
        more.push_back(beep->GenerateChannelRequest());
        EXPECT_NE(more.back(), nullptr);
    }
    // The pool holds 4, and other with the three new requests fills it. A place given back twice
    // could let this fifth request through.
    EXPECT_EQ(beep->GenerateChannelRequest(), nullptr);
    for (ChannelRequest* request : more) {
        delete request;
    }
    delete other;
    EXPECT_EQ(beep->GetReferenceCount(), 1);
    beep->RemoveReference();
}

TEST(Audio, ShutdownFreesLiveRequests)
{
    Folder folder;
    // Declared outside the block because the sound must outlive Started, whose destructor calls
    // Shutdown at the closing brace.
    Sound* beep = nullptr;
    {
        Started audio(4, 4);
        ASSERT_TRUE(audio.result);
        beep = Request(Beep(folder, "beep.wav", "5"));
        ASSERT_NE(beep, nullptr);
        ChannelRequest* playing = beep->GenerateChannelRequest();
        ASSERT_NE(playing, nullptr);
        playing->Start();
        EXPECT_EQ(beep->GetReferenceCount(), 2);
    }
    // The playing request gave its reference back during Shutdown, so the test's own is left, and
    // it is released with audio already down.
    EXPECT_EQ(beep->GetReferenceCount(), 1);
    beep->RemoveReference();
}

TEST(Audio, ShutdownAndUpdateAreSafeAtAnyTime)
{
    // Nothing is started at this point, so both calls have to cope without a device; the pair
    // after the real start-up repeats that for a state left by an earlier run.
    Shutdown();
    Update();
    Shutdown();
    ASSERT_TRUE(Startup(2, 2));
    Shutdown();
    Shutdown();
    Update();
}

TEST(Audio, StartupTwiceIsRefused)
{
    Started audio(2, 2);
    ASSERT_TRUE(audio.result);
    // The capture begins after the first start-up, so the refusal is the one line it may hold.
    LogCapture log;
    // The refusal must leave the first start-up in place, as audio's destructor still shuts that
    // one down.
    EXPECT_FALSE(Startup(2, 2));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].channel, "sound");
    EXPECT_EQ(log.lines[0].type, Log::Error);
    EXPECT_EQ(log.lines[0].text, "Audio is already started: Shutdown must come first.\n");
}

}
