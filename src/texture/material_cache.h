#pragma once
// The material colours and polygon modes last sent to OpenGL for each face, kept in the current
// context's state cache, so that consecutive nodes with equal materials cause no OpenGL material calls.
//
// The cache is valid only while every material change goes through it; scene rendering therefore
// starts with ResetFaceMaterials and ResetPolygonModes. Face values are GL_FRONT, GL_BACK and (for the
// resets and polygon modes) GL_FRONT_AND_BACK.

#include "base/vector_geometry.h"

#include <cstdint>

namespace vorlgl {

/// Sends, in the order shininess, emission, ambient, diffuse, specular, only the values that differ
/// from the cached ones for AFace (GL_FRONT uses the front record, any other face the back record).
/// Emission, ambient and specular compare red, green, blue bit for bit; diffuse compares all four.
void SetFaceMaterial(uint32_t AFace, const TFloat4& AEmission, const TFloat4& AAmbient,
                     const TFloat4& ADiffuse, const TFloat4& ASpecular, int32_t AShininess);
/// Changes only the cached diffuse alpha of AFace and, when it differs, resends that diffuse colour.
void SetFaceDiffuseAlpha(uint32_t AFace, float AAlpha);
/// Sends OpenGL's initial material to both faces and fills the cached colours with a value no real
/// colour has (every float 0x7F7F7F7F), so the next SetFaceMaterial sends every colour.
void ResetFaceMaterials();
/// Sends glPolygonMode(AFace, AMode) unless the cache shows that mode is already set; faces other than
/// GL_FRONT, GL_BACK and GL_FRONT_AND_BACK are ignored.
void SetFacePolygonMode(uint32_t AFace, uint32_t AMode);
/// Forgets the cached polygon modes, so the next request always reaches OpenGL.
void ResetPolygonModes();

} // namespace vorlgl
