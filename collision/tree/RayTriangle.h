// The ray-triangle test of the tree's collider (Moeller-Trumbore). Given the
// triangle as its first corner and two edges, it reports the ray parameter t (hit point =
// origin + t direction, t >= 0) and the barycentric u, v that weight the second and third
// corners. With culling, triangles seen from behind (clockwise from the origin) are misses.
// The collider runs this arithmetic four triangles at a time, in the same order, so a
// brute-force loop over a mesh with this inline test gives bit-identical answers.
#pragma once

#include "core/Vector3.h"

namespace KIV::Collision::Tree
{

using Vector3f = KIV::Core::Vector3<float>;

inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline bool IntersectTriangle(const Vector3f& origin, const Vector3f& direction, const Vector3f& v0,
                              const Vector3f& edge1, const Vector3f& edge2, bool cull, float& t, float& u, float& v)
{
    Vector3f p = Cross(direction, edge2);
    float determinant = Dot(edge1, p);
    // No epsilon on the determinant: it scales with the triangle's size, and a fixed one
    // would cull small triangles. A ray in the triangle's plane gives exactly 0 and misses.
    if (cull ? !(determinant > 0.0f) : !(determinant != 0.0f)) {
        return false;
    }
    float inverse = 1.0f / determinant;
    Vector3f s = origin - v0;
    float uu = Dot(s, p) * inverse;
    if (!(uu >= 0.0f && uu <= 1.0f)) {
        return false;
    }
    Vector3f q = Cross(s, edge1);
    float vv = Dot(direction, q) * inverse;
    if (!(vv >= 0.0f && uu + vv <= 1.0f)) {
        return false;
    }
    float tt = Dot(edge2, q) * inverse;
    if (!(tt >= 0.0f)) {
        return false;
    }
    t = tt;
    u = uu;
    v = vv;
    return true;
}

}
