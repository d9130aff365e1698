#pragma once
// The light source node: the scene gives each registered light one of the eight OpenGL lights.

#include "scene/scene_object.h"

#include <cstdint>

namespace vorlgl {

/// Scene node that lights the scene through the OpenGL light the scene assigned to it.
class TGLLightSource : public TGLBaseSceneObject {
public:
    explicit TGLLightSource(TComponent* AOwner) : TGLBaseSceneObject(AOwner) {}
    VORLGL_CLASS_NAME(TGLLightSource)

    /// GL_LIGHT0 + the light's entry in the scene's light slots; 0 until registered.
    uint32_t GLLightNumber() const { return FGLLightNumber; }
    /// Set by the scene when it registers the light.
    void SetGLLightNumber(uint32_t AValue) { FGLLightNumber = AValue; }

private:
    uint32_t FGLLightNumber = 0;
};

} // namespace vorlgl
