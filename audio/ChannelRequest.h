// One playing instance of a sound: the sound, the channel (OpenAL source) it plays on and the
// settings it plays with. Requests are made only from the audio library's fixed pool, by
// Sound::GenerateChannelRequest or Source::Play, and come back unstarted.
//
// A request without a channel (every channel was taken) never plays; its owner deletes it.
// A started request is freed by KIV::Audio::Update once its playback has stopped, or by its
// owner with `delete` (after Stop) -- whichever comes first: deleting a request that Update
// has already freed does nothing as long as its node has not been handed out again (freed
// nodes are reused last). Requests must be deleted before KIV::Audio::Shutdown.
#pragma once

#include "audio/Export.h"

#include "core/Matrix.h"
#include "core/Reference.h"
#include "core/Vector3.h"

#include <atomic>
#include <cstddef>

namespace KIV::Audio
{

class Sound;
class Source;

class KIV_AUDIO_API ChannelRequest
{
public:
    // Change flags: set when the sound's or the source's settings change after the request
    // was made. The request keeps the values it was made with.
    enum ChangeFlag : int
    {
        CHANGE_VOLUME = 2,
        CHANGE_PITCH = 4,
        CHANGE_ATTENUATION = 8,
    };

    ChannelRequest();
    // Brings the source to rest, gives the channel and the links back and releases the
    // sound. The pool puts an empty request in the node afterwards, so that deleting the
    // same request again does nothing.
    ~ChannelRequest();
    ChannelRequest(const ChannelRequest&) = delete;
    ChannelRequest& operator=(const ChannelRequest&) = delete;

    // Allocation from the request pool: null when the pool is used up or audio is not
    // started, in which case nothing is constructed.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new(std::size_t size, void* place) noexcept { (void)size; return place; }
    static void operator delete(void* memory) noexcept;          // returns the node to the pool
    static void operator delete(void* memory, void* place) noexcept { (void)memory; (void)place; }

    // Binding
    void SetSound(Sound* sound);             // holds a reference to it, releasing the one held
    Sound* GetSound() const { return sound.Get(); }
    // Configures the source from the sound and lets the sound's playback prepare it. 0 and
    // the -1 of a failed channel search mean no channel.
    void SetChannel(unsigned int source);
    unsigned int GetChannel() const { return source; }

    // Playback; each does nothing without a channel
    void Start();
    void Stop();
    void Pause();                            // the paused flag is set
    void Resume();                           // plays a paused request on; clears the flag
    bool Interrupted() const;                // neither playing nor paused
    bool IsPaused() const { return paused.load() != 0; }

    // Settings; the source follows when there is a channel
    void SetLooping(bool looping);           // the source loops only for sounds held whole
    bool GetLooping() const { return looping; }
    void SetVolume(float volume);
    float GetVolume() const { return volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return pitch; }
    // Distances apply only when the roll-off is above 0; otherwise attenuation is off.
    void SetAttenuation(float minimum, float maximum, float rollOff);
    float GetMinimumDistance() const { return minimumDistance; }
    float GetMaximumDistance() const { return maximumDistance; }
    float GetRollOffFactor() const { return rollOffFactor; }

    void UpdatePosition(const KIV::Core::Matrix& matrix);       // the matrix's translation
    void UpdateVelocity(const KIV::Core::Vector3<float>& velocity);
    void UpdateDirection(const KIV::Core::Matrix& matrix);      // always non-directional

    void SetFlag(int flags) { changeFlags |= flags; }
    int GetFlags() const { return changeFlags; }
    // Forgets sound, channel and flags without releasing anything.
    void Reset();

    // The per-frame step: a stopped request with a channel is released and deleted (the
    // request is gone when this returns). Always true.
    bool Update();

private:
    friend class Source;

    KIV::Core::Reference<Sound> sound;
    // Read by a stream's refill thread while the main thread may pause the request.
    std::atomic<int> paused{0};
    int changeFlags = 0;
    unsigned int source = 0;
    bool looping = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    float minimumDistance = 1.0f;
    float maximumDistance = 3.4028235e38f;
    float rollOffFactor = 1.0f;
    // The Source that started the request, told when the request goes so that it can reuse
    // the link; cleared when the source goes first.
    Source* origin = nullptr;
};

}
