// A star layer: its square, placed, turned and textured, is the field's required drawing
// (Draw); drawing only the stars' footprints, opaque pictures without blending and level 0
// alone where the square is magnified are speed work (StarLayer.h says why), each the same
// picture as the whole square.
#include "game/ui/starfield/StarLayer.h"

#include "game/ui/starfield/StarSprites.h"

#include "core/Math.h"
#include "core/URL.h"
#include "render/TextureStatic.h"
#include "system/ResourceManager.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::String;
using KIV::Core::Vector3;
using KIV::Core::Vector4;

namespace
{

void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
{
    glTexCoord2f(u0, v0);
    glVertex2f(x0, y0);
    glTexCoord2f(u0, v1);
    glVertex2f(x0, y1);
    glTexCoord2f(u1, v1);
    glVertex2f(x1, y1);
    glTexCoord2f(u1, v0);
    glVertex2f(x1, y0);
}

}

bool SquareOnScreen::ToScreen(float x, float y, float& pixelX, float& pixelY) const
{
    const float clipW = origin.w + x * across.w + y * up.w;
    if (clipW <= 0.0f) {
        return false;
    }
    pixelX = ((origin.x + x * across.x + y * up.x) / clipW * 0.5f + 0.5f) * width;
    pixelY = ((origin.y + x * across.y + y * up.y) / clipW * 0.5f + 0.5f) * height;
    return true;
}

StarLayer::~StarLayer() = default;

bool StarLayer::Init(const Vector3<float>& layerPosition, float layerSize, const String& textureURL, float layerRepeat,
                     float layerSpeed)
{
    position = layerPosition;
    size = layerSize;
    speed = layerSpeed;
    repeat = layerRepeat;
    if (speed != 0.0f) {
        angle = Math::Random(Math::TWO_PI);
    }
    texture = KIV::Core::AdoptReference(
        KIV::System::ResourceManager::GetResource<KIV::Render::Texture2DStatic>(KIV::Core::URL(textureURL)));
    if (texture && !texture->IsLoaded()) {
        texture.Reset();
    }
    if (!texture) {
        return false;
    }
    texture->SetAddressingMode(KIV::Render::Texture::ADDRESS_REPEAT);
    mipmapFilter = texture->GetMipmapFilter();
    return true;
}

void StarLayer::Update(float dt)
{
    if (speed != 0.0f) {
        angle += dt * speed;
    }
}

void StarLayer::DrawWholeSquare() const
{
    const float s = size / 2.0f;
    glBegin(GL_QUADS);
    glColor3f(1.0f, 1.0f, 1.0f);
    Quad(-s, -s, s, s, 0.0f, 0.0f, repeat, repeat);
    glEnd();
}

void StarLayer::Draw(const Matrix& projectionView, const float (&viewport)[4]) const
{
    // Without its picture a layer would be a white square in the sky.
    if (!texture) {
        return;
    }
    if (stars) {
        // Magnified, the texels are sampled from level 0 alone: without the mipmap filter the
        // rasterizer need not choose a level for every block of pixels.
        float pixelsPerUnit = 0.0f;
        const int level = SampledLevel(GetSquareOnScreen(projectionView, viewport), pixelsPerUnit);
        texture->SetMipmapFilter(level == 0 ? KIV::Render::Texture::FILTER_NONE
                                            : static_cast<KIV::Render::Texture::Filter>(mipmapFilter));
    }
    texture->Bind(nullptr);
    glPushMatrix();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    if (stars && !stars->IsOpaque()) {
        float pixelsPerUnit = 0.0f;
        const int level = SampledLevel(GetSquareOnScreen(projectionView, viewport), pixelsPerUnit);
        const float scale = size / (repeat * static_cast<float>(stars->GetWidth()));
        const float s = size / 2.0f;
        glBegin(GL_QUADS);
        glColor3f(1.0f, 1.0f, 1.0f);
        for (const StarSprites::Box& box : stars->GetFootprints(repeat, level)) {
            Quad(box.x0 * scale - s, box.y0 * scale - s, box.x1 * scale - s, box.y1 * scale - s,
                 box.x0 / static_cast<float>(stars->GetWidth()), box.y0 / static_cast<float>(stars->GetHeight()),
                 box.x1 / static_cast<float>(stars->GetWidth()), box.y1 / static_cast<float>(stars->GetHeight()));
        }
        glEnd();
    } else if (stars) {
        // Opaque texels blended give themselves: the blend would only cost the rasterizer.
        glDisable(GL_BLEND);
        DrawWholeSquare();
        glEnable(GL_BLEND);
    } else {
        DrawWholeSquare();
    }
    glPopMatrix();
}

SquareOnScreen StarLayer::GetSquareOnScreen(const Matrix& projectionView, const float (&viewport)[4]) const
{
    const float radians = angle * Math::PI / 180.0f;
    SquareOnScreen screen;
    Math::TransformVector(screen.origin, projectionView, Vector4<float>(position.x, position.y, position.z, 1.0f));
    Math::TransformVector(screen.across, projectionView, Vector4<float>(std::cos(radians), std::sin(radians), 0.0f, 0.0f));
    Math::TransformVector(screen.up, projectionView, Vector4<float>(-std::sin(radians), std::cos(radians), 0.0f, 0.0f));
    screen.width = viewport[2];
    screen.height = viewport[3];
    return screen;
}

// The filter picks a mipmap level from how many texels fall on a pixel. The square lies in a
// plane, so the fewest and the most pixels a texel covers are found at its corners; a factor
// of two to spare covers the rasterizer's approximation of that measure.
int StarLayer::SampledLevel(const SquareOnScreen& screen, float& pixelsPerUnit) const
{
    pixelsPerUnit = std::numeric_limits<float>::infinity();
    if (!stars) {
        return 0;
    }
    const int coarsest = stars->GetLevelCount() - 1;
    const float texel = size / (repeat * static_cast<float>(stars->GetWidth()));
    const float s = size / 2.0f;
    float fewest = std::numeric_limits<float>::infinity();
    float most = 0.0f;
    for (const float cornerX : {-s, s}) {
        for (const float cornerY : {-s, s}) {
            float x = 0.0f;
            float y = 0.0f;
            float acrossX = 0.0f;
            float acrossY = 0.0f;
            float upX = 0.0f;
            float upY = 0.0f;
            if (!screen.ToScreen(cornerX, cornerY, x, y) || !screen.ToScreen(cornerX + texel, cornerY, acrossX, acrossY) ||
                !screen.ToScreen(cornerX, cornerY + texel, upX, upY)) {
                return coarsest;
            }
            for (const float pixels : {std::hypot(acrossX - x, acrossY - y), std::hypot(upX - x, upY - y)}) {
                fewest = std::min(fewest, pixels);
                most = std::max(most, pixels);
            }
        }
    }
    if (!(fewest > 0.0f)) {
        return coarsest;
    }
    pixelsPerUnit = most / texel;
    if (fewest >= 1.0f) {
        // Magnified everywhere: the filter takes level 0 alone, but for the trace of level 1
        // its approximate measure may blend in where a texel covers barely more than a pixel.
        return 0;
    }
    return std::clamp(static_cast<int>(std::ceil(std::log2(1.0f / fewest) + 1.0f)), 0, coarsest);
}
