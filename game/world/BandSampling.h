// How a planet band's plane and texture land on screen: the plane's map to pixels through the
// matrices in force, the texels a pixel step crosses in a triangle, and the one mipmap level
// every triangle samples where there is one. Speed work, not the game's drawing: the drawer
// cuts each segment as far as the levels its pixels sample can reach, and where the whole
// band samples one level it samples that level alone, filtered linearly: the same texels and
// weights, without the rasterizer working out a level for each block of pixels.
#pragma once

#include "game/world/BandVertex.h"

#include "core/Vector2.h"

namespace KIV::Render
{
class Texture2DStatic;
}

// Where the origin and the unit points along x and y of the band's plane land, in pixels
// from the viewport's centre, through the matrices in force; false when one lies behind the eye.
bool GetBandPlaneOnScreen(float (&pixels)[3][2]);

// The affine map of the band's plane onto the screen, from the three points above.
struct BandPlaneMap
{
    float origin[2] = {0.0f, 0.0f};
    float x[2] = {0.0f, 0.0f};  // pixels a unit along the plane's x
    float y[2] = {0.0f, 0.0f};  // and along its y

    explicit BandPlaneMap(const float (&pixels)[3][2])
        : origin{pixels[0][0], pixels[0][1]},
          x{pixels[1][0] - pixels[0][0], pixels[1][1] - pixels[0][1]},
          y{pixels[2][0] - pixels[0][0], pixels[2][1] - pixels[0][1]}
    {
    }

    KIV::Core::Vector2<float> operator()(const KIV::Core::Vector2<float>& p) const
    {
        return KIV::Core::Vector2<float>(origin[0] + p.x * x[0] + p.y * y[0], origin[1] + p.x * x[1] + p.y * y[1]);
    }
};

// The most texels a step of one pixel crosses in the triangle of a width x height texture at
// pixelsPerUnit: the gradients bound the step in any direction. Infinite for a triangle
// without area.
float GetTexelsPerPixel(const BandVertex& a, const BandVertex& b, const BandVertex& c, float width, float height,
                        float pixelsPerUnit);

// The one mipmap level every triangle of a band samples, as the rasterizer picks it for
// nearest mipmaps: the rounded log2 of rho, the longer of the texel steps along a pixel's x
// and y, or the longest of their four components where the rasterizer takes that shortcut.
// Both must round alike with room to spare, in every triangle, for the band to take one level.
class SingleMipmapLevel
{
public:
    // The screen points of GetBandPlaneOnScreen, the texture's size and its coarsest level;
    // only mipmaps sampled nearest can give a single level.
    SingleMipmapLevel(const float (&pixels)[3][2], float width, float height, int coarsest,
                      const KIV::Render::Texture2DStatic& texture);

    void Add(const BandVertex& a, const BandVertex& b, const BandVertex& c);  // one triangle of the band
    bool IsSingle() const { return single; }
    int GetLevel() const { return single ? chosen : -1; }  // -1 when the triangles differ

private:
    float width = 0.0f;
    float height = 0.0f;
    int coarsest = 0;
    float ax = 0.0f;
    float ay = 0.0f;
    float bx = 0.0f;
    float by = 0.0f;
    float determinant = 0.0f;
    bool single = false;
    int chosen = -1;
};
