// The resource loader that turns an image file into a Texture2DStatic: one per image file
// format, registered by the renderer's start-up in the image library's order, so formats with
// header bytes are tried before TGA, which takes any stream.
//
//     RegisterTextureLoaders();   // at start-up
//     Texture2DStatic* sprite = ResourceManager::GetResource<Texture2DStatic>(URL("data/sprites/cow.tga"));
#pragma once

#include "render/Export.h"

#include "system/ResourceLoader.h"

namespace KIV::Image
{
class FileFormat;
}

namespace KIV::Render
{

class KIV_RENDER_API Texture2DStaticLoader : public KIV::System::ResourceLoader
{
public:
    explicit Texture2DStaticLoader(KIV::Image::FileFormat* format);   // not owned: the image library's

    // Decodes the stream and uploads the picture as face 0: formats with colour as the colour
    // source, formats with alpha as the alpha source. False when the stream does not decode,
    // the resource is not a Texture2DStatic, or the upload fails.
    bool LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream) override;

private:
    KIV::Image::FileFormat* format = nullptr;
};

// One Texture2DStaticLoader per image file format, in the image library's order.
KIV_RENDER_API void RegisterTextureLoaders();

}
