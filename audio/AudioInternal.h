// What the audio library's files share among themselves and nobody else sees: the module
// state kept by Audio.cpp.
#pragma once

namespace KIV::Audio
{

class ChannelRequest;
class ChannelRequestPool;

// The source of the first free channel, now owned by the request; -1 when every channel is
// taken. Any thread.
int AcquireChannel(ChannelRequest* request);
// Frees the first channel owned by the request. Any thread.
void ReleaseChannel(ChannelRequest* request);

// The request pool, null while audio is not started.
ChannelRequestPool* GetRequestPool();

// True between a successful Startup and Shutdown: only then may OpenAL be called.
bool IsStarted();

}
