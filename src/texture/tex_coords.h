#pragma once
// The texture-coordinate dispatch: primitives emit texture coordinates through it, so they reach OpenGL
// only while the current material's texture is enabled (mode main) and are dropped otherwise (mode
// off). A display list compiled in mode off therefore holds no texture coordinates. The mode is part of
// the current context's state cache, since it follows what that context's materials switched.

#include "gl/gl_api.h"

namespace vorlgl {

/// The texture-coordinate entry points, each with OpenGL's own parameter list: in mode main they
/// forward to OpenGL, in mode off they do nothing.
struct TTexCoordDispatch {
    void (*TexCoord2f)(GLfloat s, GLfloat t);
    void (*TexCoord2fv)(const GLfloat* v);
    void (*TexCoord3f)(GLfloat s, GLfloat t, GLfloat r);
    void (*TexCoord3fv)(const GLfloat* v);
    void (*TexCoord4f)(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
    void (*TexCoord4fv)(const GLfloat* v);
    void (*TexGenf)(GLenum coord, GLenum pname, GLfloat param);
    void (*TexGenfv)(GLenum coord, GLenum pname, const GLfloat* params);
    void (*TexGeni)(GLenum coord, GLenum pname, GLint param);
    void (*TexGeniv)(GLenum coord, GLenum pname, const GLint* params);
    void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride, const GLvoid* ptr);
    void (*EnableClientState)(GLenum cap);
    void (*DisableClientState)(GLenum cap);
    void (*Enable)(GLenum cap);
    void (*Disable)(GLenum cap);
};
/// The dispatch of the current context's mode (off in a new context).
const TTexCoordDispatch& TexCoordDispatch();
/// Selects mode off (texture coordinates are dropped); nothing when it is current.
void MapTexCoordsOff();
/// Selects mode main (texture coordinates reach OpenGL); nothing when it is current.
void MapTexCoordsMain();
/// Whether mode main is current.
bool TexCoordsMapped();
/// glTexCoord2f through the dispatch.
inline void EmitTexCoord2f(GLfloat s, GLfloat t) {
    TexCoordDispatch().TexCoord2f(s, t);
}
/// glTexCoord2fv through the dispatch.
inline void EmitTexCoord2fv(const GLfloat* v) {
    TexCoordDispatch().TexCoord2fv(v);
}

} // namespace vorlgl
