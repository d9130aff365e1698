#pragma once
// Scoped OpenGL state: the matrix, attribute and client-attribute stacks pushed for the length of a
// scope and popped when it ends, also when a draw throws.

#include "gl/gl_api.h"

namespace vorlgl {

/// glPushMatrix now, glPopMatrix when the scope ends (on the matrix mode in force then).
class TGLMatrixScope {
public:
    TGLMatrixScope() { glPushMatrix(); }
    ~TGLMatrixScope() { glPopMatrix(); }
    TGLMatrixScope(const TGLMatrixScope&) = delete;
    TGLMatrixScope& operator=(const TGLMatrixScope&) = delete;

    /// Back to the matrix pushed at the start, kept pushed for the rest of the scope.
    void Restore() {
        glPopMatrix();
        glPushMatrix();
    }
};

/// glPushAttrib(AMask) now, glPopAttrib when the scope ends.
class TGLAttribScope {
public:
    explicit TGLAttribScope(GLbitfield AMask) { glPushAttrib(AMask); }
    ~TGLAttribScope() { glPopAttrib(); }
    TGLAttribScope(const TGLAttribScope&) = delete;
    TGLAttribScope& operator=(const TGLAttribScope&) = delete;
};

/// glPushClientAttrib(AMask) now, glPopClientAttrib when the scope ends.
class TGLClientAttribScope {
public:
    explicit TGLClientAttribScope(GLbitfield AMask) { glPushClientAttrib(AMask); }
    ~TGLClientAttribScope() { glPopClientAttrib(); }
    TGLClientAttribScope(const TGLClientAttribScope&) = delete;
    TGLClientAttribScope& operator=(const TGLClientAttribScope&) = delete;
};

} // namespace vorlgl
