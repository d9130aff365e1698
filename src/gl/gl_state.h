#pragma once
// The set of OpenGL capabilities the engine has switched on, and the front-face winding helpers.

#include "gl/gl_api.h"

#include <cstdint>

namespace vorlgl {

/// Indexes of the capabilities a GLFeatureSet tracks (bit n of the set stands for index n).
enum TGLFeatureIndex : int {
    gfAlphaTest = 0,
    gfAutoNormal = 1,
    gfBlend = 2,
    gfColorMaterial = 3,
    gfCullFace = 4,
    gfDepthTest = 5,
    gfDither = 6,
    gfFog = 7,
    gfLighting = 8,
    gfLineSmooth = 9,
    gfLineStipple = 10,
    gfLogicOp = 11,
    gfNormalize = 12,
    gfPointSmooth = 13,
    gfPolygonSmooth = 14,
    gfPolygonStipple = 15,
    gfScissorTest = 16,
    gfStencilTest = 17,
    gfTexture1D = 18,
    gfTexture2D = 19,
    gfTextureCubeMap = 20,
};

/// Number of capability indexes (0 to 20).
constexpr int cGLFeatureCount = 21;

/// The OpenGL capability that index AIndex (0 to 20) stands for; EAssertionFailed for any other index.
GLenum GLFeatureCapability(int AIndex);

/// Capabilities the engine has enabled, one bit per index; it is trusted, OpenGL is never asked.
struct GLFeatureSet {
    uint32_t Bits = 0;

    /// True when AIndex is a member; an index outside 0 to 31 never is.
    bool Contains(int AIndex) const { return AIndex >= 0 && AIndex <= 31 && ((Bits >> AIndex) & 1u) != 0; }
    bool operator==(const GLFeatureSet& AOther) const { return Bits == AOther.Bits; }
    bool operator!=(const GLFeatureSet& AOther) const { return Bits != AOther.Bits; }
};

/// glEnable(capability of AIndex) unless the set holds it already; then adds it. Raises EAssertionFailed
/// for an index without a capability.
void EnableFeature(GLFeatureSet& ASet, int AIndex);
/// glDisable(capability of AIndex) and removes it when the set holds it; otherwise sends nothing.
void DisableFeature(GLFeatureSet& ASet, int AIndex);

// The front-face helpers act on the flag of the current context's state cache (gl_state_cache.h).

/// Flips which winding is front-facing: glFrontFace(GL_CCW) when the flag becomes true, GL_CW otherwise.
void InvertFrontFace();
/// glFrontFace(GL_CCW) and sets the flag true.
void ResetFrontFace();
/// The current context's front-face flag: true when its front faces are the counter-clockwise ones.
bool IsFrontFaceCCW();

} // namespace vorlgl
