// The resource loader that decodes an image file into a Bitmap resource, one per file format.
// The library registers them with the resource manager when it loads, in the file-format
// order, so that bitmaps can be requested by URL (textures' image sources are):
//
//     Bitmap* picture = ResourceManager::GetResource<Bitmap>(URL("data/images/sky.tga"));
#pragma once

#include "image/Export.h"

#include "system/ResourceLoader.h"

namespace KIV::Image
{

class FileFormat;

class KIV_IMAGE_API BitmapLoader : public KIV::System::ResourceLoader
{
public:
    explicit BitmapLoader(FileFormat* format);   // not owned: the library's

    // False when the resource is not a Bitmap or the stream does not decode (logged).
    bool LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream) override;

private:
    FileFormat* format = nullptr;
};

}
