// Image textures: choosing the bitmap and GL formats for each face, and uploading it.
#include "render/TextureStatic.h"

#include "render/Mipmaps.h"

#include "core/Log.h"
#include "image/Bitmap.h"
#include "image/Utilities.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace KIV::Render
{

using KIV::Image::Bitmap;

namespace
{

// The bytes per texel of an upload's layout.
int CountChannels(unsigned int format)
{
    // The default covers the one-byte layouts, GL_LUMINANCE and GL_ALPHA. A new layout of another
    // width needs its own case, or the level buffers come out the wrong size.
    switch (format) {
    case GL_RGBA: return 4;
    case GL_RGB: return 3;
    case GL_LUMINANCE_ALPHA: return 2;
    default: return 1;
    }
}

// Uploads level 0 of the bound texture's face from tightly packed rows, and with mipmaps every
// level below it down to 1 by 1: the default unpack alignment of 4 would skew every row of an
// RGB, grey or alpha bitmap (or level) whose byte width is not a multiple of 4. The levels are
// built here rather than by the driver (GL_GENERATE_MIPMAP_SGIS) with the same texels: Mesa's
// software rasteriser draws each generated level, and compiles the code that draws them for
// each new size, which took most of the game's start-up.
void UploadImage(unsigned int faceTarget, const Bitmap* bitmap, unsigned int internalFormat, unsigned int format,
                 bool mipmaps)
{
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    KIV::Core::Vector2<int> size = bitmap->GetDimensions();
    // The maximum level is an index, hence the minus one: 8 by 4 gives 8x4, 4x2, 2x1 and 1x1, four
    // levels with 3 as the last. Cube faces skip this and keep the maximum their texture object
    // has.
    if (mipmaps && faceTarget == GL_TEXTURE_2D) {
        // Told the levels to come, Mesa allocates the whole chain with level 0; otherwise it
        // guesses a texture without levels (the initial minification filter names mipmaps
        // but is seldom kept), and at level 1 allocates, clears and fills it all over again.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, Mipmaps::CountLevels(size) - 1);
    }
    glTexImage2D(faceTarget, 0, GLint(internalFormat), size.x, size.y, 0, format, GL_UNSIGNED_BYTE, bitmap->GetData());
    if (mipmaps) {
        const int channels = CountChannels(format);
        const unsigned char* above = bitmap->GetData();
        std::vector<unsigned char> level;
        std::vector<unsigned char> next;
        // The count is taken from the bitmap's own dimensions because size shrinks with every
        // pass.
        for (int index = 1; index < Mipmaps::CountLevels(bitmap->GetDimensions()); ++index) {
            const KIV::Core::Vector2<int> smaller = Mipmaps::NextLevelSize(size);
            next.resize(static_cast<size_t>(smaller.x) * smaller.y * channels);
            Mipmaps::BuildNextLevel(above, size, channels, next.data());
            glTexImage2D(faceTarget, index, GLint(internalFormat), smaller.x, smaller.y, 0, format, GL_UNSIGNED_BYTE,
                         next.data());
            // The level just built becomes the source of the following one. Swapping keeps source
            // and destination in separate buffers, and above must be set again because it pointed
            // at the previous source, in the first pass the bitmap itself.
            level.swap(next);
            above = level.data();
            size = smaller;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}

// StaticTextureSource ------------------------------------------------------------------------

StaticTextureSource::StaticTextureSource(int faces) : faces(static_cast<size_t>(std::max(faces, 0)))
{
}

// The list holds plain pointers to bitmaps whose load was still awaited. Detaching keeps a load
// that finishes later from calling into a destroyed object.
StaticTextureSource::~StaticTextureSource()
{
    for (Bitmap* bitmap : listenedTo) {
        bitmap->DetachListener(this);
    }
}

// Only records the source and marks the face unbuilt; the upload waits for GenerateTextureData. A
// face out of range is ignored, and a null bitmap clears the role.
void StaticTextureSource::SetColourSource(Bitmap* bitmap, int face)
{
    if (face < 0 || static_cast<size_t>(face) >= faces.size()) {
        return;
    }
    faces[face].colour.Reset(bitmap);
    faces[face].built = false;
}

void StaticTextureSource::SetAlphaSource(Bitmap* bitmap, int face)
{
    if (face < 0 || static_cast<size_t>(face) >= faces.size()) {
        return;
    }
    faces[face].alpha.Reset(bitmap);
    faces[face].built = false;
}

// The URL is requested only in LoadTextureSources, and there a bitmap already set for the same
// role takes precedence over it.
void StaticTextureSource::SetColourSource(const KIV::Core::URL& url, int face)
{
    if (face < 0 || static_cast<size_t>(face) >= faces.size()) {
        return;
    }
    faces[face].colourURL = url;
    // An empty URL means the role has no source. It gets no path prefix, so the Empty() test in
    // LoadTextureSources still recognises it.
    if (!url.GetURL().Empty()) {
        faces[face].colourURL.PrefixPath(KIV::Image::Utilities::GetImagePath());
    }
    faces[face].built = false;
}

void StaticTextureSource::SetAlphaSource(const KIV::Core::URL& url, int face)
{
    if (face < 0 || static_cast<size_t>(face) >= faces.size()) {
        return;
    }
    faces[face].alphaURL = url;
    if (!url.GetURL().Empty()) {
        faces[face].alphaURL.PrefixPath(KIV::Image::Utilities::GetImagePath());
    }
    faces[face].built = false;
}

// Requests the bitmaps that unbuilt faces name by URL. True means no request failed at once, not
// that the pictures are there: those under way stay in listenedTo and are finished from
// OnResourceLoad. The first failure ends the walk, leaving later faces unrequested.
bool StaticTextureSource::LoadTextureSources()
{
    for (Face& face : faces) {
        if (face.built) {
            continue;
        }
        for (auto [bitmap, url] : {std::pair{&face.colour, &face.colourURL}, std::pair{&face.alpha, &face.alphaURL}}) {
            if (*bitmap || url->GetURL().Empty()) {
                continue;
            }
            // Listening from the request on tells a load that fails at once (a missing local
            // file) from one still under way; the request's reference is the face's.
            requesting = true;
            requestFailed = false;
            *bitmap = KIV::Core::AdoptReference(KIV::System::ResourceManager::GetResource<Bitmap>(*url, this));
            requesting = false;
            if (!*bitmap) {
                return false;
            }
            if (requestFailed) {
                (*bitmap)->DetachListener(this);
                return false;
            }
            if ((*bitmap)->IsLoaded()) {
                (*bitmap)->DetachListener(this);
            } else if (std::find(listenedTo.begin(), listenedTo.end(), bitmap->Get()) == listenedTo.end()) {
                // One bitmap can serve several roles or faces, so it is listed once;
                // OnResourceLoad removes it when its load ends.
                listenedTo.push_back(bitmap->Get());
            }
        }
    }
    return true;
}

// For bitmaps found still loading when a face is to be built, such as those handed in directly.
// Those requested by URL are listed already, and the check keeps them from being attached a second
// time.
void StaticTextureSource::Listen(Bitmap* bitmap)
{
    if (std::find(listenedTo.begin(), listenedTo.end(), bitmap) == listenedTo.end()) {
        bitmap->AttachListener(this);
        listenedTo.push_back(bitmap);
    }
}

// Builds each face whose sources are complete and passes over those still loading, so true can
// mean that work remains. OnResourceLoad calls this again as each bitmap arrives, and built faces
// are skipped then.
bool StaticTextureSource::GenerateTextureData()
{
    for (size_t index = 0; index < faces.size(); ++index) {
        Face& face = faces[index];
        if (face.built) {
            continue;
        }
        const bool colourPending = face.colour && !face.colour->IsLoaded();
        const bool alphaPending = face.alpha && !face.alpha->IsLoaded();
        // Both sources must be in before either is used, as they may have to be merged. With the
        // colour loaded and the alpha pending, nothing is uploaded yet.
        if (colourPending || alphaPending) {
            if (colourPending) {
                Listen(face.colour.Get());
            }
            if (alphaPending) {
                Listen(face.alpha.Get());
            }
            continue;
        }
        // A face without any source is a failure, so a cube map given five faces fails at the
        // missing one, after the faces before it may have been uploaded.
        if (!face.colour && !face.alpha) {
            return false;
        }
        const bool generated = GenerateTextureData(static_cast<int>(index));
        // The bitmaps are let go whether or not the face was built. The built mark, set on success
        // alone, is what later tells a finished face from one that has no sources.
        ReleaseSources(face);
        if (!generated) {
            return false;
        }
        face.built = true;
    }
    return true;
}

// Chooses the bitmap and GL layouts by the roles filled: colour alone, both, or alpha alone. The
// result goes to the derived class through OnTextureLoad. False means no upload was attempted for
// this face.
bool StaticTextureSource::GenerateTextureData(int index)
{
    using namespace KIV::Image;
    Face& face = faces[static_cast<size_t>(index)];
    KIV::Core::Reference<Bitmap> bitmap;
    unsigned int internalFormat = 0;
    unsigned int format = 0;
    bool alphaOnly = false;

    if (face.colour && !face.alpha) {
        switch (face.colour->GetFormat()) {
        // Four bytes a texel are read but only RGB is stored: without an alpha source the bitmap's
        // alpha is dropped and the texture samples as opaque.
        case FORMAT_R8G8B8A8: internalFormat = GL_RGB8; format = GL_RGBA; break;
        case FORMAT_R8G8B8: internalFormat = GL_RGB8; format = GL_RGB; break;
        case FORMAT_L8:
        // In the colour role an A8 bitmap's single byte is taken as grey.
        case FORMAT_A8: internalFormat = GL_LUMINANCE8; format = GL_LUMINANCE; break;
        case FORMAT_L8A8: internalFormat = GL_LUMINANCE8_ALPHA8; format = GL_LUMINANCE_ALPHA; break;
        default:
            // No GL layout matches the packed formats: uploading with format 0 would leave an
            // empty texture behind a successful result.
            KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                    "Texture: a colour source of format %d cannot be uploaded.",
                                    static_cast<int>(face.colour->GetFormat()));
            return false;
        }
        bitmap = face.colour;
    } else if (face.colour) {
        const Format colourFormat = face.colour->GetFormat();
        // A bitmap filling both roles already has its alpha beside its colour, so it is uploaded
        // as it is. Texture2DStaticLoader sets up an RGBA picture this way.
        if (face.colour == face.alpha && (colourFormat == FORMAT_R8G8B8A8 || colourFormat == FORMAT_L8A8)) {
            bitmap = face.colour;
        } else {
            bitmap = KIV::Core::AdoptReference(Utilities::MergeBitmaps(face.colour.Get(), face.alpha.Get()));
            if (!bitmap) {
                return false;
            }
        }
        if (bitmap->GetFormat() == FORMAT_R8G8B8A8) {
            internalFormat = GL_RGBA8;
            format = GL_RGBA;
        } else if (bitmap->GetFormat() == FORMAT_L8A8) {
            internalFormat = GL_LUMINANCE8_ALPHA8;
            format = GL_LUMINANCE_ALPHA;
        } else {
            return false;
        }
    } else {
        alphaOnly = true;
        internalFormat = GL_ALPHA8;
        switch (face.alpha->GetFormat()) {
        case FORMAT_R8G8B8:
            bitmap = face.alpha;
            format = GL_RGB;
            break;
        case FORMAT_L8:
        case FORMAT_A8:
            bitmap = face.alpha;
            format = GL_ALPHA;
            break;
        default:
            bitmap = KIV::Core::AdoptReference(Utilities::StripColour(face.alpha.Get()));
            if (!bitmap) {
                return false;
            }
            format = GL_ALPHA;
            break;
        }
    }

    if (alphaOnly) {
        glPixelTransferf(GL_RED_BIAS, 1.0f);
        glPixelTransferf(GL_GREEN_BIAS, 1.0f);
        glPixelTransferf(GL_BLUE_BIAS, 1.0f);
    }
    OnTextureLoad(index, bitmap.Release(), internalFormat, format);  // which takes the reference
    // Pixel transfer biases are GL state shared by all uploads, so they are put back to GL's
    // default of zero at once. Left at 1, they would saturate the colours of later textures.
    if (alphaOnly) {
        glPixelTransferf(GL_RED_BIAS, 0.0f);
        glPixelTransferf(GL_GREEN_BIAS, 0.0f);
        glPixelTransferf(GL_BLUE_BIAS, 0.0f);
    }
    return true;
}

void StaticTextureSource::ReleaseSources(Face& face)
{
    face.colour.Reset();
    face.alpha.Reset();
}

// Ends the wait for one bitmap. On success the faces it completes are built; on failure the faces
// that use it give up their sources.
void StaticTextureSource::OnResourceLoad(KIV::System::Resource* resource, bool success)
{
    resource->DetachListener(this);
    if (requesting) {
        requestFailed = !success;   // LoadTextureSources deals with it when the request returns
        return;
    }
    // The entry must go before faces are built: building releases the face's reference, and a
    // pointer left in the list could outlive its bitmap and be used by the destructor.
    listenedTo.erase(std::remove(listenedTo.begin(), listenedTo.end(), resource), listenedTo.end());
    if (success) {
        if (!GenerateTextureData()) {
            KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                    "Texture: a face could not be built from its loaded sources.");
        }
        return;
    }
    // The search goes on after a match because several faces may share the bitmap. A face loses
    // both sources even if only one failed, and both OnTextureLoad overrides return at once for
    // the null bitmap.
    for (size_t index = 0; index < faces.size(); ++index) {
        Face& face = faces[index];
        if (face.colour == resource || face.alpha == resource) {
            ReleaseSources(face);
            OnTextureLoad(static_cast<int>(index), nullptr, 0, 0);
        }
    }
}

// Texture2DStatic ----------------------------------------------------------------------------

Texture2DStatic::Texture2DStatic() : StaticTextureSource(1)
{
}

// Nothing is requested here; loading starts with Allocate. An empty URL leaves its role unfilled.
Texture2DStatic::Texture2DStatic(const KIV::Core::URL& colour, const KIV::Core::URL& alpha) : StaticTextureSource(1)
{
    SetColourSource(colour, 0);
    SetAlphaSource(alpha, 0);
}

Texture2DStatic::Texture2DStatic(Bitmap* colour, Bitmap* alpha) : StaticTextureSource(1)
{
    SetColourSource(colour, 0);
    SetAlphaSource(alpha, 0);
}

// The sources are loaded and uploaded once, and later calls repeat the first result. True can also
// mean that bitmaps are still loading: the upload and the dimensions then follow from
// OnResourceLoad.
bool Texture2DStatic::Allocate()
{
    // A failed first allocation stays a failure: its sources are gone, nothing was uploaded.
    if (IsAllocated()) {
        return allocationResult;
    }
    SetAllocated(true);
    allocationResult = LoadTextureSources() && GenerateTextureData();
    if (!allocationResult) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error, "Unable to load static 2D texture!");
    }
    return allocationResult;
}

