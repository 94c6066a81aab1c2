// The audio resource: audio in OpenAL buffers, the settings every new playing instance takes
// (looping, volume, pitch, distances, roll-off) and the links to its live instances.
// Sounds are requested through the resource manager:
//
//     Sound* music = ResourceManager::GetResource<Sound>(URL("data/audio/theme.ogg"));
//     music->SetLooping(true);
//     ChannelRequest* playing = music->GenerateChannelRequest();   // or Source::Play
//     if (playing) playing->Start();
//
// WAV files are read whole into one buffer; Ogg Vorbis files keep their stream open and are
// decoded while they play, so a streamed sound has at most one live request at a time.
#pragma once

#include "audio/Export.h"
#include "audio/RequestLinkPool.h"

#include "system/Resource.h"

#include <atomic>
#include <memory>

namespace KIV::Audio
{

class ChannelRequest;
class PlaybackInterface;

class KIV_AUDIO_API Sound : public KIV::System::Resource
{
public:
    static constexpr int MAX_REQUESTS = 16;           // live requests of one sound

    Sound();
    ~Sound() override;                            // waits for a stream's refill thread first

    // Buffers. Names stay 0 when audio is not started (nothing is generated then).
    void GenerateBuffer(int count);               // replaces any earlier buffers
    const unsigned int* GetBuffer() const { return buffers.get(); }
    int GetNumBuffer() const { return bufferCount; }

    // Settings for requests made afterwards; live requests keep theirs and are only marked.
    void SetLooping(bool value) { looping.store(value); }
    bool GetLooping() const { return looping.load(); }
    void SetVolume(float value);
    float GetVolume() const { return volume; }
    void SetPitch(float value);
    float GetPitch() const { return pitch; }
    void SetAttenuation(float minimum, float maximum, float rollOff);
    float GetMinimumDistance() const { return minimumDistance; }
    float GetMaximumDistance() const { return maximumDistance; }
    float GetRollOffFactor() const { return rollOffFactor; }

    // What the loader found
    void SetFormat(int value) { format = value; }  // an OpenAL format: mono/stereo, 8/16-bit
    int GetFormat() const { return format; }
    void SetFrequency(unsigned int value) { frequency = value; }
    unsigned int GetFrequency() const { return frequency; }
    void SetPlaybackInterface(PlaybackInterface* playback);  // owned; replaces the earlier one
    PlaybackInterface* GetPlaybackInterface() const { return playback.get(); }

    // A new playing instance on a free channel, configured from these settings and not yet
    // started. Null when the sound has nothing to play, when it is a stream that already
    // plays, when it has MAX_REQUESTS live requests, or when the request pool is used up or
    // audio is not started. The request holds a reference on the sound while it lives.
    ChannelRequest* GenerateChannelRequest();

    const RequestLinkPool& GetRequests() const { return requests; }

private:
    friend class ChannelRequest;

    void MarkRequests(int flags);

    std::unique_ptr<unsigned int[]> buffers;
    int bufferCount = 0;
    // Read by a stream's refill thread at the end of the data.
    std::atomic<bool> looping{false};
    float volume = 1.0f;
    float pitch = 1.0f;
    float minimumDistance = 1.0f;
    float maximumDistance = 3.4028235e38f;
    float rollOffFactor = 1.0f;
    unsigned int frequency = 0;
    int format = 0;
    std::unique_ptr<PlaybackInterface> playback;
    RequestLinkPool requests{MAX_REQUESTS};
};

}
