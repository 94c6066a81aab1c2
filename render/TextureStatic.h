// Image textures built from bitmaps: each face has a colour source and an alpha source, given
// as bitmaps or as URLs of image files, which are combined when the face is uploaded.
//
//     Reference<Texture2DStatic> sprite = AdoptReference(new Texture2DStatic(bitmap, bitmap));  // colour and alpha
//     if (sprite->Allocate()) {                                        // builds and uploads
//         sprite->SetAddressingMode(Texture::ADDRESS_CLAMP);
//     }
//     ...   // released with the last holder
//
// Uploads read tightly packed rows (GL_UNPACK_ALIGNMENT 1 for the upload only), so bitmaps of
// any width upload straight. A face's source bitmaps are released once the face is uploaded.
#pragma once

#include "render/Export.h"
#include "render/Texture.h"

#include "core/Reference.h"
#include "core/URL.h"
#include "system/Resource.h"

#include <vector>

namespace KIV::Image
{
class Bitmap;
}

namespace KIV::Render
{

class KIV_RENDER_API StaticTextureSource : public KIV::System::ResourceListener
{
public:
    explicit StaticTextureSource(int faces);
    ~StaticTextureSource() override;   // releases the sources still held, detached from them

    // Each adds a reference to the bitmap and releases one the face held before. Faces out of
    // range are ignored.
    void SetColourSource(KIV::Image::Bitmap* bitmap, int face);
    void SetAlphaSource(KIV::Image::Bitmap* bitmap, int face);
    // Image files, requested as bitmaps when the texture is allocated; a non-empty URL is
    // taken from the image library's image folder.
    void SetColourSource(const KIV::Core::URL& url, int face);
    void SetAlphaSource(const KIV::Core::URL& url, int face);

    // A requested source has loaded: the faces it completes are built; on failure the faces
    // that use it are dropped.
    void OnResourceLoad(KIV::System::Resource* resource, bool success) override;

protected:
    // Called with one reference to the bitmap for the callee to release; a null bitmap (a face
    // whose source failed to load) uploads nothing.
    virtual void OnTextureLoad(int face, KIV::Image::Bitmap* bitmap, unsigned int internalFormat,
                               unsigned int format) = 0;

    // Requests every source given only by URL. False when one cannot be requested.
    bool LoadTextureSources();
    // Builds every face whose sources have all loaded and listens to those still loading.
    // False when a face to build has no source at all or cannot be uploaded.
    bool GenerateTextureData();

private:
    struct Face
    {
        KIV::Core::Reference<KIV::Image::Bitmap> colour;
        KIV::Core::Reference<KIV::Image::Bitmap> alpha;
        KIV::Core::URL colourURL;
        KIV::Core::URL alphaURL;
        bool built = false;
    };

    bool GenerateTextureData(int face);
    void ReleaseSources(Face& face);
    void Listen(KIV::Image::Bitmap* bitmap);

    std::vector<Face> faces;
    std::vector<KIV::Image::Bitmap*> listenedTo;   // sources this object is attached to
    bool requesting = false;
    bool requestFailed = false;
};

class KIV_RENDER_API Texture2DStatic : public Texture2D, public StaticTextureSource
{
public:
    Texture2DStatic();
    Texture2DStatic(const KIV::Core::URL& colour, const KIV::Core::URL& alpha);
    Texture2DStatic(KIV::Image::Bitmap* colour, KIV::Image::Bitmap* alpha);   // a null bitmap: no such source

    // Requests and uploads the sources once; later calls give the first call's result.
    // Logs "Unable to load static 2D texture!" on failure.
    bool Allocate() override;

protected:
    void OnTextureLoad(int face, KIV::Image::Bitmap* bitmap, unsigned int internalFormat,
                       unsigned int format) override;

private:
    bool allocationResult = false;
};

// Face n is GL_TEXTURE_CUBE_MAP_POSITIVE_X + n.
class KIV_RENDER_API TextureCubeMapStatic : public TextureCubeMap, public StaticTextureSource
{
public:
    TextureCubeMapStatic();

    // Builds every face that has new sources, each call. Logs "Unable to load static cube-map
    // texture!" on failure.
    bool Allocate() override;

protected:
    void OnTextureLoad(int face, KIV::Image::Bitmap* bitmap, unsigned int internalFormat,
                       unsigned int format) override;
};

}
