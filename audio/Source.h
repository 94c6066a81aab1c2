// An object that plays sounds: a transform with a velocity, a volume and a pitch, and links
// to the requests it has started (at most MAX_REQUESTS alive at once).
//
//     Source* speaker = new Source();
//     ChannelRequest* playing = speaker->Play(sound);   // unstarted, or null
//     if (playing) playing->Start();
//
// Requests play relative to the listener with their sound's volume and pitch: the source's
// placement, velocity, volume and pitch do not reach OpenAL. Deleting a source neither stops
// nor deletes its requests.
#pragma once

#include "audio/Export.h"
#include "audio/RequestLinkPool.h"

#include "core/Transform.h"
#include "core/Vector3.h"

namespace KIV::Audio
{

class ChannelRequest;
class Sound;

class KIV_AUDIO_API Source : public KIV::Core::Transform
{
public:
    static constexpr int MAX_REQUESTS = 4;

    Source();
    ~Source() override;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // A new request of the sound, not yet started; null when this source has MAX_REQUESTS
    // live requests or the sound refuses (Sound::GenerateChannelRequest). The request gives
    // its link back when it is freed.
    ChannelRequest* Play(Sound* sound);

    void SetVelocity(const KIV::Core::Vector3<float>& value) { velocity = value; }
    const KIV::Core::Vector3<float>& GetVelocity() const { return velocity; }
    void SetVolume(float value);                  // marks the live requests
    float GetVolume() const { return volume; }
    void SetPitch(float value);                   // marks the live requests
    float GetPitch() const { return pitch; }

    const RequestLinkPool& GetRequests() const { return links; }

private:
    friend class ChannelRequest;

    void MarkRequests(int flags);

    KIV::Core::Vector3<float> velocity;
    float volume = 1.0f;
    float pitch = 1.0f;
    RequestLinkPool links{MAX_REQUESTS};
};

}
