// Playback of a sound held whole in the first of its OpenAL buffers (WAV sounds).
#pragma once

#include "audio/Export.h"
#include "audio/PlaybackInterface.h"

namespace KIV::Audio
{

class KIV_AUDIO_API PlaybackBuffer : public PlaybackInterface
{
public:
    bool Init(ChannelRequest* request) override;        // attaches the buffer
    void Play(ChannelRequest* request) override;
    void Stop(ChannelRequest* request) override;
    void Pause(ChannelRequest* request) override;
    void Resume(ChannelRequest* request) override;
    bool Update(ChannelRequest* request) override;      // nothing to do; true
    void Release(ChannelRequest* request) override;
    // The source's state is stopped: a request that was never played is not stopped, and a
    // looping one stops only through Stop.
    bool IsStopped(ChannelRequest* request) override;
    bool IsStream() const override { return false; }
};

}
