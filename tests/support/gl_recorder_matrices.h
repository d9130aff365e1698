#pragma once
// The recorder's matrix model: column-major 4x4 matrices in double, as OpenGL stores them, and the
// transforms of the matrix calls it tracks.

#include <array>
#include <cstddef>
#include <vector>

namespace vorlgl::recording {

using TMatrix = std::array<double, 16>;

/// Depth of each matrix stack; a push beyond it records GL_STACK_OVERFLOW.
constexpr size_t cMaxStackDepth = 32;

TMatrix Identity();
/// A x B, as glMultMatrix applies B to a current A.
TMatrix Multiply(const TMatrix& A, const TMatrix& B);
TMatrix Transpose(const TMatrix& A);
/// Sixteen values as a matrix; the identity for any other count.
TMatrix FromValues(const std::vector<double>& AValues);
TMatrix Translation(double x, double y, double z);
TMatrix Scaling(double x, double y, double z);
/// glRotate's matrix: ADegrees about the axis (x, y, z); the identity for a zero axis.
TMatrix Rotation(double ADegrees, double x, double y, double z);
TMatrix Frustum(double l, double r, double b, double t, double n, double f);
TMatrix Ortho(double l, double r, double b, double t, double n, double f);
TMatrix Perspective(double AFovY, double AAspect, double ANear, double AFar);
/// gluLookAt's matrix from its nine arguments: eye, centre, up.
TMatrix LookAt(const double* v);

} // namespace vorlgl::recording
