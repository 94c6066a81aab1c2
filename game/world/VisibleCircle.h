// The disc of the world plane z = 0 that the world camera shows, as the game camera works it
// out each frame. The planets test themselves against it and draw only the parts of their
// rings it reaches; the world knows nothing else of the camera.
#pragma once

#include "core/Math.h"
#include "core/Vector2.h"

struct VisibleCircle
{
    KIV::Core::Vector2<float> centre = KIV::Core::Vector2<float>(0.0f, 0.0f);
    float radius = 0.0f;

    // Strictly inside: the distance to the centre below this radius plus the given one.
    bool Reaches(const KIV::Core::Vector2<float>& point, float pointRadius) const
    {
        const KIV::Core::Vector2<float> offset(point.x - centre.x, point.y - centre.y);
        return KIV::Core::Math::Magnitude(offset) < radius + pointRadius;
    }
};
