#pragma once
// Float vector and matrix value types (row-major, row-vector convention, byte-compatible with
// OpenGL's matrices) and the free functions on them.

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

} // namespace vorlgl
