// Computed textures. Both divide by size - 1, hence the lower bound of 2.
#include "render/TextureUtilities.h"

#include "render/TextureStatic.h"

#include "core/Log.h"
#include "core/Reference.h"
#include "image/Bitmap.h"

#include <cmath>

namespace KIV::Render::Utilities
{

using KIV::Core::AdoptReference;
using KIV::Core::Reference;
using KIV::Image::Bitmap;

// Fills six RGB bitmaps on the CPU, hands each to the texture as a colour source without alpha,
// then uploads them with one Allocate. The size is checked before anything is created, and the
// Reference frees the texture if Allocate fails.
TextureCubeMapStatic* GenerateNormalisationCubeMap(int size)
{
    if (size < 2 || size > Bitmap::MAX_DIMENSION) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Texture: a normalisation cube map cannot be %d texels wide.", size);
        return nullptr;
    }
    Reference<TextureCubeMapStatic> texture = AdoptReference(new TextureCubeMapStatic());
    const float last = static_cast<float>(size - 1);
    for (int face = 0; face < 6; ++face) {
        Reference<Bitmap> bitmap = AdoptReference(
            new Bitmap(KIV::Core::Vector2<int>(size, size), KIV::Image::FORMAT_R8G8B8, nullptr, true, true));
        unsigned char* texel = bitmap->GetData();
        for (int t = 0; t < size; ++t) {
            for (int s = 0; s < size; ++s) {
                // Maps texel 0 to -1 and the last texel to 1, so the outer texels lie on the
                // cube's edges, where neighbouring faces agree. With size 3, s = 0, 1, 2 gives u =
                // -1, 0, 1.
                const float u = 2.0f * static_cast<float>(s) / last - 1.0f;
                const float v = 2.0f * static_cast<float>(t) / last - 1.0f;
                float d[3] = {0.0f, 0.0f, 0.0f};
                switch (face) {
                case 0: d[0] = 1.0f; d[1] = -v; d[2] = -u; break;
                case 1: d[0] = -1.0f; d[1] = -v; d[2] = u; break;
                case 2: d[0] = u; d[1] = 1.0f; d[2] = v; break;
                case 3: d[0] = u; d[1] = -1.0f; d[2] = -v; break;
                case 4: d[0] = u; d[1] = -v; d[2] = 1.0f; break;
                default: d[0] = -u; d[1] = -v; d[2] = -1.0f; break;
                }
                // One axis is always 1 or -1, so the length is at least 1 and the division is
                // defined. At size 3 the centre of face 0 is (1, 0, 0), stored as 255, 127, 127
                // because the cast cuts 127.5.
                const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                for (float component : d) {
                    *texel++ = static_cast<unsigned char>((0.5f + 0.5f * component / length) * 255.0f);
                }
            }
        }
        texture->SetColourSource(bitmap.Get(), face);  // the texture takes its own reference
    }
    if (!texture->Allocate()) {
        return nullptr;
    }
    return texture.Release();
}

Texture2DStatic* GeneratePowerMap(int size, float maxExponent)
{
    if (size < 2 || size > Bitmap::MAX_DIMENSION) {
        KIV::Core::Log::Message("kiv.render", KIV::Core::Log::Error,
                                "Texture: a power map cannot be %d texels wide.", size);
        return nullptr;
    }
    Reference<Bitmap> bitmap =
        AdoptReference(new Bitmap(KIV::Core::Vector2<int>(size, size), KIV::Image::FORMAT_L8, nullptr, true, true));
    const float last = static_cast<float>(size - 1);
    unsigned char* texel = bitmap->GetData();
    for (int r = 0; r < size; ++r) {
        // Row 0 gets exponent 1 and the last row maxExponent. With size 3 and maxExponent 5, row 1
        // gets 0.5 x 4 + 1 = 3, and its middle column stores 0.125 x 255 = 31.875, cut to 31.
        const float exponent = static_cast<float>(r) / last * (maxExponent - 1.0f) + 1.0f;
        for (int c = 0; c < size; ++c) {
            *texel++ = static_cast<unsigned char>(std::pow(static_cast<float>(c) / last, exponent) * 255.0f);
        }
    }
    Reference<Texture2DStatic> texture = AdoptReference(new Texture2DStatic(bitmap.Get(), nullptr));
    // The texture holds its own reference, so dropping this one lets the bitmap go once it is
    // uploaded.
    bitmap.Reset();
    texture->SetAddressingMode(Texture::ADDRESS_CLAMP);
    if (!texture->Allocate()) {
        return nullptr;
    }
    return texture.Release();
}

}
