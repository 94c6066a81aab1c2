// Two-component vector value, instantiated for int and float. Plain data: the maths library
// (core/Math.h) holds the geometric functions; the operators here are component-wise.
#pragma once

namespace KIV::Core
{

// Holds two public components that start at zero. Binary operators build a new vector, while the
// compound ones change this vector and return it for chaining. The float instance must stay
// trivially destructible, because variants keep it in raw bytes and drop it without running a
// destructor.
template <typename T>
class Vector2
{
public:
    T x = T(0);
    T y = T(0);

    constexpr Vector2() = default;
    constexpr Vector2(T x, T y) : x(x), y(y) {}

    // Exact, component by component.
    constexpr bool operator==(const Vector2& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Vector2& other) const { return !(*this == other); }

    constexpr Vector2 operator-() const { return Vector2(-x, -y); }
    constexpr Vector2 operator+(const Vector2& other) const { return Vector2(x + other.x, y + other.y); }
    constexpr Vector2 operator-(const Vector2& other) const { return Vector2(x - other.x, y - other.y); }
    constexpr Vector2 operator*(T scale) const { return Vector2(x * scale, y * scale); }
    // For int, division truncates toward zero, so (7, -7) / 2 is (3, -3), and the divisor must not
    // be zero.
    constexpr Vector2 operator/(T divisor) const { return Vector2(x / divisor, y / divisor); }
    constexpr Vector2& operator+=(const Vector2& other);
    constexpr Vector2& operator-=(const Vector2& other);
    constexpr Vector2& operator*=(T scale);
    constexpr Vector2& operator/=(T divisor);
};

template <typename T>
constexpr Vector2<T>& Vector2<T>::operator+=(const Vector2& other)
{
    x += other.x;
    y += other.y;
    return *this;
}

template <typename T>
constexpr Vector2<T>& Vector2<T>::operator-=(const Vector2& other)
{
    x -= other.x;
    y -= other.y;
    return *this;
}

template <typename T>
constexpr Vector2<T>& Vector2<T>::operator*=(T scale)
{
    x *= scale;
    y *= scale;
    return *this;
}

// The divisor is a copy, so v /= v.x still uses the old x for y: (4, 8) becomes (1, 2).
template <typename T>
constexpr Vector2<T>& Vector2<T>::operator/=(T divisor)
{
    x /= divisor;
    y /= divisor;
    return *this;
}

// T is deduced from both arguments, so a float vector needs 2.0f * v; 2 * v does not compile.
template <typename T>
constexpr Vector2<T> operator*(T scale, const Vector2<T>& v)
{
    return v * scale;
}

}
