// How a sound plays: every Sound owns one, chosen by its loader. PlaybackBuffer plays a sound
// held whole in one OpenAL buffer, PlaybackStreamOGG decodes an Ogg Vorbis sound while it
// plays. Each operation acts on one request and does nothing when the request has no channel.
#pragma once

#include "audio/Export.h"

namespace KIV::Audio
{

class ChannelRequest;

class KIV_AUDIO_API PlaybackInterface
{
public:
    virtual ~PlaybackInterface() = default;

    virtual bool Init(ChannelRequest* request) = 0;     // prepares the request's source
    virtual void Play(ChannelRequest* request) = 0;
    virtual void Stop(ChannelRequest* request) = 0;
    virtual void Pause(ChannelRequest* request) = 0;
    virtual void Resume(ChannelRequest* request) = 0;
    virtual bool Update(ChannelRequest* request) = 0;
    // Brings the source to rest, stopped and with no buffer attached or queued, so that the
    // channel can be given to another request. Safe to call more than once.
    virtual void Release(ChannelRequest* request) = 0;
    virtual bool IsStopped(ChannelRequest* request) = 0;
    virtual bool IsStream() const = 0;
};

}
