// Image files as textures.
#include "render/TextureLoader.h"

#include "render/TextureStatic.h"

#include "core/Log.h"
#include "image/Bitmap.h"
#include "image/FileFormat.h"
#include "image/Format.h"
#include "system/ResourceManager.h"

namespace KIV::Render
{

Texture2DStaticLoader::Texture2DStaticLoader(KIV::Image::FileFormat* format)
    : ResourceLoader(format ? format->GetHeader() : nullptr, format ? format->GetHeaderLength() : 0), format(format)
{
}

bool Texture2DStaticLoader::LoadResource(KIV::System::Resource* resource, KIV::Core::Stream* stream)
{
    auto* texture = dynamic_cast<Texture2DStatic*>(resource);
    if (!texture || !format) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Texture loader: '%s' is not a static 2D texture or has no image format.",
                                stream ? stream->GetSourceURL().GetURL().CString() : "");
        return false;
    }
    auto* bitmap = new KIV::Image::Bitmap();
    if (!format->Decode(bitmap, stream)) {
        bitmap->RemoveReference();
        return false;
    }
    // A bitmap of alpha alone (A8) gives the texture no colour.
    const KIV::Image::Format layout = bitmap->GetFormat();
    if (KIV::Image::IsColourFormat(layout) && layout != KIV::Image::FORMAT_A8) {
        texture->SetColourSource(bitmap, 0);
    }
    if (KIV::Image::HasAlpha(layout)) {
        texture->SetAlphaSource(bitmap, 0);
    }
    // The upload's result is the load's: a texture that failed to upload is no loaded texture.
    const bool allocated = texture->Allocate();
    bitmap->RemoveReference();   // the texture held its own references while it needed them
    return allocated;
}

void RegisterTextureLoaders()
{
    for (unsigned int i = 0; i < KIV::Image::GetNumFileFormats(); ++i) {
        KIV::System::ResourceManager::RegisterLoader<Texture2DStatic>(
            new Texture2DStaticLoader(KIV::Image::GetFileFormat(static_cast<int>(i))));
    }
}

}
