// The texture environment over GL's fixed-function texture stage.
#include "render/TextureEnvironment.h"

#include "render/GLExtensions.h"

#include <GL/gl.h>

#include <initializer_list>

namespace KIV::Render
{

TextureEnvironment::~TextureEnvironment()
{
    End();
}

void TextureEnvironment::Begin(Mode mode, const KIV::Core::Colour<float, 1>& constant)
{
    // Closing an open stretch first matters: otherwise the mode read below would be the one this
    // object set, and End would give that back.
    End();
    GLint unit = GL_TEXTURE0_ARB;
    GLint found = GL_MODULATE;
    if (glActiveTextureARB) {
        // The unit is read before the switch and the mode after it, because each texture unit has
        // an environment of its own and unit 0's is wanted.
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &found);
    foundUnit = unit;
    foundMode = found;
    begun = true;
    if (mode == MODE_REPLACE) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        return;
    }
    const GLfloat colour[4] = {constant.red, constant.green, constant.blue, constant.alpha};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Combine mode now yields source 0 times source 1 for each component: a texel red of 0.5 under
    // a constant red of 0.5 gives 0.25.
    for (const GLenum combine : {GL_COMBINE_RGB, GL_COMBINE_ALPHA}) {
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
    }
    for (const GLenum source : {GL_SOURCE0_RGB, GL_SOURCE0_ALPHA}) {
        glTexEnvi(GL_TEXTURE_ENV, source, GL_TEXTURE);
    }
    for (const GLenum source : {GL_SOURCE1_RGB, GL_SOURCE1_ALPHA}) {
        glTexEnvi(GL_TEXTURE_ENV, source, GL_CONSTANT);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void TextureEnvironment::End()
{
    if (!begun) {
        return;
    }
    begun = false;
    // The mode goes back before the unit, since glTexEnvi writes to the active unit. Drawing
    // inside the stretch must therefore leave unit 0 active.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, foundMode);
    if (glActiveTextureARB) {
        glActiveTextureARB(static_cast<GLenum>(foundUnit));
    }
}

}
