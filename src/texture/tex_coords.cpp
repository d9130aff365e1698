/*
 * Chooses between two constant function tables by the mode stored in the current context's state
 * cache. Switching the mode changes that stored value and not the tables, so a reference obtained
 * from TexCoordDispatch before a switch goes on acting in the old mode; fetch it again after each
 * switch.
 */
#include "texture/tex_coords.h"

#include "gl/gl_state_cache.h"

namespace vorlgl {

namespace {

// Main forwards to the table entry in force at the time of the call (the table is filled when the
// libraries load, and tests swap it), off swallows the call.
const TTexCoordDispatch MainDispatch{
    [](GLfloat s, GLfloat t) { glTexCoord2f(s, t); },
    [](const GLfloat* v) { glTexCoord2fv(v); },
    [](GLfloat s, GLfloat t, GLfloat r) { glTexCoord3f(s, t, r); },
    [](const GLfloat* v) { glTexCoord3fv(v); },
    [](GLfloat s, GLfloat t, GLfloat r, GLfloat q) { glTexCoord4f(s, t, r, q); },
    [](const GLfloat* v) { glTexCoord4fv(v); },
    [](GLenum coord, GLenum pname, GLfloat param) { glTexGenf(coord, pname, param); },
    [](GLenum coord, GLenum pname, const GLfloat* params) { glTexGenfv(coord, pname, params); },
    [](GLenum coord, GLenum pname, GLint param) { glTexGeni(coord, pname, param); },
    [](GLenum coord, GLenum pname, const GLint* params) { glTexGeniv(coord, pname, params); },
    [](GLint size, GLenum type, GLsizei stride, const GLvoid* ptr) {
        glTexCoordPointer(size, type, stride, ptr);
    },
    [](GLenum cap) { glEnableClientState(cap); },
    [](GLenum cap) { glDisableClientState(cap); },
    [](GLenum cap) { glEnable(cap); },
    [](GLenum cap) { glDisable(cap); },
};

// Both tables are filled by position, so their entries must keep the order of the struct's
// members, and a new member needs an entry in each. The last two entries drop any capability
// passed to them, so send only texture-coordinate switches this way.
const TTexCoordDispatch OffDispatch{
    [](GLfloat, GLfloat) {},
    [](const GLfloat*) {},
    [](GLfloat, GLfloat, GLfloat) {},
    [](const GLfloat*) {},
    [](GLfloat, GLfloat, GLfloat, GLfloat) {},
    [](const GLfloat*) {},
    [](GLenum, GLenum, GLfloat) {},
    [](GLenum, GLenum, const GLfloat*) {},
    [](GLenum, GLenum, GLint) {},
    [](GLenum, GLenum, const GLint*) {},
    [](GLint, GLenum, GLsizei, const GLvoid*) {},
    [](GLenum) {},
    [](GLenum) {},
    [](GLenum) {},
    [](GLenum) {},
};

} // namespace

const TTexCoordDispatch& TexCoordDispatch() {
    // Any mode other than main selects the silent table.
    return CurrentGLStateCache().TexCoordMode() == TTexCoordMode::tcmMain ? MainDispatch : OffDispatch;
}

void MapTexCoordsOff() {
    CurrentGLStateCache().SetTexCoordMode(TTexCoordMode::tcmOff);
}

void MapTexCoordsMain() {
    CurrentGLStateCache().SetTexCoordMode(TTexCoordMode::tcmMain);
}

bool TexCoordsMapped() {
    return CurrentGLStateCache().TexCoordMode() == TTexCoordMode::tcmMain;
}

} // namespace vorlgl
