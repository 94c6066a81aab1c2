// A picture of the game world: an image texture drawn as one alpha-blended, textured quad in
// world coordinates, centred on its position (anchor 0) or standing on it (anchor 1), turned,
// scaled and tinted. Drawing goes straight to GL inside the world camera's projection and
// leaves texturing and blending switched on.
#pragma once

#include "core/Colour.h"
#include "core/Quaternion.h"
#include "core/Reference.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

namespace KIV::Render
{
class Texture2DStatic;
}

class Sprite
{
public:
    enum Anchor : int
    {
        ANCHOR_CENTRE = 0,
        ANCHOR_BASE = 1,  // the middle of the bottom edge lies on the position
    };

    // Takes over the caller's reference to the texture, which must exist; sets it to clamp.
    explicit Sprite(KIV::Render::Texture2DStatic* texture);
    ~Sprite();  // releases the texture
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    KIV::Core::Vector2<float> GetSize() const;  // texels
    void Draw(const KIV::Core::Vector2<float>& position, const KIV::Core::Quaternion& orientation,
              const KIV::Core::Vector2<float>& scale, const KIV::Core::Colour<unsigned char, 255>& colour, int anchor) const;

    // The quad's corners relative to the position, in drawing order, with the texture
    // coordinates (0, 0), (1, 0), (1, 1), (0, 1). Any anchor but 1 centres the quad.
    static void ComputeCorners(KIV::Core::Vector3<float> corners[4], float width, float height,
                               const KIV::Core::Quaternion& orientation, const KIV::Core::Vector2<float>& scale, int anchor);

private:
    KIV::Core::Reference<KIV::Render::Texture2DStatic> texture;
    float width = 0.0f;
    float height = 0.0f;
};
