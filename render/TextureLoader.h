// The resource loader that turns an image file into a Texture2DStatic: one per image file
// format, registered by the renderer's start-up in the image library's order, so formats with
// header bytes are tried before TGA, which takes any stream.
//
//     RegisterTextureLoaders();   // at start-up
//     Texture2DStatic* sprite = ResourceManager::GetResource<Texture2DStatic>(URL("data/sprites/cow.tga"));
//
// Image files can be decoded ahead of their loads, on threads of their own, while the main
// thread does other work: a later load of one of those URLs takes the decoded picture.
//
//     BeginImagePreload(urls, 3);   // before the window opens
//     ...                           // the loads, as above
//     EndImagePreload();
#pragma once

#include "render/Export.h"

#include "core/URL.h"
#include "system/ResourceLoader.h"

#include <vector>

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
    // the resource is not a Texture2DStatic, or the upload fails. A stream whose URL is being
    // preloaded with this loader's format is not read: the preloaded picture is waited for
    // and used, and a preload that failed to decode fails the load (its line was logged then).
    bool LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream) override;

private:
    KIV::Image::FileFormat* format = nullptr;
};

// One Texture2DStaticLoader per image file format, in the image library's order.
KIV_RENDER_API void RegisterTextureLoaders();

// Opens the URLs' streams (on the calling thread, the one that loads) and decodes them on up
// to `threads` threads, in the given order, each with the first image format whose header its
// stream starts with, as the resource manager chooses loaders. A URL that does not open is
// left to its load. The decodes share nothing with the GL, the resource manager or the
// caller; a decode that fails logs its line from its thread. Ends any preload still running.
KIV_RENDER_API void BeginImagePreload(const std::vector<KIV::Core::URL>& urls, int threads);

// Waits for the preload's threads and releases the pictures no load took. Nothing when no
// preload runs.
KIV_RENDER_API void EndImagePreload();

}
