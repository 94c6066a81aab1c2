// The 4x4 matrix value: 16 floats in column-major order (element 4 * column + row), the
// layout OpenGL takes, so Data() can be handed to GL as it is. The translation is elements
// 12, 13 and 14. A new matrix is the identity; the functions on it are in core/Math.h.
#pragma once

namespace KIV::Core
{

class Matrix
{
public:
    float elements[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                          0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    constexpr Matrix() = default;
    explicit constexpr Matrix(const float (&values)[16]);  // column-major

    constexpr float& operator[](int index) { return elements[index]; }
    constexpr const float& operator[](int index) const { return elements[index]; }
    constexpr float& operator()(int row, int column) { return elements[row + 4 * column]; }
    constexpr const float& operator()(int row, int column) const { return elements[row + 4 * column]; }

    constexpr float* Data() { return elements; }
    constexpr const float* Data() const { return elements; }

    constexpr bool operator==(const Matrix& other) const;  // exact, element by element
    constexpr bool operator!=(const Matrix& other) const { return !(*this == other); }
};

constexpr Matrix::Matrix(const float (&values)[16])
{
    for (int i = 0; i < 16; ++i) {
        elements[i] = values[i];
    }
}

constexpr bool Matrix::operator==(const Matrix& other) const
{
    for (int i = 0; i < 16; ++i) {
        if (elements[i] != other.elements[i]) {
            return false;
        }
    }
    return true;
}

}
