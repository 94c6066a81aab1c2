// The column-major matrix and the maths library's matrix functions. Expected values are the
// textbook products and inverses, worked out by hand (integers, so exact in float).
#include "core/Matrix.h"
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using KIV::Core::Math;
using KIV::Core::Matrix;
using KIV::Core::Quaternion;
using KIV::Core::Vector3;

namespace
{

// Column-major 1..16: element (row, column) is row + 4 column + 1, with a non-zero bottom row.
Matrix Counting()
{
    Matrix m;
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<float>(i + 1);
    }
    return m;
}

// Compares exactly, which suits integer results. Taking the array by reference makes the compiler
// insist on 16 elements.
void ExpectElements(const Matrix& m, const float (&expected)[16])
{
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[i], expected[i]);
    }
}

// Allows a small error because HALF_PI is a rounded float, so its cosine is tiny rather than zero.
void ExpectNear(const Vector3<float>& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

}

TEST(Matrix, UsageExample)
{
    // Place an object: turn it a quarter about z, then move it to (5, 0, 0).
    Matrix rotation;
    Math::ConstructZRotationMatrix(rotation, Math::HALF_PI);
    Matrix translation;
    Math::ConstructTranslationMatrix(translation, Vector3<float>(5.0f, 0.0f, 0.0f));
    Matrix placement;
    // Vectors are columns, so the right-hand matrix acts first: (1, 0, 0) turns to (0, 1, 0) and
    // then moves to (5, 1, 0). With the factors swapped it would move to (6, 0, 0) and turn to (0,
    // 6, 0).
    Math::MultiplyMatrices(placement, translation, rotation);

    Vector3<float> tip;
    Math::TransformVector(tip, placement, Vector3<float>(1.0f, 0.0f, 0.0f));
    ExpectNear(tip, 5.0f, 1.0f, 0.0f);

    Vector3<float> position;
    Math::GetMatrixTranslation(position, placement);
    EXPECT_EQ(position, Vector3<float>(5.0f, 0.0f, 0.0f));
    // A default-constructed matrix is the identity, which later tests rely on when they set only
    // some elements. The call overwrites placement, so it has to come after the position is read.
    EXPECT_EQ(Matrix(), Math::ConstructIdentityMatrix(placement));
}

