// The audio library's module state and its start-up, frame update and shutdown. Everything
// here runs on the main thread except AcquireChannel and ReleaseChannel, which streams'
// refill threads may reach through a request's destruction and which take the channel lock,
// and Startup, which may run on a thread of its own while nothing else uses this library or
// the resource manager (the game opens the device beside its window's creation).
#include "audio/Audio.h"

#include "audio/AudioInternal.h"
#include "audio/ChannelRequestPool.h"
#include "audio/FileFormat.h"
#include "audio/Loader.h"
#include "audio/Sound.h"

#include "core/Log.h"
#include "system/Mutex.h"
#include "system/ResourceManager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>
#include <vector>

namespace KIV::Audio
{

using KIV::Core::Log;

namespace
{

struct ChannelSlot
{
    unsigned int source = 0;
    ChannelRequest* owner = nullptr;
};

// The module's state, built when the library loads and gone when it unloads.
struct AudioModule
{
    ChannelRequestPool* pool = nullptr;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ChannelSlot> channels;
    KIV::System::Mutex channelLock;
    bool loadersRegistered = false;
};

AudioModule module;

void ListDevices()
{
    const char* defaultName = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    if (!defaultName) {
        defaultName = "";
    }
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") != ALC_TRUE) {
        Log::Message("sound", Log::Info, "Devices:        %s (default)\n", defaultName);
        return;
    }
    // A list of names, each ended by a zero byte, the list by a second one.
    const char* name = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    bool first = true;
    for (; name && *name; name += std::strlen(name) + 1) {
        Log::Message("sound", Log::Info, "%s%s%s\n", first ? "Devices:        " : "                ", name,
            std::strcmp(name, defaultName) == 0 ? " (default)" : "");
        first = false;
    }
}

void LogDeviceInformation()
{
    ALCint major = 0;
    ALCint minor = 0;
    alcGetIntegerv(module.device, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(module.device, ALC_MINOR_VERSION, 1, &minor);
    Log::Message("sound", Log::Info, "OpenAL Version:        %d.%d", int(major), int(minor));
    const char* name = alcGetString(module.device, ALC_DEVICE_SPECIFIER);
    Log::Message("sound", Log::Info, "OpenAL Device:         %s", name ? name : "");

    ALCint size = 0;
    alcGetIntegerv(module.device, ALC_ATTRIBUTES_SIZE, 1, &size);
    if (size > 0) {
        std::vector<ALCint> attributes(std::size_t(size), 0);
        alcGetIntegerv(module.device, ALC_ALL_ATTRIBUTES, size, attributes.data());
        for (std::size_t i = 0; i + 1 < attributes.size() && attributes[i] != 0; i += 2) {
            if (attributes[i] == ALC_FREQUENCY) {
                Log::Message("sound", Log::Info, "OpenAL Frequency:      %d Hz", int(attributes[i + 1]));
                break;
            }
        }
    }
    Log::Message("sound", Log::Info, "OpenAL Channels:       %d", int(module.channels.size()));
}

}

bool Startup(int channels, int requests)
{
    if (module.device) {
        Log::Message("sound", Log::Error, "Audio is already started: Shutdown must come first.");
        return false;
    }
    if (!module.loadersRegistered) {
        // WAV first: its header is tried before Ogg Vorbis's.
        KIV::System::ResourceManager::RegisterLoader<Sound>(new Loader(new FileFormatWAV()));
        KIV::System::ResourceManager::RegisterLoader<Sound>(new Loader(new FileFormatOGG()));
        module.loadersRegistered = true;
    }

    module.device = alcOpenDevice(nullptr);
    if (!module.device) {
        Log::Message("sound", Log::Error, "Unable to open OpenAL device.\n");
        ListDevices();
        Shutdown();
        return false;
    }
    module.context = alcCreateContext(module.device, nullptr);
    if (!module.context) {
        Log::Message("sound", Log::Error, "Unable to create an OpenAL context.\n");
        Shutdown();
        return false;
    }
    if (alcMakeContextCurrent(module.context) != ALC_TRUE) {
        Log::Message("sound", Log::Error, "Unable to make the OpenAL context current.\n");
        Shutdown();
        return false;
    }
    alcProcessContext(module.context);

    {
        KIV::System::MutexGuard guard(module.channelLock);
        module.channels.clear();
        alGetError();
        for (int i = 0; i < channels; ++i) {
            ChannelSlot slot;
            alGenSources(1, &slot.source);
            if (alGetError() != AL_NO_ERROR) {
                break;  // the device allows no more sources
            }
            module.channels.push_back(slot);
        }
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    module.pool = new ChannelRequestPool(requests > 0 ? requests : 0);
    LogDeviceInformation();
    return true;
}

void Shutdown()
{
    // Live requests stop their sources and refill threads here, while the context exists.
    delete module.pool;
    module.pool = nullptr;
    {
        KIV::System::MutexGuard guard(module.channelLock);
        for (ChannelSlot& slot : module.channels) {
            alDeleteSources(1, &slot.source);
        }
        module.channels.clear();
    }
    if (module.context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(module.context);
        module.context = nullptr;
    }
    if (module.device) {
        alcCloseDevice(module.device);
        module.device = nullptr;
    }
}

void Update()
{
    ChannelRequestPool* pool = module.pool;
    if (!pool) {
        return;
    }
    // A request may free itself: the next one is taken before it is handled.
    for (ChannelRequest* request = pool->First(); request;) {
        ChannelRequest* next = pool->Next(request);
        request->Update();
        request = next;
    }
}

int AcquireChannel(ChannelRequest* request)
{
    KIV::System::MutexGuard guard(module.channelLock);
    for (ChannelSlot& slot : module.channels) {
        if (!slot.owner) {
            slot.owner = request;
            return int(slot.source);
        }
    }
    return -1;
}

void ReleaseChannel(ChannelRequest* request)
{
    KIV::System::MutexGuard guard(module.channelLock);
    for (ChannelSlot& slot : module.channels) {
        if (slot.owner == request) {
            slot.owner = nullptr;
            return;
        }
    }
}

ChannelRequestPool* GetRequestPool()
{
    return module.pool;
}

bool IsStarted()
{
    return module.context != nullptr && module.pool != nullptr;
}

}
