// One textured square of the star field: a picture repeated across a square at a depth behind
// the world plane, slowly spinning, drawn through the world camera so that it shifts with
// parallax as the game camera moves. The square, its picture and its spin are the field's
// required drawing, and Draw draws exactly that picture. The rest is speed work for a software
// rasterizer: with its stars found (StarSprites) a layer draws only their footprints; an opaque
// picture is drawn without blending, which would give the same pixels at a cost; and a layer
// whose every texel covers a pixel or more samples level 0 alone, without the mipmap filter,
// so that the rasterizer chooses no level for each block of pixels (SampledLevel says which
// levels a layer's texels are sampled at, from where its square lands on screen).
#pragma once

#include "core/Matrix.h"
#include "core/Reference.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

namespace KIV::Render
{
class Texture2DStatic;
}

class StarSprites;

// Where a layer's square lands on screen: the clip coordinates of the square's point (x, y)
// are origin + x * across + y * up, and the viewport is width x height pixels.
struct SquareOnScreen
{
    KIV::Core::Vector4<float> origin;
    KIV::Core::Vector4<float> across;
    KIV::Core::Vector4<float> up;
    float width = 0.0f;
    float height = 0.0f;

    // The pixel the point lands on, from the viewport's corner; false behind the eye.
    bool ToScreen(float x, float y, float& pixelX, float& pixelY) const;
};

struct StarLayer
{
    StarLayer() = default;
    ~StarLayer();  // releases the texture
    StarLayer(const StarLayer&) = delete;
    StarLayer& operator=(const StarLayer&) = delete;

    // Stores the values; a spinning layer (speed not 0) starts at a random angle. False when
    // the texture does not load: such a layer draws nothing.
    bool Init(const KIV::Core::Vector3<float>& position, float size, const KIV::Core::StringBase<char>& textureURL,
              float repeat, float speed);
    void Update(float dt);  // angle += dt x speed
    // Draws the square through the current matrices; projection x model view and the viewport
    // (x, y, width, height) tell where it lands and which mipmap levels its texels are sampled at.
    void Draw(const KIV::Core::Matrix& projectionView, const float (&viewport)[4]) const;
    // The whole square as one quad in white, the layer's own geometry, inside its turn and place.
    void DrawWholeSquare() const;
    SquareOnScreen GetSquareOnScreen(const KIV::Core::Matrix& projectionView, const float (&viewport)[4]) const;
    // The coarsest mipmap level the square's texels may be sampled at on screen (0 where every
    // texel covers a pixel or more), and the most pixels a unit of the square covers (infinite
    // when part of it lies behind the eye).
    int SampledLevel(const SquareOnScreen& screen, float& pixelsPerUnit) const;

    KIV::Core::Vector3<float> position;  // z: depth behind the world plane, away from the eye
    float size = 0.0f;
    float angle = 0.0f;                  // degrees, as glRotatef takes it
    float speed = 0.0f;                  // degrees a second
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;  // repeats on every axis
    float repeat = 0.0f;                 // tiles along each side
    const StarSprites* stars = nullptr;  // the texture's, owned by the field; null: one whole quad
    int mipmapFilter = 0;                // the texture's own, for where its mipmaps are sampled
};