TEST(Matrix, LayoutIsColumnMajor)
{
    Matrix m = Counting();
    EXPECT_EQ(m(1, 2), 10.0f);  // element 4 * 2 + 1
    EXPECT_EQ(m.Data()[13], 14.0f);
    Math::SetMatrixTranslation(m, Vector3<float>(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(m[12], -1.0f);
    EXPECT_EQ(m[13], -2.0f);
    EXPECT_EQ(m[14], -3.0f);
    EXPECT_EQ(m[15], 16.0f);  // only 12-14 are written
    // The inverse of a translation is the opposite move, so passing (1, 2, 3) leaves -1, -2, -3 in
    // elements 12 to 14.
    Math::SetInverseMatrixTranslation(m, Vector3<float>(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m[12], -1.0f);
    EXPECT_EQ(m[14], -3.0f);
}

TEST(Matrix, ProductIsTheTextbookProduct)
{
    const Matrix a = Counting();
    // Element 0 is row 0 times column 0: 1 * 1 + 5 * 2 + 9 * 3 + 13 * 4 = 90.
    const float squared[16] = {90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600};
    Matrix out;
    Math::MultiplyMatrices(out, a, a);
    ExpectElements(out, squared);

    Matrix b;
    const float bValues[16] = {-3, 0, 3, -1, 2, -2, 1, -3, 0, 3, -1, 2, -2, 1, -3, 0};
    b = Matrix(bValues);
    // Two different factors pin down the order. Element 0 of a x b is 1 * -3 + 5 * 0 + 9 * 3 + 13
    // * -1 = 11, while b x a would start with -7.
    const float ab[16] = {11, 10, 9, 8, -38, -40, -42, -44, 32, 36, 40, 44, -24, -28, -32, -36};
    Math::MultiplyMatrices(out, a, b);
    ExpectElements(out, ab);
}

// The product used to be written element by element into its output, so m = m x m read
// elements it had already overwritten.
TEST(Matrix, ProductMayAliasItsInputs)
{
    const float squared[16] = {90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600};
    Matrix m = Counting();
    Math::MultiplyMatrices(m, m, m);
    ExpectElements(m, squared);

    const float bValues[16] = {-3, 0, 3, -1, 2, -2, 1, -3, 0, 3, -1, 2, -2, 1, -3, 0};
    const float ab[16] = {11, 10, 9, 8, -38, -40, -42, -44, 32, 36, 40, 44, -24, -28, -32, -36};
    Matrix a = Counting();
    Matrix b(bValues);
    // Here the output is the right-hand factor, and further down the left-hand one; the two
    // overwrite different inputs, so both are tried.
    Math::MultiplyMatrices(b, a, b);
    ExpectElements(b, ab);
    // The product above replaced b, so its values are restored before it serves as an input again.
    b = Matrix(bValues);
    Math::MultiplyMatrices(a, a, b);
    ExpectElements(a, ab);
}

TEST(Matrix, Product3x3ClearsTheRest)
{
    Matrix a = Counting();
    // The output starts with non-zero elements everywhere, so one left unwritten would show.
    // Element 15 becomes 0 as well, not 1, so the result is no affine transform until that is set.
    Matrix out = Counting();
    Math::MultiplyMatrices3x3(out, a, a);
    // (row, column) = sum over k < 3 of (r + 4k + 1)(k + 4c + 1)
    const float expected[16] = {38, 44, 50, 0, 98, 116, 134, 0, 158, 188, 218, 0, 0, 0, 0, 0};
    ExpectElements(out, expected);
}

TEST(Matrix, Transpose)
{
    Matrix out;
    Math::TransposeMatrix(out, Counting());
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(out(row, column), Counting()(column, row));
        }
    }
}

TEST(Matrix, Invert3x3)
{
    struct Case
    {
        const char* name;
        float rows[3][3];
        float expected[3][3];
    };
    // Rows are written as they read on paper. The first determinant is 1 * (0 - 24) - 2 * (0 - 20)
    // + 3 * (0 - 5) = 1, which keeps the inverse in integers; in the singular case the second row
    // is twice the first.
    const Case cases[] = {
        {"determinant 1", {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}, {{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}}},
        {"diagonal", {{2, 0, 0}, {0, 4, 0}, {0, 0, 0.5f}}, {{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 2}}},
        // A singular matrix divides by 1 instead of 0: the result is its adjugate.
        {"singular", {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}}, {{-2, 1, 0}, {4, -2, 0}, {-2, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                m(row, column) = c.rows[row][column];
            }
        }
        Matrix out;
        for (int i = 0; i < 16; ++i) {
            // A marker value that none of the expected results contains, so a write outside the
            // 3x3 part can be told apart.
            out[i] = 7.0f;
        }
        Math::InvertMatrix3x3(out, m);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                EXPECT_EQ(out(row, column), c.expected[row][column]) << row << ", " << column;
            }
        }
        for (int i : {3, 7, 11, 12, 13, 14, 15}) {
            EXPECT_EQ(out[i], 7.0f);  // outside the 3x3 nothing is written
        }
    }
}

