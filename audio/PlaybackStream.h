// Playback of a sound decoded while it plays. Init fills the sound's buffers and queues them
// on the request's source; Play starts the source and a refill thread that, every 200 ms,
// refills and requeues the buffers the source has finished. At the end of the data a looping
// sound starts again from its first sample; a non-looping one plays out what is queued and
// then reports itself stopped, so that the next KIV::Audio::Update frees the request.
//
// The refill thread touches only this object, its request, the request's sound and source,
// the decoder and OpenAL. The main thread never waits for it except in Release and the
// destructor, which stop it and wait for it to end before the request or the decoder can be
// reused or freed.
#pragma once

#include "audio/Export.h"
#include "audio/PlaybackInterface.h"

#include "core/Reference.h"

#include "system/Thread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace KIV::Core
{
class Stream;
}

namespace KIV::Audio
{

class Sound;

class KIV_AUDIO_API PlaybackStream : public PlaybackInterface, public KIV::System::Threadable
{
public:
    enum State : int
    {
        STATE_IDLE = 0,
        STATE_PLAYING = 1,
        STATE_STOPPED = 3,
    };

    static constexpr int FILL_SIZE = 0x20000;           // bytes decoded into one buffer
    static constexpr int REFILL_PERIOD = 200;           // milliseconds between refills

    explicit PlaybackStream(KIV::Core::Stream* data);  // adds a reference to the data
    ~PlaybackStream() override;                     // stops and waits for the refill thread

    bool Init(ChannelRequest* request) override;   // false when nothing could be decoded
    void Play(ChannelRequest* request) override;
    void Stop(ChannelRequest* request) override;   // the refill thread ends at once
    void Pause(ChannelRequest* request) override;  // nothing: a stream plays on
    void Resume(ChannelRequest* request) override; // nothing
    bool Update(ChannelRequest* request) override; // the refill step (refill thread)
    void Release(ChannelRequest* request) override;
    bool IsStopped(ChannelRequest* request) override;  // the stream's state is stopped
    bool IsStream() const override { return true; }

    // Fills one OpenAL buffer with the next stretch of the sound; false when nothing was
    // decoded, in which case the buffer is left as it was.
    virtual bool Stream(unsigned int buffer, Sound* sound) = 0;

    int GetState() const { return state.load(); }

protected:
    virtual bool Rewind() = 0;                      // back to the first sample

    void Run() override;                            // the refill thread
    // Ends the refill thread, if one runs, and waits until it has. Main thread.
    void StopRefillThread();

    KIV::Core::Reference<KIV::Core::Stream> data;

private:
    bool WaitForStopRequest();                      // true when the thread is to end

    std::unique_ptr<KIV::System::Thread> thread;
    std::atomic<int> state{STATE_IDLE};
    ChannelRequest* request = nullptr;

    std::mutex wakeMutex;
    std::condition_variable wake;
    bool threadActive = false;                      // guarded by wakeMutex
};

}
