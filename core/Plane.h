// The plane value a, b, c, d. Built by Math::ConstructPlane it holds the points p with
// (a, b, c) . p = d; the frustum planes of Math::ComputeFrustumPlanes carry the other sign
// of d, a point being inside where a x + b y + c z + d >= 0. Keep the two apart.
#pragma once

namespace KIV::Core
{

class Plane
{
public:
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(float a, float b, float c, float d) : a(a), b(b), c(c), d(d) {}

    constexpr bool operator==(const Plane& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
    constexpr bool operator!=(const Plane& o) const { return !(*this == o); }
};

}
