#include "texture/material_cache.h"

#include "gl/gl_api.h"

#include <cstring>

namespace vorlgl {

namespace {

struct TFaceMaterial {
    TFloat4 Emission, Ambient, Diffuse, Specular;
    int32_t Shininess;
};

void ForgetColors(TFaceMaterial& ARecord) {
    // 0x7F7F7F7F is about 3.39e38 in every float: no colour anyone sets.
    std::memset(&ARecord.Emission, 0x7F, sizeof ARecord.Emission);
    std::memset(&ARecord.Ambient, 0x7F, sizeof ARecord.Ambient);
    std::memset(&ARecord.Diffuse, 0x7F, sizeof ARecord.Diffuse);
    std::memset(&ARecord.Specular, 0x7F, sizeof ARecord.Specular);
    ARecord.Shininess = 0;
}

TFaceMaterial ForgottenMaterial() {
    TFaceMaterial record;
    ForgetColors(record);
    return record;
}

// One cache for the whole process: the system renders into a single context. It starts out knowing
// nothing, so even a first SetFaceMaterial before any reset sends every colour.
TFaceMaterial GFrontMaterial = ForgottenMaterial();
TFaceMaterial GBackMaterial = ForgottenMaterial();
uint32_t GFrontPolygonMode = 0;
uint32_t GBackPolygonMode = 0;

TFaceMaterial& RecordOf(uint32_t AFace) {
    return AFace == GL_FRONT ? GFrontMaterial : GBackMaterial;
}

} // namespace

void SetFaceMaterial(uint32_t AFace, const TFloat4& AEmission, const TFloat4& AAmbient,
                     const TFloat4& ADiffuse, const TFloat4& ASpecular, int32_t AShininess) {
    TFaceMaterial& record = RecordOf(AFace);
    if (record.Shininess != AShininess) {
        glMateriali(AFace, GL_SHININESS, AShininess);
        record.Shininess = AShininess;
    }
    if (!Float3Equal(record.Emission, AEmission)) {
        glMaterialfv(AFace, GL_EMISSION, AEmission.Data());
        record.Emission = AEmission;
    }
    if (!Float3Equal(record.Ambient, AAmbient)) {
        glMaterialfv(AFace, GL_AMBIENT, AAmbient.Data());
        record.Ambient = AAmbient;
    }
    if (!Float4Equal(record.Diffuse, ADiffuse)) {
        glMaterialfv(AFace, GL_DIFFUSE, ADiffuse.Data());
        record.Diffuse = ADiffuse;
    }
    if (!Float3Equal(record.Specular, ASpecular)) {
        glMaterialfv(AFace, GL_SPECULAR, ASpecular.Data());
        record.Specular = ASpecular;
    }
}

void SetFaceDiffuseAlpha(uint32_t AFace, float AAlpha) {
    TFaceMaterial& record = RecordOf(AFace);
    if (record.Diffuse.W != AAlpha) {
        record.Diffuse.W = AAlpha;
        glMaterialfv(AFace, GL_DIFFUSE, record.Diffuse.Data());
    }
}

void ResetFaceMaterials() {
    // OpenGL's own initial material values.
    const TFloat4 ambient{0.2f, 0.2f, 0.2f, 1}, diffuse{0.8f, 0.8f, 0.8f, 1}, black{0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black.Data());
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    ForgetColors(GFrontMaterial);
    ForgetColors(GBackMaterial);
}

void SetFacePolygonMode(uint32_t AFace, uint32_t AMode) {
    switch (AFace) {
    case GL_FRONT:
        if (AMode != GFrontPolygonMode) {
            glPolygonMode(GL_FRONT, AMode);
            GFrontPolygonMode = AMode;
        }
        break;
    case GL_BACK:
        if (AMode != GBackPolygonMode) {
            glPolygonMode(GL_BACK, AMode);
            GBackPolygonMode = AMode;
        }
        break;
    case GL_FRONT_AND_BACK:
        if (AMode != GFrontPolygonMode || AMode != GBackPolygonMode) {
            glPolygonMode(GL_FRONT_AND_BACK, AMode);
            GFrontPolygonMode = AMode;
            GBackPolygonMode = AMode;
        }
        break;
    default:
        break;
    }
}

void ResetPolygonModes() {
    GFrontPolygonMode = 0;
    GBackPolygonMode = 0;
}

} // namespace vorlgl
