// Sounds: their buffers, their settings and the making of playing instances.
#include "audio/Sound.h"

#include "audio/AudioInternal.h"
#include "audio/ChannelRequest.h"
#include "audio/PlaybackInterface.h"

#include "core/Log.h"

#include <AL/al.h>

namespace KIV::Audio
{

using KIV::Core::Log;

namespace
{

void DeleteBuffers(const unsigned int* names, int count)
{
    if (!names || !IsStarted()) {
        return;  // without a context the names were never generated, or died with the device
    }
    for (int i = 0; i < count; ++i) {
        if (names[i] != 0) {
            alDeleteBuffers(1, &names[i]);
        }
    }
}

}

Sound::Sound() = default;

Sound::~Sound()
{
    // A stream's refill thread fills these buffers: it must have ended before they go.
    playback.reset();
    DeleteBuffers(buffers.get(), bufferCount);
}

void Sound::GenerateBuffer(int count)
{
    DeleteBuffers(buffers.get(), bufferCount);
    bufferCount = count > 0 ? count : 0;
    buffers.reset(new unsigned int[bufferCount]());
    if (bufferCount == 0 || !IsStarted()) {
        return;
    }
    alGetError();
    alGenBuffers(bufferCount, buffers.get());
    if (alGetError() != AL_NO_ERROR) {
        for (int i = 0; i < bufferCount; ++i) {
            buffers[i] = 0;
        }
        Log::Message("sound", Log::Warning, "Unable to generate %d OpenAL buffers.", bufferCount);
    }
}

void Sound::SetVolume(float value)
{
    volume = value;
    MarkRequests(ChannelRequest::CHANGE_VOLUME);
}

void Sound::SetPitch(float value)
{
    pitch = value;
    MarkRequests(ChannelRequest::CHANGE_PITCH);
}

void Sound::SetAttenuation(float minimum, float maximum, float rollOff)
{
    minimumDistance = minimum;
    maximumDistance = maximum;
    rollOffFactor = rollOff;
    MarkRequests(ChannelRequest::CHANGE_ATTENUATION);
}

void Sound::SetPlaybackInterface(PlaybackInterface* value)
{
    playback.reset(value);
}

void Sound::MarkRequests(int flags)
{
    for (RequestLinkPool::Link* link = requests.First(); link; link = link->next) {
        if (link->request) {
            link->request->SetFlag(flags);
        }
    }
}

ChannelRequest* Sound::GenerateChannelRequest()
{
    if (!playback) {
        return nullptr;  // never loaded, or its load failed
    }
    // Every live request holds a reference: beyond the requester's own, one means the
    // stream is already playing, and a stream has one decoder to share.
    if (playback->IsStream() && GetReferenceCount() > 1) {
        return nullptr;
    }
    RequestLinkPool::Link* link = requests.Take();
    if (!link) {
        return nullptr;
    }
    ChannelRequest* request = new ChannelRequest();
    if (!request) {
        requests.GiveBack(link);
        return nullptr;
    }
    link->request = request;
    request->SetSound(this);
    request->SetChannel(static_cast<unsigned int>(AcquireChannel(request)));
    return request;
}

}
