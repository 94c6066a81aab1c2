// Playback of a whole-buffer sound: the source plays the one attached buffer.
#include "audio/PlaybackBuffer.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"

#include <AL/al.h>

namespace KIV::Audio
{

bool PlaybackBuffer::Init(ChannelRequest* request)
{
    const unsigned int source = request->GetChannel();
    Sound* sound = request->GetSound();
    if (source == 0 || !sound || sound->GetNumBuffer() < 1) {
        return false;
    }
    alGetError();
    alSourcei(source, AL_BUFFER, ALint(sound->GetBuffer()[0]));
    return alGetError() == AL_NO_ERROR;
}

void PlaybackBuffer::Play(ChannelRequest* request)
{
    if (const unsigned int source = request->GetChannel()) {
        alSourcePlay(source);
    }
}

void PlaybackBuffer::Stop(ChannelRequest* request)
{
    if (const unsigned int source = request->GetChannel()) {
        alSourceStop(source);
    }
}

void PlaybackBuffer::Pause(ChannelRequest* request)
{
    if (const unsigned int source = request->GetChannel()) {
        alSourcePause(source);
    }
}

void PlaybackBuffer::Resume(ChannelRequest* request)
{
    if (const unsigned int source = request->GetChannel()) {
        alSourcePlay(source);
    }
}

bool PlaybackBuffer::Update(ChannelRequest*)
{
    return true;
}

void PlaybackBuffer::Release(ChannelRequest* request)
{
    // OpenAL refuses a new buffer on a source that still plays or holds one, and refuses to
    // delete a buffer that is still attached: the channel must be left empty.
    if (const unsigned int source = request->GetChannel()) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
}

bool PlaybackBuffer::IsStopped(ChannelRequest* request)
{
    const unsigned int source = request->GetChannel();
    if (source == 0) {
        return false;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

}
