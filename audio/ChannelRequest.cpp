// Playing instances: their allocation from the pool, their source settings and their end.
#include "audio/ChannelRequest.h"

#include "audio/AudioInternal.h"
#include "audio/ChannelRequestPool.h"
#include "audio/PlaybackInterface.h"
#include "audio/Sound.h"
#include "audio/Source.h"

#include <AL/al.h>

namespace KIV::Audio
{

namespace
{

// The value AcquireChannel gives when every channel is taken, seen as unsigned.
const unsigned int NO_FREE_CHANNEL = static_cast<unsigned int>(-1);

}

ChannelRequest::ChannelRequest() = default;

ChannelRequest::~ChannelRequest()
{
    // The pool leaves an empty request in a freed node, with neither sound nor origin, so a second
    // deletion passes over both blocks.
    if (sound) {
        // A request deleted by its owner may still be playing: its source must be at rest,
        // and a stream's refill thread gone, before the channel goes to anybody else.
        if (PlaybackInterface* playback = sound->GetPlaybackInterface(); playback && source != 0) {
            playback->Release(this);
        }
        // This must come while the reference is still held, because dropping it on the next lines
        // may be the end of the sound.
        sound->requests.Remove(this);
        ReleaseChannel(this);
        // Assigning null gives the reference up. The Reset below only forgets the pointer, so
        // without this line the sound's count would stay one too high.
        sound = nullptr;
    }
    if (origin) {
        origin->links.Remove(this);
    }
    Reset();
    origin = nullptr;
}

// Being noexcept, this operator may answer null, and the new expression then yields null without
// running the constructor.
void* ChannelRequest::operator new(std::size_t) noexcept
{
    ChannelRequestPool* pool = GetRequestPool();
    return pool ? pool->Take() : nullptr;
}

void ChannelRequest::operator delete(void* memory) noexcept
{
    if (ChannelRequestPool* pool = GetRequestPool()) {
        // The destructor gives a channel back only when there was a sound. This second release
        // also covers a request that took a channel but never got a sound, and is skipped for a
        // node already free.
        if (pool->GiveBack(memory)) {
            // A channel slot must never point at a free node.
            ReleaseChannel(static_cast<ChannelRequest*>(memory));
        }
    }
}

void ChannelRequest::SetSound(Sound* value)
{
    sound.Reset(value);
}

void ChannelRequest::SetChannel(unsigned int value)
{
    // OpenAL refuses a buffer change on a source that is playing or paused, so the stop has to
    // come before the detach.
    if (source != 0) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
    }
    // The settings below are read from the sound, so SetSound must come before SetChannel;
    // otherwise the channel value is dropped here.
    if (value == 0 || value == NO_FREE_CHANNEL || !sound) {
        source = 0;
        return;
    }
    // Set before the setters are called, since they pass their values on to OpenAL only when there
    // is a source.
    source = value;
    // Sources are reused between requests and keep their old settings. Position zero relative to
    // the listener, with no roll-off, plays the sound evenly until a position or attenuation is
    // set.
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    SetVolume(sound->GetVolume());
    SetPitch(sound->GetPitch());
    SetAttenuation(sound->GetMinimumDistance(), sound->GetMaximumDistance(), sound->GetRollOffFactor());
    SetLooping(sound->GetLooping());
    if (PlaybackInterface* playback = sound->GetPlaybackInterface()) {
        playback->Init(this);
    }
    paused.store(0);
    changeFlags = 0;
}

void ChannelRequest::Start()
{
    if (sound && source != 0) {
        sound->GetPlaybackInterface()->Play(this);
    }
}

void ChannelRequest::Stop()
{
    if (sound && source != 0) {
        sound->GetPlaybackInterface()->Stop(this);
    }
}

void ChannelRequest::Pause()
{
    if (sound && source != 0) {
        sound->GetPlaybackInterface()->Pause(this);
        paused.store(1);
    }
}

void ChannelRequest::Resume()
{
    // The flag check keeps Resume from starting a request that was never paused.
    if (sound && source != 0 && paused.load()) {
        sound->GetPlaybackInterface()->Resume(this);
        paused.store(0);
    }
}

bool ChannelRequest::Interrupted() const
{
    if (source == 0) {
        return true;
    }
    // The initial value stands if the query fails, so the request then counts as not playing. A
    // source that has not been started yet also counts as interrupted.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state != AL_PLAYING && !paused.load();
}

void ChannelRequest::SetLooping(bool value)
{
    // The wish is kept as given, so GetLooping can return true for a stream whose source does not
    // loop.
    looping = value;
    if (source == 0) {
        return;
    }
    // A streamed sound loops by rewinding its decoder: a looping source would replay its
    // queue for ever and never hand a buffer back for refilling.
    const bool streamed = sound && sound->GetPlaybackInterface() && sound->GetPlaybackInterface()->IsStream();
    alSourcei(source, AL_LOOPING, looping && !streamed ? AL_TRUE : AL_FALSE);
}

void ChannelRequest::SetVolume(float value)
{
    volume = value;
    if (source != 0) {
        alSourcef(source, AL_GAIN, volume);
    }
}

void ChannelRequest::SetPitch(float value)
{
    pitch = value;
    if (source != 0) {
        alSourcef(source, AL_PITCH, pitch);
    }
}

void ChannelRequest::SetAttenuation(float minimum, float maximum, float rollOff)
{
    minimumDistance = minimum;
    maximumDistance = maximum;
    rollOffFactor = rollOff;
    if (source == 0) {
        return;
    }
    // Startup chose the clamped inverse distance model: with minimum 1 and roll-off 1, a listener
    // 4 away hears 1 / (1 + 1 * (4 - 1)) = 0.25 of the gain.
    if (rollOff > 0.0f) {
        alSourcef(source, AL_REFERENCE_DISTANCE, minimum);
        alSourcef(source, AL_MAX_DISTANCE, maximum);
        alSourcef(source, AL_ROLLOFF_FACTOR, rollOff);
    } else {
        // Zero makes the gain the same at any distance, and also replaces negative roll-offs,
        // which OpenAL does not accept.
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

void ChannelRequest::UpdatePosition(const KIV::Core::Matrix& matrix)
{
    if (source != 0) {
        alSource3f(source, AL_POSITION, matrix[12], matrix[13], matrix[14]);
    }
}

void ChannelRequest::UpdateVelocity(const KIV::Core::Vector3<float>& velocity)
{
    if (source != 0) {
        alSource3f(source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    }
}

void ChannelRequest::UpdateDirection(const KIV::Core::Matrix&)
{
    if (source != 0) {
        alSource3f(source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    }
}

void ChannelRequest::Reset()
{
    sound.Release();
    paused.store(0);
    changeFlags = 0;
    source = 0;
}

bool ChannelRequest::Update()
{
    if (source == 0 || !sound) {
        return true;
    }
    PlaybackInterface* playback = sound->GetPlaybackInterface();
    if (playback && playback->IsStopped(this)) {
        // The destructor calls Release again if the channel is still set, so Release has to bear a
        // second call.
        playback->Release(this);
        // No member may be touched after this, which is why the result is a constant.
        delete this;
    }
    return true;
}

}
