/*
 * Passes each call on unchanged to the state cache of the OpenGL context that is current at that
 * moment, so nothing is remembered here and the caller must have the right context current.
 */
#include "texture/material_cache.h"

#include "gl/gl_state_cache.h"

namespace vorlgl {

void SetFaceMaterial(uint32_t AFace, const TFloat4& AEmission, const TFloat4& AAmbient,
                     const TFloat4& ADiffuse, const TFloat4& ASpecular, int32_t AShininess) {
    CurrentGLStateCache().SetFaceMaterial(AFace, AEmission, AAmbient, ADiffuse, ASpecular, AShininess);
}

void SetFaceDiffuseAlpha(uint32_t AFace, float AAlpha) {
    CurrentGLStateCache().SetFaceDiffuseAlpha(AFace, AAlpha);
}

void ResetFaceMaterials() {
    CurrentGLStateCache().ResetFaceMaterials();
}

void SetFacePolygonMode(uint32_t AFace, uint32_t AMode) {
    CurrentGLStateCache().SetFacePolygonMode(AFace, AMode);
}

void ResetPolygonModes() {
    CurrentGLStateCache().ResetPolygonModes();
}

} // namespace vorlgl
