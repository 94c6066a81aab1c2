/*
 * Works out the four corners of a scaled, turned rectangle and draws them as a textured quad in
 * immediate-mode OpenGL. The constructor reads the texture's size once, and Draw hands it to
 * ComputeCorners, which touches neither GL nor the texture. Draw needs a current GL context.
 */
#include "game/sprites/Sprite.h"

#include "core/Math.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

using KIV::Core::Vector2;
using KIV::Core::Vector3;

Sprite::Sprite(KIV::Render::Texture2DStatic* texture) : texture(KIV::Core::AdoptReference(texture))
{
    // The parameter hides the member of the same name; the member already holds the reference.
    texture->SetAddressingMode(KIV::Render::Texture::ADDRESS_CLAMP);
    width = static_cast<float>(texture->GetDimensions().x);
    height = static_cast<float>(texture->GetDimensions().y);
}

Sprite::~Sprite() = default;

Vector2<float> Sprite::GetSize() const
{
    return Vector2<float>(width, height);
}

void Sprite::ComputeCorners(Vector3<float> corners[4], float width, float height, const KIV::Core::Quaternion& orientation,
                            const Vector2<float>& scale, int anchor)
{
    const float a = width * scale.x;
    const float b = height * scale.y;
    // With a scaled height of 2, the base anchor spans 0 to 2 and the centre anchor -1 to 1.
    const float top = anchor == ANCHOR_BASE ? b : b / 2.0f;
    const float bottom = anchor == ANCHOR_BASE ? 0.0f : -b / 2.0f;
    const Vector3<float> unrotated[4] = {
        Vector3<float>(a / 2.0f, top, 0.0f),
        Vector3<float>(-a / 2.0f, top, 0.0f),
        Vector3<float>(-a / 2.0f, bottom, 0.0f),
        Vector3<float>(a / 2.0f, bottom, 0.0f),
    };
    for (int i = 0; i < 4; ++i) {
        // The turn is about the origin, which is the anchor point, so Draw may add the position
        // only afterwards.
        KIV::Core::Math::RotateVector(corners[i], orientation, unrotated[i]);
    }
}

void Sprite::Draw(const Vector2<float>& position, const KIV::Core::Quaternion& orientation, const Vector2<float>& scale,
                  const KIV::Core::Colour<unsigned char, 255>& colour, int anchor) const
{
    Vector3<float> corners[4];
    ComputeCorners(corners, width, height, orientation, scale, anchor);
    // Must keep the order of ComputeCorners: its first corner, top at +x, takes u = 0.
    static const float TEXTURE_COORDINATES[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

    glEnable(GL_TEXTURE_2D);
    texture->Bind(nullptr);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLubyte rgba[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    glColor4ubv(rgba);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(TEXTURE_COORDINATES[i][0], TEXTURE_COORDINATES[i][1]);
        glVertex3f(position.x + corners[i].x, position.y + corners[i].y, 0.0f);
    }
    glEnd();
}