// Takes over the caller's reference to the bitmap. Adopting it before anything else releases it on
// every way out.
void Texture2DStatic::OnTextureLoad(int, Bitmap* bitmap, unsigned int internalFormat, unsigned int format)
{
    KIV::Core::Reference<Bitmap> held = KIV::Core::AdoptReference(bitmap);
    if (!held) {
        return;
    }
    // UploadImage works on the bound texture, so the binding comes first. It is made on whichever
    // unit is active and is left in place.
    glBindTexture(GL_TEXTURE_2D, GetHandle());
    const bool mipmaps = WantsAutomaticMipmaps();
    UploadImage(GL_TEXTURE_2D, bitmap, internalFormat, format, mipmaps);
    // UploadImage set the maximum level directly on the GL object. Recording the same number, 3
    // for an 8 by 4 picture, keeps the base class's record in step with it.
    if (mipmaps) {
        RecordMaxLevel(Mipmaps::CountLevels(bitmap->GetDimensions()) - 1);
    }
    SetDimensions(bitmap->GetDimensions());
}

// TextureCubeMapStatic -----------------------------------------------------------------------

TextureCubeMapStatic::TextureCubeMapStatic() : StaticTextureSource(6)
{
}

// Unlike the 2D texture this keeps no result: a repeated call walks the faces again, skips those
// built and tries the others.
bool TextureCubeMapStatic::Allocate()
{
    SetAllocated(true);
    if (!LoadTextureSources() || !GenerateTextureData()) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error, "Unable to load static cube-map texture!");
        return false;
    }
    return true;
}

void TextureCubeMapStatic::OnTextureLoad(int face, Bitmap* bitmap, unsigned int internalFormat, unsigned int format)
{
    KIV::Core::Reference<Bitmap> held = KIV::Core::AdoptReference(bitmap);
    if (!held) {
        return;
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, GetHandle());
    // GL numbers the six face targets consecutively from positive X, so the face index is simply
    // added: 0 is +X, 1 is -X, 2 is +Y, 3 is -Y, 4 is +Z and 5 is -Z.
    UploadImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<unsigned int>(face), bitmap, internalFormat, format,
                WantsAutomaticMipmaps());
    // Each face overwrites the size, so the last one uploaded decides it. GL needs all six square
    // and equal for a complete cube map.
    SetDimensions(bitmap->GetDimensions());
}

}
