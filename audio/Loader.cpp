// The sound loader.
#include "audio/Loader.h"

#include "audio/FileFormat.h"
#include "audio/Sound.h"

#include "core/Log.h"

namespace KIV::Audio
{

using KIV::Core::Log;

// Hands the format's header to the base loader, keeps the format, and lets it fill the Sound given
// to LoadResource.
Loader::Loader(FileFormat* format)
    : ResourceLoader(format->GetHeader(), format->GetHeaderLength()), format(format)
{
}

Loader::~Loader() = default;

bool Loader::LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream)
{
    // The cast also yields null for a null resource, so the message checks again before asking its
    // name.
    Sound* sound = dynamic_cast<Sound*>(resource);
    if (!sound) {
        Log::Message("sound", Log::Error, "Sound loader: the resource %s is not a sound.",
            resource ? resource->GetName().GetURL().CString() : "(none)");
        return false;
    }
    return format->LoadSound(sound, stream);
}

}
