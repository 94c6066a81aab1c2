// Speed work: the band's plane on screen and the mipmap levels it samples, for the trimming
// and the single level (BandSampling.h).
#include "game/world/BandSampling.h"

#include "render/Camera.h"
#include "render/TextureStatic.h"

#include <algorithm>
#include <cmath>
#include <limits>

using KIV::Core::Vector2;

namespace
{

// The gradients of s and t (texture coordinates times the texture's size) across a triangle:
// texel steps per unit of the band's plane along its x and y.
struct TexelSteps
{
    float sx = 0.0f;
    float sy = 0.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

// False for a triangle without area, which has no gradients.
bool GetTexelSteps(const BandVertex& a, const BandVertex& b, const BandVertex& c, float width, float height, TexelSteps& steps)
{
    const Vector2<float> e1 = b.position - a.position;
    const Vector2<float> e2 = c.position - a.position;
    const float area = e1.x * e2.y - e1.y * e2.x;
    if (!(std::fabs(area) > 0.0f)) {
        return false;
    }
    const float ds1 = (b.texture.x - a.texture.x) * width;
    const float ds2 = (c.texture.x - a.texture.x) * width;
    const float dt1 = (b.texture.y - a.texture.y) * height;
    const float dt2 = (c.texture.y - a.texture.y) * height;
    steps.sx = (ds1 * e2.y - ds2 * e1.y) / area;
    steps.sy = (-ds1 * e2.x + ds2 * e1.x) / area;
    steps.tx = (dt1 * e2.y - dt2 * e1.y) / area;
    steps.ty = (-dt1 * e2.x + dt2 * e1.x) / area;
    return true;
}

}

bool GetBandPlaneOnScreen(float (&pixels)[3][2])
{
    const KIV::Render::MatricesInForce matrices = KIV::Render::GetMatricesInForce();
    const float(&projection)[16] = matrices.projection.elements;
    const float(&modelView)[16] = matrices.modelView.elements;
    const float(&viewport)[4] = matrices.viewport;
    const float points[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int k = 0; k < 3; ++k) {
        float eye[4];
        float clip[4];
        for (int row = 0; row < 4; ++row) {
            eye[row] = modelView[row] * points[k][0] + modelView[4 + row] * points[k][1] + modelView[12 + row];
        }
        for (int row = 0; row < 4; ++row) {
            clip[row] = projection[row] * eye[0] + projection[4 + row] * eye[1] + projection[8 + row] * eye[2] +
                projection[12 + row] * eye[3];
        }
        if (!(clip[3] > 0.0f)) {
            return false;
        }
        pixels[k][0] = clip[0] / clip[3] * 0.5f * viewport[2];
        pixels[k][1] = clip[1] / clip[3] * 0.5f * viewport[3];
    }
    return true;
}

float GetTexelsPerPixel(const BandVertex& a, const BandVertex& b, const BandVertex& c, float width, float height,
                        float pixelsPerUnit)
{
    TexelSteps d;
    if (!GetTexelSteps(a, b, c, width, height, d)) {
        return std::numeric_limits<float>::infinity();
    }
    return std::sqrt(d.sx * d.sx + d.sy * d.sy + d.tx * d.tx + d.ty * d.ty) / pixelsPerUnit;
}

SingleMipmapLevel::SingleMipmapLevel(const float (&pixels)[3][2], float width, float height, int coarsest,
                                     const KIV::Render::Texture2DStatic& texture)
    : width(width),
      height(height),
      coarsest(coarsest),
      ax(pixels[1][0] - pixels[0][0]),
      ay(pixels[1][1] - pixels[0][1]),
      bx(pixels[2][0] - pixels[0][0]),
      by(pixels[2][1] - pixels[0][1]),
      determinant(ax * by - bx * ay),
      single(std::fabs(determinant) > 0.0f && texture.GetMipmapFilter() == KIV::Render::Texture::FILTER_NEAREST)
{
}

void SingleMipmapLevel::Add(const BandVertex& a, const BandVertex& b, const BandVertex& c)
{
    // Texel steps per unit of the band's plane, then per pixel through the inverse of the
    // view's scale (columns: pixels per unit along the plane's x and y).
    TexelSteps d;
    if (!GetTexelSteps(a, b, c, width, height, d)) {
        return;
    }
    const float sx = d.sx;
    const float sy = d.sy;
    const float tx = d.tx;
    const float ty = d.ty;
    const float ix[2] = {by / determinant, -ay / determinant};  // d(plane x, y) / d(pixel x)
    const float iy[2] = {-bx / determinant, ax / determinant};  // d(plane x, y) / d(pixel y)
    const float dsdx = sx * ix[0] + sy * ix[1];
    const float dtdx = tx * ix[0] + ty * ix[1];
    const float dsdy = sx * iy[0] + sy * iy[1];
    const float dtdy = tx * iy[0] + ty * iy[1];
    const float exact = std::max(std::hypot(dsdx, dtdx), std::hypot(dsdy, dtdy));
    const float shortcut = std::max({std::fabs(dsdx), std::fabs(dtdx), std::fabs(dsdy), std::fabs(dtdy)});
    for (const float rho : {exact, shortcut}) {
        const float lambda = std::log2(rho);
        const float rounded = std::floor(lambda + 0.5f);
        if (!std::isfinite(lambda) || std::fabs(lambda - rounded) > 0.4f) {
            if (!(lambda < 0.1f)) {  // magnified or nearly so: level 0 either way
                single = false;
                return;
            }
        }
        const int level = std::clamp(static_cast<int>(rounded), 0, coarsest);
        if (chosen < 0) {
            chosen = level;
        } else if (chosen != level) {
            single = false;
        }
    }
}
