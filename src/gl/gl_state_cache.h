#pragma once
// What the engine knows of one rendering context's OpenGL state, so that it sends only the changes:
// the capability set of its set-up, the front-face winding, the material and polygon mode of each face,
// the texture bound on each unit and whether texture coordinates reach OpenGL. OpenGL state belongs to
// a context, so each context owns one cache; the public helpers act on the current context's.

#include "base/vector_geometry.h"
#include "gl/gl_state.h"

#include <array>
#include <cstdint>

namespace vorlgl {

/// Whether primitives' texture coordinates reach OpenGL (main) or are dropped (off); the texture
/// layer maps the mode to its dispatch of entry points.
enum class TTexCoordMode : uint8_t { tcmOff, tcmMain };

/// Material colours and shininess last sent for one face.
struct TGLFaceMaterial {
    TFloat4 Emission, Ambient, Diffuse, Specular;
    int32_t Shininess;
};

/// The state cache of one rendering context. It is trusted, OpenGL is never asked, so it holds only
/// while every change of the state it tracks goes through it.
class TGLStateCache {
public:
    /// Texture units the binding table covers.
    static constexpr int TextureUnits = 8;

    /// The state of a new context as far as the cache knows it: no capability, counter-clockwise
    /// front faces, forgotten materials and polygon modes, no texture bound, texture coordinates off.
    TGLStateCache();

    /// Puts the caches into a known state, as a scene render starts and after a node that disturbs
    /// OpenGL state: forgets the polygon modes, resets the face materials, forgets the texture
    /// bindings and resets the front face, in this order.
    void Reset();

    /// The capabilities the owner's frame set-up switched on (frames work on copies of it).
    GLFeatureSet& Features() { return FFeatures; }
    const GLFeatureSet& Features() const { return FFeatures; }

    /// Flips which winding is front-facing and sends it.
    void InvertFrontFace();
    /// glFrontFace(GL_CCW) and the flag true.
    void ResetFrontFace();
    /// True when front faces are the counter-clockwise ones.
    bool FrontFaceCCW() const { return FFrontFaceCCW; }

    /// Sends, in the order shininess, emission, ambient, diffuse, specular, only the values that
    /// differ from the cached ones for AFace (GL_FRONT uses the front record, any other face the back).
    void SetFaceMaterial(GLenum AFace, const TFloat4& AEmission, const TFloat4& AAmbient,
                         const TFloat4& ADiffuse, const TFloat4& ASpecular, int32_t AShininess);
    /// Changes only the cached diffuse alpha of AFace and, when it differs, resends that diffuse colour.
    void SetFaceDiffuseAlpha(GLenum AFace, float AAlpha);
    /// Sends OpenGL's initial material to both faces and forgets the cached colours.
    void ResetFaceMaterials();
    /// glPolygonMode unless the cache shows the mode set; faces other than GL_FRONT, GL_BACK and
    /// GL_FRONT_AND_BACK are ignored.
    void SetFacePolygonMode(GLenum AFace, GLenum AMode);
    /// Forgets the cached polygon modes, so the next request always reaches OpenGL.
    void ResetPolygonModes();

    /// Binds AName to ATarget on unit AUnit (0 to 7) unless that name is cached there (the target is
    /// not compared).
    void BindTexture(int AUnit, GLenum ATarget, GLuint AName);
    /// Forgets the cached name of every unit.
    void ResetTextureBindings();

    TTexCoordMode TexCoordMode() const { return FTexCoordMode; }
    void SetTexCoordMode(TTexCoordMode AMode) { FTexCoordMode = AMode; }

private:
    TGLFaceMaterial& RecordOf(GLenum AFace) { return AFace == GL_FRONT ? FFrontMaterial : FBackMaterial; }

    GLFeatureSet FFeatures;
    bool FFrontFaceCCW = true;
    TGLFaceMaterial FFrontMaterial;
    TGLFaceMaterial FBackMaterial;
    GLenum FFrontPolygonMode = 0;
    GLenum FBackPolygonMode = 0;
    std::array<int64_t, TextureUnits> FBoundTextures;
    TTexCoordMode FTexCoordMode = TTexCoordMode::tcmOff;
};

/// The cache of the context current on this thread. With no context current it is a stand-in cache of
/// the thread's: the recording-table tests drive materials, textures and primitives with no context
/// at all, and they must meet the same caching as a frame does.
TGLStateCache& CurrentGLStateCache();

} // namespace vorlgl
