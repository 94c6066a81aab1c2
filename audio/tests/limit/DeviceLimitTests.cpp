// A device that allows only 8 sources (OpenAL Soft configured so): start-up asking for 16
// channels stops at the first source refused and goes on with 8.
#include "audio/Audio.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"
#include "audio/tests/AudioTestSupport.h"

#include "core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace
{

using namespace KIV::Audio;
using namespace KIV::Audio::Testing;
using KIV::Core::Testing::LogCapture;

const bool configured = [] {
    ConfigureOpenAL("[general]\nsources=8\n", "null", false);
    return true;
}();

TEST(DeviceLimit, UsageExample)
{
    ASSERT_TRUE(configured);
    LogCapture log;
    ASSERT_TRUE(Startup(16, 16));
    EXPECT_TRUE(log.Contains("OpenAL Channels:       8\n"));
    EXPECT_FALSE(log.Contains("OpenAL Channels:       16"));

    // Eight requests get a channel, the ninth none.
    Folder folder;
    Sound* beep = Request(folder.Sox("beep.wav", "-r 22050 -c 1 -n -b 16 OUT synth 0.1 sine 440"));
    ASSERT_NE(beep, nullptr);
    std::vector<ChannelRequest*> live;
    for (int i = 0; i < 9; ++i) {
        live.push_back(beep->GenerateChannelRequest());
        ASSERT_NE(live.back(), nullptr);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(live[i]->GetChannel(), 0u);
    }
    EXPECT_EQ(live[8]->GetChannel(), 0u);
    for (ChannelRequest* request : live) {
        delete request;
    }
    beep->RemoveReference();
    Shutdown();
}

}
