// Audio without a sound device: OpenAL Soft's wave-file output asked to write where no file
// can be made, so the device lists itself but does not open. Start-up fails with its lines,
// and everything after it is a silent no-op, as on a machine without sound.
#include "audio/Audio.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"
#include "audio/Source.h"
#include "audio/tests/AudioTestSupport.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;
using KIV::Core::Log;
using KIV::Core::Testing::LogCapture;

const bool configured = [] {
    ConfigureOpenAL("[general]\ndrivers=wave\n[wave]\nfile=/nonexistent/kiv-audio/out.wav\n", "wave", false);
    return true;
}();

TEST(NoDevice, UsageExample)
{
    ASSERT_TRUE(configured);
    LogCapture log;
    EXPECT_FALSE(Startup(16, 16));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].channel, "sound");
    EXPECT_EQ(log.lines[0].type, Log::Error);
    EXPECT_EQ(log.lines[0].text, "Unable to open OpenAL device.\n\n");
    // The devices there are, the default one marked.
    EXPECT_EQ(log.lines[1].type, Log::Info);
    EXPECT_EQ(log.lines[1].text, "Devices:        OpenAL Soft (default)\n\n");

    // The game carries on silently: its music loads, refuses to play, and shuts down.
    Folder folder;
    Sound* music = Request(folder.OggEnc("music.ogg", folder.Sox("music.wav", "-r 44100 -c 2 -n -b 16 OUT synth 1 sine 440")));
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->IsLoaded());
    ASSERT_EQ(music->GetNumBuffer(), 2);
    EXPECT_EQ(music->GetBuffer()[0], 0u);
    music->SetVolume(0.7f);
    music->SetLooping(true);
    Source* speaker = new Source();
    EXPECT_EQ(speaker->Play(music), nullptr);
    EXPECT_EQ(speaker->GetRequests().GetLiveCount(), 0);
    EXPECT_EQ(music->GetRequests().GetLiveCount(), 0);
    Update();
    music->RemoveReference();
    delete speaker;
    Shutdown();
    Shutdown();
}

TEST(NoDevice, SoundsLoadButNeverPlay)
{
    Startup(4, 4);
    Folder folder;
    Sound* beep = Request(folder.Sox("beep.wav", "-r 22050 -c 1 -n -b 16 OUT synth 0.1 sine 440"));
    ASSERT_NE(beep, nullptr);
    EXPECT_TRUE(beep->IsLoaded());
    EXPECT_EQ(beep->GetFrequency(), 22050u);
    EXPECT_EQ(beep->GetBuffer()[0], 0u);
    EXPECT_EQ(beep->GenerateChannelRequest(), nullptr);
    EXPECT_EQ(beep->GetReferenceCount(), 1);
    beep->RemoveReference();
    Shutdown();
}

TEST(NoDevice, EveryStartupAttemptIsLogged)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        LogCapture log;
        EXPECT_FALSE(Startup(1, 1));
        EXPECT_TRUE(log.Contains("Unable to open OpenAL device."));
        Update();
        Shutdown();
    }
}

}
