// The planet as it was drawn before its bands were cut to what shows and its body filled by
// wide triangles: the reference picture the display tests compare against and the peer the
// planet benchmark measures beside the game's own drawing.
#pragma once

#include "game/world/Planet.h"
#include "game/world/PlanetLayer.h"

#include "core/Math.h"
#include "render/TextureStatic.h"

#include <GL/gl.h>

#include <vector>

namespace PlanetReference
{

// A band's whole strip, one quad a segment, or one quad a piece of the band as the game joins
// its segments in the view.
inline void DrawWholeStrip(const PlanetLayer& layer, const KIV::Core::Vector2<float>& centre, bool joined = false)
{
    glPushMatrix();
    glTranslatef(centre.x, centre.y, 0.0f);
    glRotatef(layer.GetAngle(), 0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (layer.HasTexture()) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, layer.GetTexture()->GetHandle());
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    const KIV::Core::Colour<float, 1>& top = layer.GetTopColour();
    const KIV::Core::Colour<float, 1>& base = layer.GetBaseColour();
    std::vector<int> pairs;
    if (joined) {
        pairs = layer.GetDrawnPairs();
    } else {
        for (int i = 0; i <= layer.GetSegmentCount(); ++i) {
            pairs.push_back(i);
        }
    }
    glBegin(GL_QUAD_STRIP);
    for (const int i : pairs) {
        const PlanetLayer::VertexPair& pair = layer.GetStrip()[static_cast<size_t>(i)];
        const KIV::Core::Vector2<float> swayed = pair.top + pair.topSway * layer.GetSwayOffset(i);
        glColor4f(top.red, top.green, top.blue, top.alpha);
        glTexCoord2f(pair.topTexture.x, pair.topTexture.y);
        glVertex3f(swayed.x, swayed.y, 0.0f);
        glColor4f(base.red, base.green, base.blue, base.alpha);
        glTexCoord2f(pair.baseTexture.x, pair.baseTexture.y);
        glVertex3f(pair.base.x, pair.base.y, 0.0f);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

// The body: a fan of one wedge a segment from the centre.
inline void DrawBodyFan(const Planet& planet, const KIV::Core::Colour<float, 1>& colour)
{
    const KIV::Core::Vector2<float> centre = planet.GetPosition();
    const int n = planet.GetSegmentCount();
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glColor4f(colour.red, colour.green, colour.blue, colour.alpha);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; ++i) {
        const KIV::Core::Vector2<float> a = centre + planet.GetSurfacePoint(i);
        const KIV::Core::Vector2<float> b = centre + planet.GetSurfacePoint((i + 1) % n);
        glVertex3f(centre.x, centre.y, 0.0f);
        glVertex3f(a.x, a.y, 0.0f);
        glVertex3f(b.x, b.y, 0.0f);
    }
    glEnd();
}

}
