// The colour value: red, green, blue and alpha channels of type T, where FULL is the value of
// full intensity. Used as Colour<float, 1> and Colour<unsigned char, 255>. Multiplying two
// colours modulates them channel by channel: (a * b) / FULL, in integers for integer channels
// (so 255 * 255 gives 255 and 128 * 128 gives 64).
#pragma once

#include <type_traits>

namespace KIV::Core
{

template <typename T, int FULL>
class Colour
{
public:
    T red = T(0);
    T green = T(0);
    T blue = T(0);
    T alpha = T(0);

    constexpr Colour() = default;
    constexpr Colour(T red, T green, T blue, T alpha = T(FULL)) : red(red), green(green), blue(blue), alpha(alpha) {}

    constexpr Colour operator*(const Colour& other) const;
    constexpr Colour& operator*=(const Colour& other);

    constexpr bool operator==(const Colour& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const Colour& o) const { return !(*this == o); }

private:
    static constexpr T Modulate(T a, T b);
};

template <typename T, int FULL>
constexpr T Colour<T, FULL>::Modulate(T a, T b)
{
    if constexpr (std::is_integral_v<T>) {
        // Integer channels promote to int, so 255 * 255 cannot overflow.
        return static_cast<T>((static_cast<int>(a) * static_cast<int>(b)) / FULL);
    } else {
        return a * b / static_cast<T>(FULL);
    }
}

template <typename T, int FULL>
constexpr Colour<T, FULL> Colour<T, FULL>::operator*(const Colour& other) const
{
    return Colour(Modulate(red, other.red), Modulate(green, other.green), Modulate(blue, other.blue),
                  Modulate(alpha, other.alpha));
}

template <typename T, int FULL>
constexpr Colour<T, FULL>& Colour<T, FULL>::operator*=(const Colour& other)
{
    *this = *this * other;
    return *this;
}

}
