// The resource loader of sounds over one file format; Startup registers one for WAV and one
// for Ogg Vorbis, in that order.
#pragma once

#include "audio/Export.h"

#include "system/ResourceLoader.h"

#include <memory>

namespace KIV::Audio
{

class FileFormat;

class KIV_AUDIO_API Loader : public KIV::System::ResourceLoader
{
public:
    explicit Loader(FileFormat* format);  // owns the format; takes its header
    ~Loader() override;

    // Fails, with a logged line, for a resource that is not a Sound.
    bool LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream) override;

private:
    std::unique_ptr<FileFormat> format;
};

}
