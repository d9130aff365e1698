// The per-context state cache and the way to the current one.
#include "gl/gl_state_cache.h"

#include "base/exceptions.h"
#include "gl/context.h"

#include <cstring>

namespace vorlgl {

namespace {

void ForgetColors(TGLFaceMaterial& ARecord) {
    // 0x7F7F7F7F is about 3.39e38 in every float: no colour anyone sets.
    std::memset(&ARecord.Emission, 0x7F, sizeof ARecord.Emission);
    std::memset(&ARecord.Ambient, 0x7F, sizeof ARecord.Ambient);
    std::memset(&ARecord.Diffuse, 0x7F, sizeof ARecord.Diffuse);
    std::memset(&ARecord.Specular, 0x7F, sizeof ARecord.Specular);
    // Zero is a real value here, not a marker: it is OpenGL's initial shininess and also what
    // ResetFaceMaterials has just sent, so a later request for 0 needs no call.
    ARecord.Shininess = 0;
}

} // namespace

TGLStateCache::TGLStateCache() {
    // A new cache knows nothing of the materials, so even a first SetFaceMaterial before any reset
    // sends every colour.
    ForgetColors(FFrontMaterial);
    ForgetColors(FBackMaterial);
    // The entries are 64 bits wide, so -1 equals no GLuint name and even a first bind of texture 0
    // is sent.
    FBoundTextures.fill(-1);
}

// The capability set and the texture coordinate mode are left as they are.
void TGLStateCache::Reset() {
    ResetPolygonModes();
    ResetFaceMaterials();
    ResetTextureBindings();
    ResetFrontFace();
}

void TGLStateCache::InvertFrontFace() {
    FFrontFaceCCW = !FFrontFaceCCW;
    glFrontFace(FFrontFaceCCW ? GL_CCW : GL_CW);
}

void TGLStateCache::ResetFrontFace() {
    glFrontFace(GL_CCW);
    FFrontFaceCCW = true;
}

void TGLStateCache::SetFaceMaterial(GLenum AFace, const TFloat4& AEmission, const TFloat4& AAmbient,
                                    const TFloat4& ADiffuse, const TFloat4& ASpecular, int32_t AShininess) {
    TGLFaceMaterial& record = RecordOf(AFace);
    if (record.Shininess != AShininess) {
        glMateriali(AFace, GL_SHININESS, AShininess);
        record.Shininess = AShininess;
    }
    // Emission, ambient and specular go through Float3Equal because OpenGL takes a lit vertex's
    // alpha from the diffuse material alone; only diffuse needs Float4Equal.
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

// Resends the cached red, green and blue with the new alpha, so SetFaceMaterial must have stored
// this face's diffuse colour since the colours were last forgotten.
void TGLStateCache::SetFaceDiffuseAlpha(GLenum AFace, float AAlpha) {
    TGLFaceMaterial& record = RecordOf(AFace);
    if (record.Diffuse.W != AAlpha) {
        record.Diffuse.W = AAlpha;
        glMaterialfv(AFace, GL_DIFFUSE, record.Diffuse.Data());
    }
}

void TGLStateCache::ResetFaceMaterials() {
    // OpenGL's own initial material values.
    const TFloat4 ambient{0.2f, 0.2f, 0.2f, 1}, diffuse{0.8f, 0.8f, 0.8f, 1}, black{0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black.Data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black.Data());
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    // The colours just sent are forgotten rather than recorded, so the next SetFaceMaterial sends
    // all four again even where they equal these.
    ForgetColors(FFrontMaterial);
    ForgetColors(FBackMaterial);
}

void TGLStateCache::SetFacePolygonMode(GLenum AFace, GLenum AMode) {
    switch (AFace) {
    case GL_FRONT:
        if (AMode != FFrontPolygonMode) {
            glPolygonMode(GL_FRONT, AMode);
            FFrontPolygonMode = AMode;
        }
        break;
    case GL_BACK:
        if (AMode != FBackPolygonMode) {
            glPolygonMode(GL_BACK, AMode);
            FBackPolygonMode = AMode;
        }
        break;
    case GL_FRONT_AND_BACK:
        // One differing face is enough to send: with front GL_LINE and back GL_FILL, a request for
        // GL_FILL makes one call and both records become GL_FILL.
        if (AMode != FFrontPolygonMode || AMode != FBackPolygonMode) {
            glPolygonMode(GL_FRONT_AND_BACK, AMode);
            FFrontPolygonMode = AMode;
            FBackPolygonMode = AMode;
        }
        break;
    default:
        break;
    }
}

void TGLStateCache::ResetPolygonModes() {
    // Zero is none of GL_POINT, GL_LINE and GL_FILL, so it differs from any valid request.
    FFrontPolygonMode = 0;
    FBackPolygonMode = 0;
}

// glBindTexture acts on the active texture unit and nothing here selects one, so the caller must
// have made AUnit active first; AUnit only picks the cache entry.
void TGLStateCache::BindTexture(int AUnit, GLenum ATarget, GLuint AName) {
    VORLGL_ASSERT(AUnit >= 0 && AUnit < TextureUnits);
    int64_t& cached = FBoundTextures[static_cast<size_t>(AUnit)];
    if (cached == static_cast<int64_t>(AName))
        return;
    glBindTexture(ATarget, AName);
    cached = AName;
}

void TGLStateCache::ResetTextureBindings() {
    FBoundTextures.fill(-1);
}

TGLStateCache& CurrentGLStateCache() {
    if (TGLContext* context = CurrentContext())
        return context->StateCache();
    // Built the first time this thread gets here without a context and kept until the thread ends,
    // so what it remembers carries over between uses.
    thread_local TGLStateCache noContext;
    return noContext;
}

} // namespace vorlgl