TEST(Matrix, ElementaryRotations)
{
    const float angle = 0.3f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    Matrix m;
    Math::ConstructXRotationMatrix(m, angle);
    // The array lists columns one after another, so it reads as the transpose of the matrix on
    // paper: the s at index 6 is row 2, column 1.
    const float x[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    ExpectElements(m, x);
    Math::ConstructYRotationMatrix(m, angle);
    // The signs sit the other way round than for x and z: a positive turn about y takes the x axis
    // to (c, 0, -s), towards negative z.
    const float y[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    ExpectElements(m, y);
    Math::ConstructZRotationMatrix(m, angle);
    const float z[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectElements(m, z);
}

// Every builder turned a quarter about z and applied to (1, 0, 0). The axis-angle builders
// turn the other way round from the rest; callers depend on each sense.
TEST(Matrix, QuarterTurnAboutZForEachBuilder)
{
    const Vector3<float> zAxis(0.0f, 0.0f, 1.0f);
    Quaternion q;
    Math::ConstructQuaternion(q, 0.0f, 0.0f, Math::HALF_PI);

    struct Case
    {
        const char* name;
        Matrix matrix;
        float expectedY;
    };
    Case cases[5];
    cases[0].name = "ConstructZRotationMatrix";
    Math::ConstructZRotationMatrix(cases[0].matrix, Math::HALF_PI);
    cases[0].expectedY = 1.0f;
    cases[1].name = "ConstructRotationMatrix(axis, angle)";
    Math::ConstructRotationMatrix(cases[1].matrix, zAxis, Math::HALF_PI);
    cases[1].expectedY = -1.0f;
    cases[2].name = "SetMatrixRotation(axis, angle)";
    // This one writes only the upper 3x3; the rest of the matrix is still the identity from its
    // default construction.
    Math::SetMatrixRotation(cases[2].matrix, zAxis, Math::HALF_PI);
    cases[2].expectedY = -1.0f;
    cases[3].name = "ConstructRotationMatrix(quaternion)";
    Math::ConstructRotationMatrix(cases[3].matrix, q);
    cases[3].expectedY = 1.0f;
    cases[4].name = "ConstructRotationMatrix(x, y, z)";
    Math::ConstructRotationMatrix(cases[4].matrix, 0.0f, 0.0f, Math::HALF_PI);
    cases[4].expectedY = 1.0f;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3<float> turned;
        // For a unit x vector the result is the matrix's first column, so the sign of y alone
        // tells the sense of the turn.
        Math::RotateVector(turned, c.matrix, Vector3<float>(1.0f, 0.0f, 0.0f));
        ExpectNear(turned, 0.0f, c.expectedY, 0.0f);
    }
}

TEST(Matrix, AxisAngleRotationFormula)
{
    Vector3<float> axis(0.0f, 0.6f, 0.8f);
    const float angle = 0.7f;
    // Starting from the counting values shows which elements the call leaves alone: 3, 12 and 15
    // must still hold 4, 13 and 16.
    Matrix m = Counting();
    Math::SetMatrixRotation(m, axis, angle);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    EXPECT_EQ(m[0], c + 0.0f * 0.0f * t);
    EXPECT_EQ(m[5], c + 0.6f * 0.6f * t);
    // The sine terms have the opposite sign to the usual counter-clockwise formula, which has - z
    // * s here and + z * s in element 1. That is the reversed sense of the axis-angle builders.
    EXPECT_EQ(m[4], 0.0f * 0.6f * t + 0.8f * s);
    EXPECT_EQ(m[1], 0.0f * 0.6f * t - 0.8f * s);
    EXPECT_EQ(m[9], 0.6f * 0.8f * t + 0.0f * s);
    EXPECT_EQ(m[6], 0.6f * 0.8f * t - 0.0f * s);
    EXPECT_EQ(m[3], 4.0f);  // only the upper 3x3 is written
    EXPECT_EQ(m[12], 13.0f);
    EXPECT_EQ(m[15], 16.0f);

    // The Construct form uses the same axis and angle but also sets the remaining elements as in
    // the identity, so no old translation survives.
    Math::ConstructRotationMatrix(m, axis, angle);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST(Matrix, EulerRotationIsZThenYThenX)
{
    const float x = 0.3f, y = -0.5f, z = 1.1f;
    Matrix rx, ry, rz, zy, expected;
    Math::ConstructXRotationMatrix(rx, x);
    Math::ConstructYRotationMatrix(ry, y);
    Math::ConstructZRotationMatrix(rz, z);
    // The product is Rz * Ry * Rx, so a column vector is turned about x first, then y, then z.
    // Three different angles make another order give a different matrix.
    Math::MultiplyMatrices(zy, rz, ry);
    Math::MultiplyMatrices(expected, zy, rx);

    Matrix m = Counting();
    Math::ConstructRotationMatrix(m, x, y, z);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m[i], expected[i], 1e-6f);
    }

    Matrix inverse;
    // A rotation's inverse is its transpose, so the elements are compared with row and column
    // swapped. Only the upper 3x3 is compared.
    Math::SetInverseMatrixRotation(inverse, x, y, z);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(inverse(row, column), m(column, row));
        }
    }
}

TEST(Matrix, QuaternionRotationClearsTranslation)
{
    Quaternion q;
    Math::ConstructQuaternion(q, 0.2f, 0.4f, -0.6f);
    Matrix m = Counting();
    Math::ConstructRotationMatrix(m, q);
    // Elements 3, 7 and 11 are the bottom row and 12 to 14 the translation; the counting values
    // made them all non-zero beforehand.
    const float cleared[] = {m[3], m[7], m[11], m[12], m[13], m[14]};
    for (float value : cleared) {
        EXPECT_EQ(value, 0.0f);
    }
    EXPECT_EQ(m[15], 1.0f);

    Matrix euler;
    // The same three angles must give the same rotation through a quaternion as through the direct
    // builder, so both share one axis order and sense. The routes round differently, hence the
    // tolerance.
    Math::ConstructRotationMatrix(euler, 0.2f, 0.4f, -0.6f);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m[i], euler[i], 1e-6f);
    }
}

TEST(Matrix, ScalingAndTranslation)
{
    Matrix m;
    Math::ConstructScalingMatrix(m, Vector3<float>(2.0f, 3.0f, 4.0f));
    const float scaling[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    ExpectElements(m, scaling);
    // The matrix still holds the scaling, so this also checks that the diagonal 2, 3, 4 is put
    // back to 1.
    Math::ConstructTranslationMatrix(m, Vector3<float>(2.0f, 3.0f, 4.0f));
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    ExpectElements(m, translation);
}
