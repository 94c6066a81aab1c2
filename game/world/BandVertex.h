// A vertex of a planet's band as the band drawer's speed work cuts and measures its triangles:
// position in the band's plane, texture coordinate and colour, each interpolated alike.
#pragma once

#include "core/Colour.h"
#include "core/Vector2.h"

struct BandVertex
{
    KIV::Core::Vector2<float> position;
    KIV::Core::Vector2<float> texture;
    KIV::Core::Colour<float, 1> colour;
};

// a x (1 - t) + b x t: exactly a at 0 and exactly b at 1, as the strip's own vertices.
inline BandVertex Between(const BandVertex& a, const BandVertex& b, float t)
{
    const float s = 1.0f - t;
    BandVertex v;
    v.position = KIV::Core::Vector2<float>(a.position.x * s + b.position.x * t, a.position.y * s + b.position.y * t);
    v.texture = KIV::Core::Vector2<float>(a.texture.x * s + b.texture.x * t, a.texture.y * s + b.texture.y * t);
    v.colour = KIV::Core::Colour<float, 1>(a.colour.red * s + b.colour.red * t, a.colour.green * s + b.colour.green * t,
                                           a.colour.blue * s + b.colour.blue * t, a.colour.alpha * s + b.colour.alpha * t);
    return v;
}
