/*
 * Pins down the conventions of the vector and matrix functions: row vectors, translation in row 3,
 * the sign of rotations, and which operations count w. It also covers angle wrapping, rounding and
 * the engine's random sequence, where special inputs have fixed results. Results with rounding
 * error are compared within a tolerance, while aliasing and fallback results must match exactly.
 */
#include "base/vector_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

namespace vorlgl {
namespace {

constexpr float Tolerance = 1e-6f;
constexpr double Pi = 3.14159265358979323846;

// The tolerance is absolute for each component, so it suits values around 1 and not large ones.
void ExpectNear4(const TFloat4& AExpected, const TFloat4& AActual, float ATolerance = Tolerance) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(AExpected[c], AActual[c], ATolerance) << "component " << c;
}

void ExpectNearMatrix(const TFloat4x4& AExpected, const TFloat4x4& AActual, float ATolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(AExpected.M[r][c], AActual.M[r][c], ATolerance)
                << "element [" << r << "][" << c << "]";
}

// Compares by number and without tolerance: 0 equals -0, and a NaN anywhere makes the matrices
// differ.
bool MatrixEqual(const TFloat4x4& A, const TFloat4x4& B) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (A.M[r][c] != B.M[r][c])
                return false;
    return true;
}

// A general, well-conditioned matrix with a translation row.
constexpr TFloat4x4 General{{{2, 1, 0, 0.5f}, {-1, 3, 1, 0}, {0.25f, 0, 4, 1}, {5, -2, 7, 1}}};

TEST(VectorGeometry, NormalizeMakesDirectionsAndGivesNaNForZero) {
    // Only x, y and z enter the length here: (3, 0, 4) has length 5, which gives 0.6, 0, 0.8. The
    // point's w of 1 is replaced by 0.
    const TFloat4 point = Float4Normalize(MakePoint4(3, 0, 4));
    ExpectNear4({0.6f, 0, 0.8f, 0}, point);

    // There is no guard for zero length: 0 / 0 gives NaN, while w is still set to 0. Callers with
    // a possibly zero vector have to test it first.
    TFloat4 zero{0, 0, 0, 5};
    Float4Normalize(&zero);
    EXPECT_TRUE(std::isnan(zero.X) && std::isnan(zero.Y) && std::isnan(zero.Z));
    EXPECT_EQ(zero.W, 0.0f);

    const TFloat3 n = Float3Normalize(MakeFloat3(0, -2, 0));
    EXPECT_TRUE(Float3Equal(n, MakeFloat3(0, -1, 0)));
    EXPECT_TRUE(std::isnan(Float3Normalize(MakeFloat3(0, 0, 0)).X));
}

TEST(VectorGeometry, LengthsAndProducts) {
    EXPECT_FLOAT_EQ(Float4Length(MakePoint4(3, 4, 0)), std::sqrt(26.0f)); // w counts
    EXPECT_FLOAT_EQ(Float3Length(MakeFloat3(3, 4, 0)), 5.0f);
    EXPECT_FLOAT_EQ(Float2Length(-6, 8), 10.0f);
    // 1 + 4 + 9 = 14; the differing w values, 1 and 9, are ignored.
    EXPECT_FLOAT_EQ(Float3DistanceSquared(MakePoint4(1, 2, 3), MakeFloat4(2, 4, 6, 9)), 14.0f);
    EXPECT_TRUE(Float3Equal(Float3Cross(MakeFloat3(1, 0, 0), MakeFloat3(0, 1, 0)), MakeFloat3(0, 0, 1)));
    EXPECT_TRUE(
        Float4Equal(Float4Cross(MakeFloat4(0, 1, 0, 1), MakeFloat4(0, 0, 1, 1)), MakeFloat4(1, 0, 0, 0)));
    EXPECT_FLOAT_EQ(Float4Dot(MakeFloat4(1, 2, 3, 4), MakeFloat4(1, 1, 1, 1)), 10.0f);
    // Intermediates are wider than float32: 1e8 + 1 would be lost in float arithmetic.
    EXPECT_EQ(Float4Dot(MakeFloat4(1e8f, 1, -1e8f, 0), MakeFloat4(1, 1, 1, 0)), 1.0f);
    // Each component is 2 times the first plus 0.5 times the second, w included: 2 * 4 + 0.5 =
    // 8.5.
    EXPECT_TRUE(Float4Equal(Float4Combine(MakeFloat4(1, 2, 3, 4), MakeFloat4(1, 1, 1, 1), 2, 0.5f),
                            MakeFloat4(2.5f, 4.5f, 6.5f, 8.5f)));
    // The part along the unit axis is subtracted: the dot product is 2, so (1, 2, 3) loses 2 in y.
    EXPECT_TRUE(
        Float3Equal(Float3RemoveAlong(MakeFloat3(1, 2, 3), MakeFloat3(0, 1, 0)), MakeFloat3(1, 0, 3)));
}

