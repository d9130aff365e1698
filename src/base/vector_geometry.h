#pragma once
// Float vector and matrix value types (row-major, row-vector convention, byte-compatible with
// OpenGL's matrices) and the free functions on them.
//
// Conventions of the functions below: a vector is transformed as a row, v' = v x M; intermediate
// values are computed in double and only the results are rounded to float32; nothing allocates and
// nothing raises (floating-point exceptions are masked, so 0/0 gives NaN). An operation "in place"
// takes the object it updates by pointer; the forms that return a value take everything by value or
// const reference, so the two never compete for the same call.

#include <cstdint>

namespace vorlgl {

/// Three float32 components x, y, z.
struct TFloat3 {
    float X, Y, Z;
    float& operator[](int AIndex) { return (&X)[AIndex]; }
    float operator[](int AIndex) const { return (&X)[AIndex]; }
    const float* Data() const { return &X; }
};

/// Four float32 components x, y, z, w (or r, g, b, a); handed to OpenGL as four floats.
struct TFloat4 {
    float X, Y, Z, W;
    float& operator[](int AIndex) { return (&X)[AIndex]; }
    float operator[](int AIndex) const { return (&X)[AIndex]; }
    const float* Data() const { return &X; }
    float* Data() { return &X; }
};

/// Sixteen float32, row-major: element (r, c) is M[r][c]; passed to glLoadMatrixf unchanged.
struct TFloat4x4 {
    float M[4][4];
    const float* Data() const { return &M[0][0]; }
    float* Data() { return &M[0][0]; }
};

static_assert(sizeof(TFloat3) == 12 && sizeof(TFloat4) == 16 && sizeof(TFloat4x4) == 64,
              "vector types must match OpenGL's layout");

// ---- Constants ----

/// The identity matrix.
inline constexpr TFloat4x4 Float4x4Identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
/// The point (0, 0, 0, 1).
inline constexpr TFloat4 OriginPoint4{0, 0, 0, 1};
/// The direction (0, 1, 0, 0).
inline constexpr TFloat4 UnitY4{0, 1, 0, 0};
/// Below this absolute determinant (or squared row length) a matrix counts as singular; a denormal.
inline constexpr float MatrixEpsilon = 1e-40f;
/// pi/180 at full precision.
inline constexpr double DegreesToRadiansFactor = 3.14159265358979323846 / 180.0;
/// pi/180 as the float32 constant used outside the node angle setters.
inline constexpr float DegreesToRadiansFactor32 = 0.017453292f;
/// 1/360 as a float32 constant (WrapDegrees).
inline constexpr float OneOver360 = 0.0027777778f;

// ---- Construction and comparison ----

/// (x, y, z).
inline constexpr TFloat3 MakeFloat3(float AX, float AY, float AZ) {
    return TFloat3{AX, AY, AZ};
}
/// (x, y, z, w).
inline constexpr TFloat4 MakeFloat4(float AX, float AY, float AZ, float AW) {
    return TFloat4{AX, AY, AZ, AW};
}
/// The point (x, y, z, 1).
inline constexpr TFloat4 MakePoint4(float AX, float AY, float AZ) {
    return TFloat4{AX, AY, AZ, 1};
}

/// True when all four components have identical bit patterns (+0 differs from -0, a NaN equals itself).
bool Float4Equal(const TFloat4& A, const TFloat4& B);
/// Bit-pattern equality of x, y, z.
bool Float3Equal(const TFloat3& A, const TFloat3& B);
/// Bit-pattern equality of the x, y, z parts of two four-component vectors (w ignored).
bool Float3Equal(const TFloat4& A, const TFloat4& B);
/// True when x, y and z each equal 0 as numbers (-0 counts as zero).
bool Float3IsZero(const TFloat3& V);
/// True when the x, y, z part of V is zero as numbers (w ignored).
bool Float3IsZero(const TFloat4& V);

// ---- Component arithmetic ----

/// A + B on all four components.
TFloat4 Float4Add(const TFloat4& A, const TFloat4& B);
/// *A += B on all four components.
void Float4Add(TFloat4* A, const TFloat4& B);
/// A - B on all four components.
TFloat4 Float4Subtract(const TFloat4& A, const TFloat4& B);
/// *A -= B on all four components.
void Float4Subtract(TFloat4* A, const TFloat4& B);
/// A*FA + B*FB on all four components.
TFloat4 Float4Combine(const TFloat4& A, const TFloat4& B, float FA, float FB);
/// V*F on all four components.
TFloat4 Float4Scale(const TFloat4& V, float F);
/// *V *= F on all four components.
void Float4Scale(TFloat4* V, float F);
/// x, y, z of *V times F.
void Float3Scale(TFloat3* V, float F);
/// *A := (a.x*b.x, a.y*b.y, a.z*b.z, a.w*b.w).
void Float4MultiplyComponents(TFloat4* A, const TFloat4& B);
/// *V := (-x, -y, -z).
void Float3Negate(TFloat3* V);

// ---- Products, lengths, directions ----

/// a.x*b.x + a.y*b.y + a.z*b.z.
float Float3Dot(const TFloat3& A, const TFloat3& B);
/// The sum of all four products, w included.
float Float4Dot(const TFloat4& A, const TFloat4& B);
/// Right-handed cross product.
TFloat3 Float3Cross(const TFloat3& A, const TFloat3& B);
/// Cross product of the x, y, z parts; w = 0.
TFloat4 Float4Cross(const TFloat4& A, const TFloat4& B);
/// sqrt(x*x + y*y).
float Float2Length(float AX, float AY);
/// sqrt(x*x + y*y + z*z).
float Float3Length(const TFloat3& V);
/// sqrt(x*x + y*y + z*z + w*w): w counts, so the point (3, 4, 0, 1) has length sqrt(26).
float Float4Length(const TFloat4& V);
/// x*x + y*y + z*z.
float Float3LengthSquared(const TFloat3& V);
/// Squared distance of the x, y, z parts.
float Float3DistanceSquared(const TFloat3& A, const TFloat3& B);
/// Squared distance of the x, y, z parts (w ignored).
float Float3DistanceSquared(const TFloat4& A, const TFloat4& B);
/// V / its length; a zero vector gives NaN components.
TFloat3 Float3Normalize(const TFloat3& V);
/// Normalises *V in place.
void Float3Normalize(TFloat3* V);
/// x, y, z divided by the length of (x, y, z), w = 0 (points become directions); a zero (x, y, z)
/// gives NaN in x, y, z.
TFloat4 Float4Normalize(const TFloat4& V);
/// Normalises *V in place, as the value form.
void Float4Normalize(TFloat4* V);
/// V - (V.N)*N; N is expected to be unit length.
TFloat3 Float3RemoveAlong(const TFloat3& V, const TFloat3& N);

// ---- Rotations and matrices ----

/// Turns *V about +Y by AAngle radians, right-handed (+X toward -Z); y and w unchanged.
void RotateAboutY(TFloat4* V, double AAngle);
/// Rotation about the axis (x, y, z; normalised here) such that v x MatrixRotation(axis, a) turns v by
/// -a in the right-handed sense: for +Z and 90 degrees, +X goes to -Y.
TFloat4x4 MatrixRotation(const TFloat3& AAxis, double AAngle);
/// The same, with the axis taken from x, y, z of AAxis.
TFloat4x4 MatrixRotation(const TFloat4& AAxis, double AAngle);
/// *V := Float4Transform(*V, MatrixRotation(AAxis, AAngle)); w unchanged.
void RotateAboutAxis(TFloat4* V, const TFloat3& AAxis, double AAngle);
/// The same, with the axis taken from x, y, z of AAxis.
void RotateAboutAxis(TFloat4* V, const TFloat4& AAxis, double AAngle);
/// A x B: C[i][j] = sum over k of A[i][k]*B[k][j].
TFloat4x4 MatrixProduct(const TFloat4x4& A, const TFloat4x4& B);
/// *AResult := A x B; AResult may be A or B.
void MatrixProduct(const TFloat4x4& A, const TFloat4x4& B, TFloat4x4* AResult);
/// V x M (row vector), all four components.
TFloat4 Float4Transform(const TFloat4& V, const TFloat4x4& M);
/// *V := *V x M, computed from the input value.
void Float4Transform(TFloat4* V, const TFloat4x4& M);
/// Determinant by cofactor expansion along row 0.
float MatrixDeterminant(const TFloat4x4& M);
/// Transposed matrix of cofactors: element [i][j] = (-1)^(i+j) * Dji.
TFloat4x4 MatrixAdjoint(const TFloat4x4& M);
/// Multiplies all sixteen elements of *M by F.
void MatrixScaleAll(TFloat4x4* M, float F);
/// Inverts *M in place; a singular matrix (|det| < MatrixEpsilon) becomes the identity.
void MatrixInvert(TFloat4x4* M);
/// Inverse of rotation times uniform scale plus translation; identity when row 0 is (near) zero.
TFloat4x4 MatrixInvertRigid(const TFloat4x4& M);

// ---- Angles and numbers ----

/// D * pi/180 at full precision (the node angle setters).
double DegreesToRadians(double D);
/// D * 0.017453292 (the float32 factor), the product kept in double.
double DegreesToRadians32(double D);
/// A wrapped into [-180, 180] degrees; both ends are reachable (540 gives 180, -540 gives -180).
float WrapDegrees(float A);

/// Sine and cosine of one angle.
struct TSineCosine {
    double Sin, Cos;
};
/// Sine and cosine of AAngle (radians), computed together.
TSineCosine SineCosine(double AAngle);
/// atan2(sqrt(1 - x*x), x) in [0, pi]; not clamped, so |x| > 1 gives NaN.
float ArcCosine(float X);
/// The angle of the point (x, y) in [-pi, pi]; (0, 0) gives 0.
float ArcTangent2(float Y, float X);
/// X rounded toward zero.
float TruncateTowardZero(float X);
/// X - TruncateTowardZero(X); the sign follows X (-1.25 gives -0.25).
float FractionOf(float X);
/// Nearest integer, ties to even; NaN and values outside int32 give INT32_MIN.
int32_t RoundToInteger(double X);

// ---- Random numbers and processor features ----

/// The engine's one process-wide pseudo-random source: a value in [0, 1). Each call advances the
/// seed by seed := seed * 134775813 + 1 (mod 2^32) and returns seed / 2^32.
double EngineRandom();
/// The current seed (0 at process start).
uint32_t EngineRandomSeed();
/// Sets the seed; tests use it to replay a known sequence.
void SetEngineRandomSeed(uint32_t ASeed);

/// Whether the processor reports the paired-single vector extension (extended cpuid 0x80000001,
/// EDX bit 31); false where the query does not exist. Set once at start; the scalar paths are used
/// either way.
bool SimdPathsEnabled();
/// Asks the processor; false on anything but x86 or when the extended query is missing.
bool ProcessorHasPairedSingle();

} // namespace vorlgl
