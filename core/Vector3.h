// Three-component vector value, instantiated for int and float. Plain data: the maths library
// (core/Math.h) holds the geometric functions; the operators here are component-wise.
#pragma once

#include "core/Vector2.h"

namespace KIV::Core
{

// Keeps three public components, zero by default. Binary operators return a new value; compound
// ones write in place and return this vector, so they can be chained. An int result has to fit in
// int, since nothing is widened. The size of the float instance is one of those from which
// core/Variant.h works out its inline bytes, so adding a member here can enlarge the block behind
// every variant.
template <typename T>
class Vector3
{
public:
    T x = T(0);
    T y = T(0);
    T z = T(0);

    constexpr Vector3() = default;
    constexpr Vector3(T x, T y, T z) : x(x), y(y), z(z) {}
    // Puts z behind a two-component vector: (1, 2) and 3 give (1, 2, 3). Both share T, so an int
    // vector cannot start a float one.
    constexpr Vector3(const Vector2<T>& xy, T z) : x(xy.x), y(xy.y), z(z) {}

    constexpr bool operator==(const Vector3& other) const { return x == other.x && y == other.y && z == other.z; }
    // As the negation of ==, this is true for a vector with a NaN component even against itself.
    constexpr bool operator!=(const Vector3& other) const { return !(*this == other); }

    constexpr Vector3 operator-() const { return Vector3(-x, -y, -z); }
    constexpr Vector3 operator+(const Vector3& other) const { return Vector3(x + other.x, y + other.y, z + other.z); }
    constexpr Vector3 operator-(const Vector3& other) const { return Vector3(x - other.x, y - other.y, z - other.z); }
    constexpr Vector3 operator*(T scale) const { return Vector3(x * scale, y * scale, z * scale); }
    constexpr Vector3 operator/(T divisor) const { return Vector3(x / divisor, y / divisor, z / divisor); }
    constexpr Vector3& operator+=(const Vector3& other);
    constexpr Vector3& operator-=(const Vector3& other);
    constexpr Vector3& operator*=(T scale);
    constexpr Vector3& operator/=(T divisor);
};

// Adding a vector to itself works, since each component reads only its own counterpart: (1, 2, 3)
// becomes (2, 4, 6).
template <typename T>
constexpr Vector3<T>& Vector3<T>::operator+=(const Vector3& other)
{
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
}

template <typename T>
constexpr Vector3<T>& Vector3<T>::operator-=(const Vector3& other)
{
    x -= other.x;
    y -= other.y;
    z -= other.z;
    return *this;
}

template <typename T>
constexpr Vector3<T>& Vector3<T>::operator*=(T scale)
{
    x *= scale;
    y *= scale;
    z *= scale;
    return *this;
}

template <typename T>
constexpr Vector3<T>& Vector3<T>::operator/=(T divisor)
{
    x /= divisor;
    y /= divisor;
    z /= divisor;
    return *this;
}

template <typename T>
constexpr Vector3<T> operator*(T scale, const Vector3<T>& v)
{
    return v * scale;
}

}
