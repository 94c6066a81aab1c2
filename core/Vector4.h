// Four-component vector value, instantiated for int and float: homogeneous points for the
// maths library's 4x4 transforms (core/Math.h). The operators are component-wise.
#pragma once

namespace KIV::Core
{

// Holds four public components and offers operators that return a new vector, with no compound
// forms, so a running sum is written v = v + o. w gets no special treatment: it is compared, added
// and scaled like the rest.
template <typename T>
class Vector4
{
public:
    T x = T(0);
    T y = T(0);
    T z = T(0);
    T w = T(0);

    // w starts at 0 as well, so a homogeneous point needs its 1 passed in.
    constexpr Vector4() = default;
    constexpr Vector4(T x, T y, T z, T w) : x(x), y(y), z(z), w(w) {}

    constexpr bool operator==(const Vector4& other) const
    {
        return x == other.x && y == other.y && z == other.z && w == other.w;
    }
    constexpr bool operator!=(const Vector4& other) const { return !(*this == other); }

    constexpr Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    constexpr Vector4 operator+(const Vector4& o) const { return Vector4(x + o.x, y + o.y, z + o.z, w + o.w); }
    constexpr Vector4 operator-(const Vector4& o) const { return Vector4(x - o.x, y - o.y, z - o.z, w - o.w); }
    // Scaling w too leaves a homogeneous point where it was: (1, 2, 3, 1) * 2 is (2, 4, 6, 2).
    constexpr Vector4 operator*(T scale) const { return Vector4(x * scale, y * scale, z * scale, w * scale); }
    constexpr Vector4 operator/(T divisor) const { return Vector4(x / divisor, y / divisor, z / divisor, w / divisor); }
};

template <typename T>
constexpr Vector4<T> operator*(T scale, const Vector4<T>& v)
{
    return v * scale;
}

}