TEST(VectorGeometry, EqualityIsBitwiseButZeroTestIsNumeric) {
    // 0 and -0 are equal numbers with different sign bits, so a bitwise comparison tells them
    // apart.
    EXPECT_FALSE(Float4Equal(MakeFloat4(0, 0, 0, 0), MakeFloat4(-0.0f, 0, 0, 0)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Float4Equal(MakeFloat4(nan, 1, 2, 3), MakeFloat4(nan, 1, 2, 3)));
    EXPECT_TRUE(Float3Equal(MakeFloat4(1, 2, 3, 0), MakeFloat4(1, 2, 3, 1))); // w ignored
    EXPECT_TRUE(Float3IsZero(MakeFloat3(-0.0f, 0, 0)));
    EXPECT_FALSE(Float3IsZero(MakeFloat3(0, 1e-30f, 0)));
}

TEST(VectorGeometry, RotationSignConvention) {
    // Axis +Z, 90 degrees: +X goes to -Y (the row-vector form turns by minus the angle).
    const TFloat4 x = Float4Transform(MakeFloat4(1, 0, 0, 0), MatrixRotation(MakeFloat3(0, 0, 1), Pi / 2));
    ExpectNear4({0, -1, 0, 0}, x);

    // What a node's pitch setter does for 0 -> 3 degrees: axis Direction x Up, angle old - new.
    const TFloat3 axis = Float3Cross(MakeFloat3(0, 0, 1), MakeFloat3(0, 1, 0));
    const TFloat4x4 r = MatrixRotation(axis, static_cast<float>(DegreesToRadians(0.0 - 3.0)));
    ExpectNear4({0, 0.0523360f, 0.9986295f, 0}, Float4Transform(MakeFloat4(0, 0, 1, 0), r));
    ExpectNear4({0, 0.9986295f, -0.0523360f, 0}, Float4Transform(MakeFloat4(0, 1, 0, 0), r));

    // The axis is normalised, and the rotation leaves w alone.
    TFloat4 p = MakePoint4(0, 1, 0);
    // The axis has length 5 on purpose: without normalising, the result would not be a pure
    // rotation.
    RotateAboutAxis(&p, MakeFloat4(5, 0, 0, 0), Pi / 2);
    ExpectNear4({0, 0, -1, 1}, p);

    TFloat4 v = MakeFloat4(1, 0, 0, 7);
    // Here +X goes to -Z, a right-handed turn by plus the angle. RotateAboutAxis above sent +Y to
    // -Z, which is a turn by minus the angle, so the two are not interchangeable.
    RotateAboutY(&v, Pi / 2);
    ExpectNear4({0, 0, -1, 7}, v);
}

TEST(VectorGeometry, ProductMayWriteOverEitherOperand) {
    const TFloat4x4 b = MatrixRotation(MakeFloat3(1, 2, 3), 0.7);
    const TFloat4x4 fresh = MatrixProduct(General, b);
    TFloat4x4 a = General;
    // The output is the left operand here and the right one below. Entries stored too early would
    // spoil the sums still to be computed, so the result has to equal the one written to fresh
    // storage.
    MatrixProduct(a, b, &a);
    EXPECT_TRUE(MatrixEqual(a, fresh));
    TFloat4x4 b2 = b;
    MatrixProduct(General, b2, &b2);
    EXPECT_TRUE(MatrixEqual(b2, fresh));

    TFloat4 v = MakePoint4(1, 2, 3);
    const TFloat4 expected = Float4Transform(v, General);
    Float4Transform(&v, General);
    EXPECT_TRUE(Float4Equal(v, expected));
    // Row vector: v x M takes row 3 as the translation.
    EXPECT_TRUE(Float4Equal(Float4Transform(OriginPoint4, General), MakeFloat4(5, -2, 7, 1)));
}

TEST(VectorGeometry, InverseTimesMatrixIsIdentity) {
    TFloat4x4 inverse = General;
    MatrixInvert(&inverse);
    ExpectNearMatrix(Float4x4Identity, MatrixProduct(inverse, General), 1e-5f);

    // Rotation with uniform scale 2 and a translation.
    TFloat4x4 rigid = MatrixRotation(MakeFloat3(1, -1, 2), 1.1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rigid.M[r][c] *= 2;
    rigid.M[3][0] = 10;
    rigid.M[3][1] = -4;
    rigid.M[3][2] = 0.5f;
    const TFloat4x4 rigidInverse = MatrixInvertRigid(rigid);
    ExpectNearMatrix(Float4x4Identity, MatrixProduct(rigid, rigidInverse), 1e-5f);
    ExpectNearMatrix(Float4x4Identity, MatrixProduct(rigidInverse, rigid), 1e-5f);
}

// A matrix with no inverse yields the identity and no error, so a caller cannot tell this case
// from a true identity result.
TEST(VectorGeometry, SingularMatricesInvertToIdentity) {
    TFloat4x4 zeroRow = General;
    for (float& e : zeroRow.M[2])
        e = 0;
    MatrixInvert(&zeroRow);
    EXPECT_TRUE(MatrixEqual(zeroRow, Float4x4Identity));

    TFloat4x4 rigid = General;
    for (float& e : rigid.M[0])
        e = 0;
    EXPECT_TRUE(MatrixEqual(MatrixInvertRigid(rigid), Float4x4Identity));
}

struct WrapCase {
    float In, Out;
};

void PrintTo(const WrapCase& ACase, std::ostream* AOut) {
    *AOut << ACase.In << " -> " << ACase.Out;
}

class WrapDegreesTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapDegreesTest, WrapsIntoClosedRange) {
    EXPECT_EQ(WrapDegrees(GetParam().In), GetParam().Out);
}

// Both ends of the range stay as they are, and 540 and -540 keep their sign, giving 180 and -180.
// For 1000, three full turns are taken off: 1000 - 1080 = -80.
INSTANTIATE_TEST_SUITE_P(Cases, WrapDegreesTest,
                         testing::Values(WrapCase{180, 180}, WrapCase{-180, -180}, WrapCase{181, -179},
                                         WrapCase{-181, 179}, WrapCase{720, 0}, WrapCase{540, 180},
                                         WrapCase{-540, -180}, WrapCase{190, -170}, WrapCase{360, 0},
                                         WrapCase{-3, -3}, WrapCase{1000, -80}));

TEST(VectorGeometry, AngleAndNumberHelpers) {
    // An argument just above 1 is not clamped, so rounding error in a dot product can turn into
    // NaN.
    EXPECT_TRUE(std::isnan(ArcCosine(1.0000001f)));
    EXPECT_FLOAT_EQ(ArcCosine(-1), static_cast<float>(Pi));
    EXPECT_FLOAT_EQ(ArcCosine(0), static_cast<float>(Pi / 2));
    EXPECT_EQ(ArcTangent2(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(ArcTangent2(1, 0), static_cast<float>(Pi / 2)); // y first

    EXPECT_EQ(FractionOf(2.75f), 0.75f);
    // The fraction keeps the sign of its input, in line with truncation toward zero.
    EXPECT_EQ(FractionOf(-2.75f), -0.75f);
    EXPECT_EQ(TruncateTowardZero(-1.9f), -1.0f);

    struct RoundCase {
        double In;
        int32_t Out;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
    const RoundCase rounds[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-2.6, -3}, {0.49, 0}};
    for (const RoundCase& c : rounds)
        EXPECT_EQ(RoundToInteger(c.In), c.Out) << c.In;
    // NaN and values outside the 32-bit range both give the lowest integer, so that result may
    // also mean a failed conversion.
    EXPECT_EQ(RoundToInteger(std::nan("")), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RoundToInteger(1e12), std::numeric_limits<int32_t>::min());

    EXPECT_DOUBLE_EQ(DegreesToRadians(180), Pi);
    // The 32 variant multiplies by a factor already rounded to float, so it differs slightly from
    // the double version.
    EXPECT_EQ(DegreesToRadians32(1), double(0.017453292f));
    EXPECT_NE(DegreesToRadians32(1), DegreesToRadians(1));
}

TEST(VectorGeometry, EngineRandomSequence) {
    // The seed is shared state, so it is saved here and put back at the end to leave other users'
    // sequences alone.
    const uint32_t saved = EngineRandomSeed();
    SetEngineRandomSeed(0);
    // Each call sets the seed to seed * 134775813 + 1 and returns the new seed divided by 2^32.
    // From 0 that gives seed 1, then 134775814.
    EXPECT_EQ(EngineRandom(), 1.0 / 4294967296.0);
    EXPECT_EQ(EngineRandomSeed(), 1u);
    EXPECT_EQ(EngineRandom(), 134775814.0 / 4294967296.0);
    EXPECT_EQ(EngineRandomSeed(), 134775814u);
    // The seed wraps modulo 2^32 and values stay in [0, 1).
    SetEngineRandomSeed(0xFFFFFFFFu);
    const double wrapped = EngineRandom();
    // The unsigned arithmetic wraps here as well, giving 4160191484, so the value returned is
    // about 0.9686.
    EXPECT_EQ(EngineRandomSeed(), 0xFFFFFFFFu * 134775813u + 1u);
    EXPECT_GE(wrapped, 0.0);
    EXPECT_LT(wrapped, 1.0);
    SetEngineRandomSeed(saved);
}

} // namespace
} // namespace vorlgl
