// The audio library's module level: the OpenAL device and context, the fixed table of
// channels (OpenAL sources) and the fixed pool of playing instances (ChannelRequest).
//
//     KIV::Audio::Startup(16, 16);   // registers the WAV and Ogg Vorbis loaders, opens the device
//     ...                            // each frame:
//     KIV::Audio::Update();          // frees the requests whose playback has ended
//     ...
//     KIV::Audio::Shutdown();
//
// Without a sound device Startup logs the failure and returns false, and everything else
// keeps working as a silent no-op: loads succeed, requests are refused, Update and Shutdown
// do nothing. Main thread only.
#pragma once

#include "audio/Export.h"

namespace KIV::Audio
{

// Registers the sound loaders (on the first call only; they stay registered even when the
// device fails), opens the default device and one context, and makes up to `channels`
// sources and a pool of `requests` playing instances that never grows. False, after logging
// on "sound", when the device or context cannot be had. Call Shutdown before a second Startup.
KIV_AUDIO_API bool Startup(int channels, int requests);

// Frees every request of the pool (live ones are stopped first; pointers to them are no
// longer valid), the sources, the context and the device. Safe to call when Startup failed or never ran, and more than once.
KIV_AUDIO_API void Shutdown();

// Once a frame: every live request whose playback has stopped is brought to rest and freed.
KIV_AUDIO_API void Update();

}
