/*
 * Does the arithmetic on float vectors and 4 x 4 matrices, plus angle helpers, a random generator
 * and a processor query. Most functions depend only on their arguments: they widen to double where
 * products are summed, then narrow once through F. In-place forms mostly call the value form and
 * store its result, so a formula lives in one place. Inversion builds on determinant, adjoint and
 * scaling, and axis rotation builds a matrix and transforms by it. The shared state is the random
 * seed and a processor flag set at start-up.
 */
#include "base/vector_geometry.h"

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vorlgl {

namespace {

float F(double AValue) {
    return static_cast<float>(AValue);
}

// Determinant of the 3 x 3 matrix left when row ARow and column ACol are removed from AM.
double Minor3(const TFloat4x4& AM, int ARow, int ACol) {
    double m[3][3];
    // The indices i and j advance only for kept rows and columns, so the nine remaining elements
    // close up into m in their original order.
    for (int r = 0, i = 0; r < 4; ++r) {
        if (r == ARow)
            continue;
        for (int c = 0, j = 0; c < 4; ++c) {
            if (c == ACol)
                continue;
            m[i][j++] = AM.M[r][c];
        }
        ++i;
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Shared by all callers of EngineRandom, so each draw changes what the next caller gets.
uint32_t GRandomSeed = 0;

// Decided once, before any scene is built, by a static initialiser of this module.
const bool GSimdPathsEnabled = ProcessorHasPairedSingle();

} // namespace

// ---- Construction and comparison ----

bool Float4Equal(const TFloat4& A, const TFloat4& B) {
    return std::memcmp(&A, &B, sizeof(TFloat4)) == 0;
}

bool Float3Equal(const TFloat3& A, const TFloat3& B) {
    return std::memcmp(&A, &B, sizeof(TFloat3)) == 0;
}

bool Float3Equal(const TFloat4& A, const TFloat4& B) {
    return std::memcmp(&A, &B, 3 * sizeof(float)) == 0;
}

bool Float3IsZero(const TFloat3& V) {
    return V.X == 0.0f && V.Y == 0.0f && V.Z == 0.0f;
}

bool Float3IsZero(const TFloat4& V) {
    return V.X == 0.0f && V.Y == 0.0f && V.Z == 0.0f;
}

// ---- Component arithmetic ----

TFloat4 Float4Add(const TFloat4& A, const TFloat4& B) {
    return {A.X + B.X, A.Y + B.Y, A.Z + B.Z, A.W + B.W};
}

void Float4Add(TFloat4* A, const TFloat4& B) {
    *A = Float4Add(*A, B);
}

TFloat4 Float4Subtract(const TFloat4& A, const TFloat4& B) {
    return {A.X - B.X, A.Y - B.Y, A.Z - B.Z, A.W - B.W};
}

void Float4Subtract(TFloat4* A, const TFloat4& B) {
    *A = Float4Subtract(*A, B);
}

TFloat4 Float4Combine(const TFloat4& A, const TFloat4& B, float FA, float FB) {
    // Widening the factors makes every product and sum below a double operation; with float
    // factors each step would round separately.
    const double fa = FA, fb = FB;
    return {F(A.X * fa + B.X * fb), F(A.Y * fa + B.Y * fb), F(A.Z * fa + B.Z * fb), F(A.W * fa + B.W * fb)};
}

TFloat4 Float4Scale(const TFloat4& V, float AF) {
    return {V.X * AF, V.Y * AF, V.Z * AF, V.W * AF};
}

void Float4Scale(TFloat4* V, float AF) {
    *V = Float4Scale(*V, AF);
}

void Float3Scale(TFloat3* V, float AF) {
    V->X *= AF;
    V->Y *= AF;
    V->Z *= AF;
}

void Float4MultiplyComponents(TFloat4* A, const TFloat4& B) {
    // Each component is read before it is written and no other depends on it, so B may be the same
    // object as *A, which squares it.
    A->X *= B.X;
    A->Y *= B.Y;
    A->Z *= B.Z;
    A->W *= B.W;
}

void Float3Negate(TFloat3* V) {
    V->X = -V->X;
    V->Y = -V->Y;
    V->Z = -V->Z;
}

// ---- Products, lengths, directions ----

namespace {

double Dot3(double AX, double AY, double AZ, double BX, double BY, double BZ) {
    return AX * BX + AY * BY + AZ * BZ;
}

} // namespace

float Float3Dot(const TFloat3& A, const TFloat3& B) {
    return F(Dot3(A.X, A.Y, A.Z, B.X, B.Y, B.Z));
}

float Float4Dot(const TFloat4& A, const TFloat4& B) {
    return F(Dot3(A.X, A.Y, A.Z, B.X, B.Y, B.Z) + double(A.W) * B.W);
}

TFloat3 Float3Cross(const TFloat3& A, const TFloat3& B) {
    return {F(double(A.Y) * B.Z - double(A.Z) * B.Y), F(double(A.Z) * B.X - double(A.X) * B.Z),
            F(double(A.X) * B.Y - double(A.Y) * B.X)};
}

TFloat4 Float4Cross(const TFloat4& A, const TFloat4& B) {
    const TFloat3 c = Float3Cross({A.X, A.Y, A.Z}, {B.X, B.Y, B.Z});
    return {c.X, c.Y, c.Z, 0};
}

float Float2Length(float AX, float AY) {
    return F(std::sqrt(double(AX) * AX + double(AY) * AY));
}

float Float3Length(const TFloat3& V) {
    return F(std::sqrt(Dot3(V.X, V.Y, V.Z, V.X, V.Y, V.Z)));
}

float Float4Length(const TFloat4& V) {
    return F(std::sqrt(Dot3(V.X, V.Y, V.Z, V.X, V.Y, V.Z) + double(V.W) * V.W));
}

float Float3LengthSquared(const TFloat3& V) {
    return F(Dot3(V.X, V.Y, V.Z, V.X, V.Y, V.Z));
}

float Float3DistanceSquared(const TFloat3& A, const TFloat3& B) {
    // The operands are widened before subtracting, so the difference of two large, close
    // coordinates is not rounded to float before it is squared.
    const double dx = double(A.X) - B.X, dy = double(A.Y) - B.Y, dz = double(A.Z) - B.Z;
    return F(dx * dx + dy * dy + dz * dz);
}

float Float3DistanceSquared(const TFloat4& A, const TFloat4& B) {
    return Float3DistanceSquared(TFloat3{A.X, A.Y, A.Z}, TFloat3{B.X, B.Y, B.Z});
}

TFloat3 Float3Normalize(const TFloat3& V) {
    // Squaring in double keeps large inputs finite: a component of 1e30 squares to 1e60, far
    // beyond the float range but well inside that of double.
    const double length = std::sqrt(Dot3(V.X, V.Y, V.Z, V.X, V.Y, V.Z));
    return {F(V.X / length), F(V.Y / length), F(V.Z / length)};
}

void Float3Normalize(TFloat3* V) {
    *V = Float3Normalize(*V);
}

TFloat4 Float4Normalize(const TFloat4& V) {
    const double length = std::sqrt(Dot3(V.X, V.Y, V.Z, V.X, V.Y, V.Z));
    return {F(V.X / length), F(V.Y / length), F(V.Z / length), 0};
}

void Float4Normalize(TFloat4* V) {
    *V = Float4Normalize(*V);
}

TFloat3 Float3RemoveAlong(const TFloat3& V, const TFloat3& N) {
    // This is the length of V's part along N, which is right only for a unit N. For V = (3, 4, 0)
    // and N = (1, 0, 0), d is 3 and the result is (0, 4, 0).
    const double d = Float3Dot(V, N);
    return {F(V.X - d * N.X), F(V.Y - d * N.Y), F(V.Z - d * N.Z)};
}

// ---- Rotations and matrices ----

void RotateAboutY(TFloat4* V, double AAngle) {
    const TSineCosine sc = SineCosine(AAngle);
    // Both old values are saved because the Z formula needs the X from before the turn. At 90
    // degrees (1, 0, 0) becomes (0, 0, -1).
    const double x = V->X, z = V->Z;
    V->X = F(sc.Cos * x + sc.Sin * z);
    V->Z = F(sc.Cos * z - sc.Sin * x);
}

TFloat4x4 MatrixRotation(const TFloat3& AAxis, double AAngle) {
    // The formula below holds only for a unit axis; a zero axis gives NaN here and therefore in
    // the whole upper 3 x 3 block.
    const TFloat3 n = Float3Normalize(AAxis);
    const TSineCosine sc = SineCosine(AAngle);
    const double s = sc.Sin, c = sc.Cos, t = 1 - c;
    const double x = n.X, y = n.Y, z = n.Z;
    TFloat4x4 r{};
    r.M[0][0] = F(t * x * x + c);
    // For +Z and 90 degrees t = 1, c = 0 and s = 1, so this element is -1 and the row vector (1,
    // 0, 0) lands on (0, -1, 0).
    r.M[0][1] = F(t * x * y - z * s);
    r.M[0][2] = F(t * z * x + y * s);
    r.M[1][0] = F(t * x * y + z * s);
    r.M[1][1] = F(t * y * y + c);
    r.M[1][2] = F(t * y * z - x * s);
    r.M[2][0] = F(t * z * x - y * s);
    r.M[2][1] = F(t * y * z + x * s);
    r.M[2][2] = F(t * z * z + c);
    // The rest of the fourth row and column stays zero from the initialiser, so w passes through
    // and nothing is translated.
    r.M[3][3] = 1;
    return r;
}

TFloat4x4 MatrixRotation(const TFloat4& AAxis, double AAngle) {
    return MatrixRotation(TFloat3{AAxis.X, AAxis.Y, AAxis.Z}, AAngle);
}

void RotateAboutAxis(TFloat4* V, const TFloat3& AAxis, double AAngle) {
    Float4Transform(V, MatrixRotation(AAxis, AAngle));
}

void RotateAboutAxis(TFloat4* V, const TFloat4& AAxis, double AAngle) {
    Float4Transform(V, MatrixRotation(AAxis, AAngle));
}

TFloat4x4 MatrixProduct(const TFloat4x4& A, const TFloat4x4& B) {
    TFloat4x4 c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(A.M[i][k]) * B.M[k][j];
            c.M[i][j] = F(sum);
        }
    return c;
}

void MatrixProduct(const TFloat4x4& A, const TFloat4x4& B, TFloat4x4* AResult) {
    // The product goes through a local copy, so the result may be written over either operand.
    *AResult = MatrixProduct(A, B);
}

TFloat4 Float4Transform(const TFloat4& V, const TFloat4x4& M) {
    // Filled separately because every output component needs all four components of the unmodified
    // V.
    TFloat4 r;
    for (int c = 0; c < 4; ++c)
        r[c] = F(double(V.X) * M.M[0][c] + double(V.Y) * M.M[1][c] + double(V.Z) * M.M[2][c] +
                 double(V.W) * M.M[3][c]);
    return r;
}

void Float4Transform(TFloat4* V, const TFloat4x4& M) {
    *V = Float4Transform(*V, M);
}

float MatrixDeterminant(const TFloat4x4& M) {
    return F(M.M[0][0] * Minor3(M, 0, 0) - M.M[0][1] * Minor3(M, 0, 1) + M.M[0][2] * Minor3(M, 0, 2) -
             M.M[0][3] * Minor3(M, 0, 3));
}

TFloat4x4 MatrixAdjoint(const TFloat4x4& M) {
    TFloat4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Row and column are swapped on purpose, which does the transposing: element [0][1]
            // comes from removing row 1 and column 0, and is negated because 0 + 1 is odd.
            const double cofactor = Minor3(M, j, i);
            r.M[i][j] = F(((i + j) % 2 == 0) ? cofactor : -cofactor);
        }
    return r;
}

void MatrixScaleAll(TFloat4x4* M, float AF) {
    for (auto& row : M->M)
        for (float& e : row)
            e *= AF;
}

void MatrixInvert(TFloat4x4* M) {
    // Must be taken before *M is overwritten by its adjoint. For twice the identity the
    // determinant is 16 and the adjoint has 8 on its diagonal, so scaling by 1/16 leaves 0.5. A
    // NaN determinant does not count as singular and spreads into the result.
    const float det = MatrixDeterminant(*M);
    if (std::fabs(det) < MatrixEpsilon) {
        *M = Float4x4Identity;
        return;
    }
    *M = MatrixAdjoint(*M);
    MatrixScaleAll(M, F(1.0 / det));
}

TFloat4x4 MatrixInvertRigid(const TFloat4x4& M) {
    // Only row 0 is measured, so the other two rows must have the same length and all three must
    // be perpendicular; otherwise the result is not the inverse.
    const float s2 = Float3LengthSquared({M.M[0][0], M.M[0][1], M.M[0][2]});
    if (std::fabs(s2) < MatrixEpsilon)
        return Float4x4Identity;
    // Transposing undoes the rotation but keeps the scale, so the squared length is divided out:
    // with scale 2, k is 0.25 and an element of 2 becomes 0.5.
    const double k = 1.0 / s2;
    TFloat4x4 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.M[j][i] = F(k * M.M[i][j]);
    // The translation is carried through the inverted block and negated, so that block must be
    // complete first. With scale 2 and translation (6, 0, 0) the new one is (-3, 0, 0).
    for (int j = 0; j < 3; ++j)
        r.M[3][j] = F(
            -(double(M.M[3][0]) * r.M[0][j] + double(M.M[3][1]) * r.M[1][j] + double(M.M[3][2]) * r.M[2][j]));
    r.M[3][3] = 1;
    return r;
}

// ---- Angles and numbers ----

double DegreesToRadians(double D) {
    return D * DegreesToRadiansFactor;
}

double DegreesToRadians32(double D) {
    return D * double(DegreesToRadiansFactor32);
}

float WrapDegrees(float A) {
    // Drops whole turns, after which one correction by 360 is enough: 750 loses two turns and
    // gives 30, while 270 loses none and becomes -90. The strict comparisons leave 180 and -180 as
    // they are.
    double r = A - std::trunc(A * double(OneOver360)) * 360.0;
    if (r > 180)
        r -= 360;
    else if (r < -180)
        r += 360;
    return F(r);
}

TSineCosine SineCosine(double AAngle) {
    return {std::sin(AAngle), std::cos(AAngle)};
}

float ArcCosine(float X) {
    // The root is the sine belonging to cosine X, never negative, so the angle falls in the upper
    // half plane: 1 gives 0, 0 gives pi/2 and -1 gives pi.
    return F(std::atan2(std::sqrt(1.0 - double(X) * X), double(X)));
}

float ArcTangent2(float Y, float X) {
    return F(std::atan2(double(Y), double(X)));
}

float TruncateTowardZero(float X) {
    return std::trunc(X);
}

float FractionOf(float X) {
    return X - std::trunc(X);
}

int32_t RoundToInteger(double X) {
    // Rounding comes before the range test because it can leave the range: 2147483647.4 still
    // fits, but 2147483647.5 rounds to 2147483648 and does not.
    const double r = std::nearbyint(X);
    // Converting a NaN or an out-of-range value is undefined in C++; give the processor's own
    // "integer indefinite" answer explicitly.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// ---- Random numbers and processor features ----

double EngineRandom() {
    // Unsigned arithmetic supplies the modulo 2^32 by wrapping. From seed 0 the next seeds are 1
    // and 134775814, returned as about 2.3e-10 and 0.0314.
    GRandomSeed = GRandomSeed * 134775813u + 1u;
    return GRandomSeed / 4294967296.0;
}

uint32_t EngineRandomSeed() {
    return GRandomSeed;
}

void SetEngineRandomSeed(uint32_t ASeed) {
    GRandomSeed = ASeed;
}

// A static initialiser in another module that runs earlier would read false here, since the flag
// is zero until its own initialiser has run.
bool SimdPathsEnabled() {
    return GSimdPathsEnabled;
}

bool ProcessorHasPairedSingle() {
#if defined(__x86_64__) || defined(__i386__)
    // __get_cpuid_max also checks, on 32-bit processors, that cpuid exists at all.
    const unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
    // The feature bits are in leaf 0x80000001, so a highest leaf of 0x80000000 is too low as well;
    // 0 means there are no extended leaves.
    if (highest <= 0x80000000u)
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & (1u << 31)) != 0;
#else
    return false;
#endif
}

} // namespace vorlgl
