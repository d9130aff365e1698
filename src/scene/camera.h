#pragma once
// The camera node: the scene keeps cameras under its camera root and deletes them before the rest
// of a subtree; the scene buffer looks at the scene through one.

#include "scene/scene_object.h"

namespace vorlgl {

/// Scene node through which a scene buffer looks at its scene.
class TGLCamera : public TGLBaseSceneObject {
public:
    explicit TGLCamera(TComponent* AOwner) : TGLBaseSceneObject(AOwner) {}
    VORLGL_CLASS_NAME(TGLCamera)
};

} // namespace vorlgl
