// The refill thread of streamed sounds and the operations around it.
#include "audio/PlaybackStream.h"

#include "audio/ChannelRequest.h"
#include "audio/Sound.h"

#include "core/Stream.h"

#include <AL/al.h>

#include <chrono>
#include <thread>

namespace KIV::Audio
{

PlaybackStream::PlaybackStream(KIV::Core::Stream* data) : data(data)
{
}

PlaybackStream::~PlaybackStream()
{
    StopRefillThread();
    thread.reset();
}

bool PlaybackStream::Init(ChannelRequest* playing)
{
    const unsigned int source = playing->GetChannel();
    Sound* sound = playing->GetSound();
    if (source == 0 || !sound) {
        return false;
    }
    // The thread of an earlier play may still be finishing its last pass over the decoder:
    // it must be gone before the decoder is rewound for this one.
    StopRefillThread();
    request = playing;
    state.store(STATE_IDLE);
    if (!Rewind()) {
        return false;
    }

    // A sound shorter than the buffers fills only the first: it still plays.
    const unsigned int* buffers = sound->GetBuffer();
    int filled = 0;
    while (filled < sound->GetNumBuffer() && Stream(buffers[filled], sound)) {
        ++filled;
    }
    if (filled == 0) {
        return false;
    }
    alSourceQueueBuffers(source, filled, buffers);
    thread = std::make_unique<KIV::System::Thread>();
    return true;
}

void PlaybackStream::Play(ChannelRequest* playing)
{
    const unsigned int source = playing->GetChannel();
    if (source == 0 || playing != request || !thread) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(wakeMutex);
        state.store(STATE_PLAYING);
        if (threadActive) {
            return;  // the running thread plays on
        }
        threadActive = true;
    }
    // Between the end of Run and the end of the thread the Thread is still busy.
    while (thread->IsRunning()) {
        std::this_thread::yield();
    }
    // Started here rather than by the thread's first pass, so the sound begins in the frame
    // it was started in.
    alSourcePlay(source);
    if (!thread->Start(this)) {
        std::lock_guard<std::mutex> guard(wakeMutex);
        state.store(STATE_STOPPED);
        threadActive = false;
        wake.notify_all();
    }
}

void PlaybackStream::Stop(ChannelRequest*)
{
    std::lock_guard<std::mutex> guard(wakeMutex);
    state.store(STATE_STOPPED);
    wake.notify_all();
}

void PlaybackStream::Pause(ChannelRequest*)
{
}

void PlaybackStream::Resume(ChannelRequest*)
{
}

bool PlaybackStream::Update(ChannelRequest* playing)
{
    const unsigned int source = playing->GetChannel();
    Sound* sound = playing->GetSound();
    if (source == 0 || !sound) {
        return false;
    }
    if (playing->Interrupted()) {
        // The queue ran dry between the last look at the source and this refill.
        alSourcePlay(source);
        return true;
    }
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    bool result = true;
    for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        result = Stream(buffer, sound);
        if (result) {
            alSourceQueueBuffers(source, 1, &buffer);
        }
    }
    return result;
}

void PlaybackStream::Release(ChannelRequest* playing)
{
    if (playing == request) {
        StopRefillThread();
    }
    const unsigned int source = playing->GetChannel();
    if (source == 0) {
        return;
    }
    alSourceStop(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (; queued > 0; --queued) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
    alSourcei(source, AL_BUFFER, 0);
    if (playing == request) {
        request = nullptr;
    }
}

bool PlaybackStream::IsStopped(ChannelRequest*)
{
    return state.load() == STATE_STOPPED;
}

void PlaybackStream::Run()
{
    if (state.load() == STATE_PLAYING) {
        const unsigned int source = request->GetChannel();
        bool draining = false;
        for (;;) {
            // At the end of a sound that does not loop, the buffers still queued play out:
            // the request ends when the source has finished them, not before.
            if (!draining && !Update(request)) {
                draining = true;
            }
            if (WaitForStopRequest()) {
                break;
            }
            ALint sourceState = AL_STOPPED;
            alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
            if (sourceState != AL_PLAYING) {
                break;
            }
        }
    }
    std::lock_guard<std::mutex> guard(wakeMutex);
    state.store(STATE_STOPPED);
    threadActive = false;
    wake.notify_all();
}

bool PlaybackStream::WaitForStopRequest()
{
    std::unique_lock<std::mutex> lock(wakeMutex);
    wake.wait_for(lock, std::chrono::milliseconds(REFILL_PERIOD),
        [this] { return state.load() != STATE_PLAYING; });
    return state.load() != STATE_PLAYING;
}

void PlaybackStream::StopRefillThread()
{
    {
        std::unique_lock<std::mutex> lock(wakeMutex);
        state.store(STATE_STOPPED);
        wake.notify_all();
        wake.wait(lock, [this] { return !threadActive; });
    }
    if (thread) {
        while (thread->IsRunning()) {
            std::this_thread::yield();
        }
    }
}

}
