// Reading a texture back from GL for texture tests: level 0's layout and texels.
#pragma once

#include "render/Texture.h"

#include <GL/gl.h>

#include <vector>

namespace TextureReadBack
{

using Bytes = std::vector<unsigned char>;

// Binds the texture to its own target and leaves it bound, since GL level queries act on the bound
// object. A cube map is bound as a whole but queried by face, hence the separate faceTarget.
inline GLint LevelParameter(const KIV::Render::Texture& texture, unsigned int faceTarget, GLenum name)
{
    glBindTexture(texture.GetTarget(), texture.GetHandle());
    // GL writes nothing when it rejects a query, so -1 marks a failed one.
    GLint value = -1;
    glGetTexLevelParameteriv(faceTarget, 0, name, &value);
    return value;
}

inline GLint InternalFormat(const KIV::Render::Texture& texture, unsigned int faceTarget = GL_TEXTURE_2D)
{
    return LevelParameter(texture, faceTarget, GL_TEXTURE_INTERNAL_FORMAT);
}

// Level 0 in the given layout, rows tightly packed.
inline Bytes Texels(const KIV::Render::Texture& texture, GLenum format, int bytesPerTexel,
                    unsigned int faceTarget = GL_TEXTURE_2D)
{
    const GLint width = LevelParameter(texture, faceTarget, GL_TEXTURE_WIDTH);
    const GLint height = LevelParameter(texture, faceTarget, GL_TEXTURE_HEIGHT);
    // A level with no image has width 0 and gives an empty result; 5 x 3 at 4 bytes gives 60.
    Bytes texels(static_cast<size_t>(width > 0 && height > 0 ? width * height * bytesPerTexel : 0));
    if (texels.empty()) {
        return texels;
    }
    GLint packing = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packing);
    // With an alignment of 4, a 15-byte row would be padded to 16 and GL would write past the
    // vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(faceTarget, 0, format, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packing);
    return texels;
}

inline GLint Parameter(const KIV::Render::Texture& texture, GLenum name)
{
    glBindTexture(texture.GetTarget(), texture.GetHandle());
    GLint value = -1;
    glGetTexParameteriv(texture.GetTarget(), name, &value);
    return value;
}

}
