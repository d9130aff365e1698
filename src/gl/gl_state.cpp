// The capability set, and the front-face helpers on the current context's cache.
#include "gl/gl_state.h"

#include "base/exceptions.h"
#include "gl/gl_state_cache.h"

namespace vorlgl {

namespace {

constexpr GLenum cCapabilities[cGLFeatureCount] = {
    GL_ALPHA_TEST,       GL_AUTO_NORMAL,  GL_BLEND,        GL_COLOR_MATERIAL, GL_CULL_FACE,
    GL_DEPTH_TEST,       GL_DITHER,       GL_FOG,          GL_LIGHTING,       GL_LINE_SMOOTH,
    GL_LINE_STIPPLE,     GL_LOGIC_OP,     GL_NORMALIZE,    GL_POINT_SMOOTH,   GL_POLYGON_SMOOTH,
    GL_POLYGON_STIPPLE,  GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_1D,     GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP,
};

} // namespace

GLenum GLFeatureCapability(int AIndex) {
    // An index past the table names no capability at all: a caller's error, not something to send.
    VORLGL_ASSERT(AIndex >= 0 && AIndex < cGLFeatureCount);
    return cCapabilities[AIndex];
}

void EnableFeature(GLFeatureSet& ASet, int AIndex) {
    if (ASet.Contains(AIndex))
        return;
    glEnable(GLFeatureCapability(AIndex));
    ASet.Bits |= uint32_t(1) << AIndex;
}

void DisableFeature(GLFeatureSet& ASet, int AIndex) {
    if (!ASet.Contains(AIndex))
        return;
    glDisable(GLFeatureCapability(AIndex));
    ASet.Bits &= ~(uint32_t(1) << AIndex);
}

void InvertFrontFace() {
    CurrentGLStateCache().InvertFrontFace();
}

void ResetFrontFace() {
    CurrentGLStateCache().ResetFrontFace();
}

bool IsFrontFaceCCW() {
    return CurrentGLStateCache().FrontFaceCCW();
}

} // namespace vorlgl
