/*
 * Models OpenGL's matrix stacks in software. HandleMatrix turns a matrix call into a 4x4 matrix
 * and either replaces the top of the current mode's stack or multiplies onto it through
 * MultiplyCurrent. FMatrixMode selects the stack, so glMatrixMode decides where later calls land.
 * Stack creates a missing stack with one identity matrix, while the const readers report that same
 * initial state without creating it. The viewport is stored here as well, and GLU's project calls
 * get fixed answers.
 */
#include "gl_recorder_matrices.h"

#include "gl_recorder.h"
#include "gl_recorder_entries.h"

#include <algorithm>
#include <cmath>

namespace vorlgl {

namespace recording {

TMatrix Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Row r of column c sits at index c * 4 + r. The sum goes into a separate result, so the caller
// may assign it back to one of the operands, as MultiplyCurrent does.
TMatrix Multiply(const TMatrix& A, const TMatrix& B) {
    TMatrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += A[k * 4 + row] * B[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    return r;
}

TMatrix Transpose(const TMatrix& A) {
    TMatrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r[col * 4 + row] = A[row * 4 + col];
    return r;
}

TMatrix FromValues(const std::vector<double>& AValues) {
    TMatrix r = Identity();
    // With another count the result stays the identity, so a multiplication leaves the current
    // matrix as it was and a load resets it.
    if (AValues.size() == 16)
        std::copy(AValues.begin(), AValues.end(), r.begin());
    return r;
}

TMatrix Translation(double x, double y, double z) {
    TMatrix r = Identity();
    // Indices 12 to 14 are the top three rows of the last column, where a column-major matrix
    // keeps its translation.
    r[12] = x;
    r[13] = y;
    r[14] = z;
    return r;
}

TMatrix Scaling(double x, double y, double z) {
    TMatrix r = Identity();
    r[0] = x;
    r[5] = y;
    r[10] = z;
    return r;
}

TMatrix Rotation(double ADegrees, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction, and normalizing it would divide by zero.
    if (length == 0)
        return Identity();
    x /= length;
    y /= length;
    z /= length;
    const double a = ADegrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    TMatrix r = Identity();
    // For 90 degrees about z, c is 0 and s is 1, so r[1] = 1 and r[4] = -1: the x axis turns onto
    // y, counter-clockwise as in glRotate.
    r[0] = x * x * t + c;
    r[4] = x * y * t - z * s;
    r[8] = x * z * t + y * s;
    r[1] = y * x * t + z * s;
    r[5] = y * y * t + c;
    r[9] = y * z * t - x * s;
    r[2] = x * z * t - y * s;
    r[6] = y * z * t + x * s;
    r[10] = z * z * t + c;
    return r;
}

TMatrix Frustum(double l, double r, double b, double t, double n, double f) {
    TMatrix m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    // This -1 puts -z into w, which makes the later division shrink distant points; m[15] stays 0
    // for the same reason. With n = 1 and f = 3, m[10] is -2 and m[14] is -3, so z = -1 gives -1 /
    // 1 = -1 and z = -3 gives 3 / 3 = 1.
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

TMatrix Ortho(double l, double r, double b, double t, double n, double f) {
    // Starting from the identity keeps w at 1, so there is no perspective. For l = 0 and r = 640,
    // m[0] is 2 / 640 and m[12] is -1, which maps x from 0..640 to -1..1.
    TMatrix m = Identity();
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    return m;
}

TMatrix Perspective(double AFovY, double AAspect, double ANear, double AFar) {
    // Dividing by 360 halves the angle and converts it to radians in one step: 90 degrees gives
    // tan(45 degrees) = 1, so f = 1.
    const double f = 1 / std::tan(AFovY * M_PI / 360.0);
    TMatrix m{};
    m[0] = f / AAspect;
    m[5] = f;
    m[10] = (AFar + ANear) / (ANear - AFar);
    m[11] = -1;
    m[14] = 2 * AFar * ANear / (ANear - AFar);
    return m;
}

TMatrix LookAt(const double* v) {
    double F[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
    const double up[3] = {v[6], v[7], v[8]};
    auto normalize = [](double* a) {
        const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        // A zero vector is left as it is, to avoid a division by zero.
        if (l != 0)
            for (int i = 0; i < 3; ++i)
                a[i] /= l;
    };
    normalize(F);
    double s[3] = {F[1] * up[2] - F[2] * up[1], F[2] * up[0] - F[0] * up[2], F[0] * up[1] - F[1] * up[0]};
    // The up vector need be neither of unit length nor perpendicular to F, so s has to be
    // normalized. The cross product u below then has unit length by itself.
    normalize(s);
    const double u[3] = {s[1] * F[2] - s[2] * F[1], s[2] * F[0] - s[0] * F[2], s[0] * F[1] - s[1] * F[0]};
    TMatrix m = Identity();
    // The axes go into the rows, which makes this the inverse of the camera's rotation. An eye at
    // (0, 0, 5) looking at the origin with up (0, 1, 0) gives s = (1, 0, 0), u = (0, 1, 0) and -F
    // = (0, 0, 1), the identity.
    for (int i = 0; i < 3; ++i) {
        m[i * 4 + 0] = s[i];
        m[i * 4 + 1] = u[i];
        m[i * 4 + 2] = -F[i];
    }
    // The translation stands on the right so that points are moved relative to the eye before they
    // are rotated.
    return Multiply(m, Translation(-v[0], -v[1], -v[2]));
}

} // namespace recording

using namespace recording;

// --- The stacks ------------------------------------------------------------------------------------------

std::vector<TGLRecorder::TMatrix>& TGLRecorder::Stack(GLenum AMode) {
    // A stack starts with one matrix and glPopMatrix never removes the last, so callers may use
    // back() unchecked.
    auto it = FStacks.find(AMode);
    if (it == FStacks.end())
        it = FStacks.emplace(AMode, std::vector<TMatrix>{Identity()}).first;
    return it->second;
}

const std::vector<TGLRecorder::TMatrix>* TGLRecorder::FindStack(GLenum AMode) const {
    auto it = FStacks.find(AMode);
    // Null means the mode was never used; Matrix and MatrixDepth then answer with the identity and
    // a depth of 1.
    return it == FStacks.end() ? nullptr : &it->second;
}

std::array<double, 16> TGLRecorder::Matrix(GLenum AMatrixMode) const {
    const auto* stack = FindStack(AMatrixMode);
    return stack ? stack->back() : Identity();
}

TFloat4x4 TGLRecorder::MatrixAsFloat4x4(GLenum AMatrixMode) const {
    const TMatrix m = Matrix(AMatrixMode);
    TFloat4x4 r;
    for (int i = 0; i < 16; ++i)
        r.Data()[i] = static_cast<float>(m[i]);
    return r;
}

int TGLRecorder::MatrixDepth(GLenum AMatrixMode) const {
    const auto* stack = FindStack(AMatrixMode);
    return stack ? static_cast<int>(stack->size()) : 1;
}

void TGLRecorder::MultiplyCurrent(const TMatrix& AMatrix) {
    TMatrix& top = Stack(FMatrixMode).back();
    // The new matrix goes on the right, so the transform issued last acts on vertices first.
    top = Multiply(top, AMatrix);
}

// The matrix stacks, the viewport and GLU's projections.
bool TGLRecorder::HandleMatrix(int AEntry, TGLCall& ACall, TResult& AResult) {
    std::vector<TGLArg>& args = ACall.Args;
    auto num = [&](size_t i) { return args[i].Number; };
    auto uns = [&](size_t i) { return static_cast<GLenum>(args[i].Number); };
    auto out = [&](size_t i) { return const_cast<void*>(args[i].Pointer); };
    switch (AEntry) {
    case id_glMatrixMode:
        FMatrixMode = uns(0);
        break;
    case id_glLoadIdentity:
        Stack(FMatrixMode).back() = Identity();
        break;
    case id_glLoadMatrixf:
    case id_glLoadMatrixd:
        Stack(FMatrixMode).back() = FromValues(args[0].Values);
        break;
    case id_glMultMatrixf:
    case id_glMultMatrixd:
        MultiplyCurrent(FromValues(args[0].Values));
        break;
    case id_glLoadTransposeMatrixfARB:
    case id_glLoadTransposeMatrixdARB:
        // These calls pass row-major values, which are transposed into the column-major order of
        // the stacks.
        Stack(FMatrixMode).back() = Transpose(FromValues(args[0].Values));
        break;
    case id_glMultTransposeMatrixfARB:
    case id_glMultTransposeMatrixdARB:
        MultiplyCurrent(Transpose(FromValues(args[0].Values)));
        break;
    case id_glTranslatef:
    case id_glTranslated:
        MultiplyCurrent(Translation(num(0), num(1), num(2)));
        break;
    case id_glScalef:
    case id_glScaled:
        MultiplyCurrent(Scaling(num(0), num(1), num(2)));
        break;
    case id_glRotatef:
    case id_glRotated:
        MultiplyCurrent(Rotation(num(0), num(1), num(2), num(3)));
        break;
    case id_glFrustum:
        MultiplyCurrent(Frustum(num(0), num(1), num(2), num(3), num(4), num(5)));
        break;
    case id_glOrtho:
        MultiplyCurrent(Ortho(num(0), num(1), num(2), num(3), num(4), num(5)));
        break;
    case id_gluOrtho2D:
        MultiplyCurrent(Ortho(num(0), num(1), num(2), num(3), -1, 1));
        break;
    case id_gluPerspective:
        MultiplyCurrent(Perspective(num(0), num(1), num(2), num(3)));
        break;
    case id_gluLookAt: {
        double v[9];
        for (int i = 0; i < 9; ++i)
            v[i] = num(i);
        MultiplyCurrent(LookAt(v));
        break;
    }
    case id_gluPickMatrix: {
        const std::vector<double>& vp = args[4].Values;
        // A pick region without a positive size is ignored, which also rules out dividing by zero.
        if (num(2) > 0 && num(3) > 0 && vp.size() == 4) {
            // With viewport (0, 0, 100, 100) and a 10 x 10 region at x = 25, the shift is (100 -
            // 50) / 10 = 5 and the scale 10. That pixel lies at -0.5 in normalized coordinates,
            // and -0.5 * 10 + 5 = 0 centres it.
            MultiplyCurrent(Translation((vp[2] - 2 * (num(0) - vp[0])) / num(2),
                                        (vp[3] - 2 * (num(1) - vp[1])) / num(3), 0));
            MultiplyCurrent(Scaling(vp[2] / num(2), vp[3] / num(3), 1));
        }
        break;
    }
    case id_glPushMatrix: {
        auto& stack = Stack(FMatrixMode);
        // A full stack stays unchanged and only the error is queued.
        if (stack.size() >= cMaxStackDepth)
            FErrors.push_back(GL_STACK_OVERFLOW);
        else
            stack.push_back(stack.back());
        break;
    }
    case id_glPopMatrix: {
        auto& stack = Stack(FMatrixMode);
        if (stack.size() <= 1)
            FErrors.push_back(GL_STACK_UNDERFLOW);
        else
            stack.pop_back();
        break;
    }
    case id_glViewport:
        FViewport = {static_cast<int>(num(0)), static_cast<int>(num(1)), static_cast<int>(num(2)),
                     static_cast<int>(num(3))};
        break;
    // No projection is computed: the outputs that aren't null get 0 and the call reports success.
    case id_gluProject:
    case id_gluUnProject:
        for (size_t i = 6; i < 9; ++i)
            if (auto* target = static_cast<GLdouble*>(out(i)))
                *target = 0;
        AResult.Number = GL_TRUE;
        break;
    case id_gluUnProject4:
        for (size_t i = 9; i < 13; ++i)
            if (auto* target = static_cast<GLdouble*>(out(i)))
                *target = 0;
        AResult.Number = GL_TRUE;
        break;
    default:
        return false;
    }
    return true;
}

} // namespace vorlgl
