#pragma once
// The lighting colours, shininess and polygon mode of one side of a material.

#include "base/notification.h"
#include "texture/color.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorlgl {

/// Specular exponent, 0 to 128 (OpenGL ignores larger values).
using TShininess = uint8_t;

/// How one side of polygons is rasterised.
enum class TPolygonMode { pmFill, pmLines, pmPoints };

/// One side of a material: ambient, diffuse, emission and specular colours (owned, with this object
/// as their owner), shininess and polygon mode. Changes reach the owning material through SignalChange.
class TGLFaceProperties : public TGLUpdateAbleObject {
public:
    /// AOwner is the material (may be null); colours start at ColorGray20 ambient, ColorGray80 diffuse,
    /// black emission and specular.
    explicit TGLFaceProperties(TPersistent* AOwner);
    ~TGLFaceProperties() override;
    VORLGL_CLASS_NAME(TGLFaceProperties)

    /// From another TGLFaceProperties: copies the colours, shininess and polygon mode, then signals
    /// once; any other source, or none, is ignored.
    void Assign(TPersistent* ASource) override;

    TGLColor* Ambient() const { return FAmbient.get(); }
    TGLColor* Diffuse() const { return FDiffuse.get(); }
    TGLColor* Emission() const { return FEmission.get(); }
    TGLColor* Specular() const { return FSpecular.get(); }
    /// Each colour setter copies the four components of AValue into the owned colour (which does not
    /// signal itself), then this object signals.
    void SetAmbient(const TGLColor& AValue) { SetColor(*FAmbient, AValue); }
    void SetDiffuse(const TGLColor& AValue) { SetColor(*FDiffuse, AValue); }
    void SetEmission(const TGLColor& AValue) { SetColor(*FEmission, AValue); }
    void SetSpecular(const TGLColor& AValue) { SetColor(*FSpecular, AValue); }

    TShininess Shininess() const { return FShininess; }
    void SetShininess(TShininess AValue);
    TPolygonMode PolygonMode() const { return FPolygonMode; }
    void SetPolygonMode(TPolygonMode AValue);

    /// Sends this side to OpenGL for AFace (GL_FRONT or GL_BACK): through the material cache when
    /// ALit, else as glColor4fv of the diffuse colour; then the polygon mode through its cache.
    void ApplyFace(uint32_t AFace, bool ALit) const;

    VORLGL_PROPERTIES

private:
    void SetColor(TGLColor& AOwned, const TGLColor& AValue);

    std::unique_ptr<TGLColor> FAmbient;
    std::unique_ptr<TGLColor> FDiffuse;
    std::unique_ptr<TGLColor> FEmission;
    std::unique_ptr<TGLColor> FSpecular;
    TShininess FShininess = 0;
    TPolygonMode FPolygonMode = TPolygonMode::pmFill;
};

} // namespace vorlgl
