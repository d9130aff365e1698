#pragma once
// The light source node: one OpenGL light with its colours, attenuation, spot values and style. The
// scene numbers it when it enters the tree and sends it to OpenGL once per frame (TGLScene::SendLights).

#include "base/coordinates.h"
#include "scene/scene_object.h"
#include "texture/color.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorlgl {

/// How a light's position and spot values are sent: a spot, a point shining all round, or a
/// directional light shining along its spot direction.
enum class TLightStyle : uint8_t { lsSpot, lsOmni, lsParallel };

/// Scene node that lights the scene through the OpenGL light the scene assigned to it; draws nothing.
class TGLLightSource : public TGLBaseSceneObject {
public:
    /// A white spot light without spot cone (cut-off 180), spot axis -Z, constant attenuation 1.
    explicit TGLLightSource(TComponent* AOwner);
    /// Frees the light's colours and spot direction; the node part then leaves the tree.
    ~TGLLightSource() override;
    VORLGL_CLASS_NAME(TGLLightSource)

    /// GL_LIGHT0 + the light's entry in the scene's light slots; 0 until registered.
    uint32_t GLLightNumber() const { return FGLLightNumber; }
    /// Set by the scene when it registers the light.
    void SetGLLightNumber(uint32_t AValue) { FGLLightNumber = AValue; }

    /// Spot axis (lsSpot) or light direction (lsParallel), in the parent's frame; a vector, owned.
    TGLCoordinates* SpotDirection() const { return FSpotDirection.get(); }
    /// Copies AValue's four floats, forces w to 0, then signals.
    void SetSpotDirection(const TGLCoordinates* AValue);
    float SpotExponent() const { return FSpotExponent; }
    void SetSpotExponent(float AValue);
    /// Half-angle of the spot cone in degrees; 180 means no spot.
    float SpotCutOff() const { return FSpotCutOff; }
    void SetSpotCutOff(float AValue);
    float ConstAttenuation() const { return FConstAttenuation; }
    void SetConstAttenuation(float AValue);
    float LinearAttenuation() const { return FLinearAttenuation; }
    void SetLinearAttenuation(float AValue);
    float QuadraticAttenuation() const { return FQuadraticAttenuation; }
    void SetQuadraticAttenuation(float AValue);
    /// A light that does not shine is switched off in OpenGL.
    bool Shining() const { return FShining; }
    void SetShining(bool AValue);
    TLightStyle LightStyle() const { return FLightStyle; }
    void SetLightStyle(TLightStyle AValue);

    /// GL_AMBIENT, (0, 0, 0, 1) at first; owned.
    TGLColor* Ambient() const { return FAmbient.get(); }
    /// GL_DIFFUSE, (1, 1, 1, 1) at first; owned.
    TGLColor* Diffuse() const { return FDiffuse.get(); }
    /// GL_SPECULAR, (0, 0, 0, 1) at first; owned.
    TGLColor* Specular() const { return FSpecular.get(); }
    /// The light's own colour takes AValue's four components, then the light signals.
    void SetAmbient(const TGLColor* AValue);
    void SetDiffuse(const TGLColor* AValue);
    void SetSpecular(const TGLColor* AValue);

    /// A light has no display list: 0.
    uint32_t CompiledList(TRenderContextInfo& rci) override;
    /// Draws the children only (when ADrawChildren), never the light itself.
    void RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren) override;
    /// A light is never hit.
    bool RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                      TFloat4* AIntersectNormal) override;

    VORLGL_PROPERTIES

protected:
    /// Takes the first free light slot of AScene.
    void RegisterWithScene(TGLScene& AScene) override;

private:
    void SetColor(TGLColor& AColor, const TGLColor* AValue);

    uint32_t FGLLightNumber = 0;
    std::unique_ptr<TGLCoordinates> FSpotDirection;
    float FSpotExponent = 0.0f;
    float FSpotCutOff = 180.0f;
    float FConstAttenuation = 1.0f;
    float FLinearAttenuation = 0.0f;
    float FQuadraticAttenuation = 0.0f;
    bool FShining = true;
    std::unique_ptr<TGLColor> FAmbient;
    std::unique_ptr<TGLColor> FDiffuse;
    std::unique_ptr<TGLColor> FSpecular;
    TLightStyle FLightStyle = TLightStyle::lsSpot;
};

} // namespace vorlgl
