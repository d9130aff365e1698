#pragma once
// A plain scene node for the scene tests that need one in the tree (a camera's target, a light's
// parent or child).

#include "gl/gl_api.h"
#include "scene/scene_object.h"

namespace vorlgl::test {

/// A plain node drawn immediately as glLoadName(7); publishes its placement like the scene's nodes.
class TTestNode : public TGLBaseSceneObject {
public:
    explicit TTestNode(TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
        IncludeRenderStyle(TGLObjectStyle::DrawImmediate);
    }
    VORLGL_CLASS_NAME(TTestNode)

    void DrawGeometry(TRenderContextInfo& rci) override {
        (void)rci;
        glLoadName(7);
    }
    const TPropertyTable& Properties() const override {
        static const TPropertyTable table({&NodeProperties(), &TGLBaseSceneObject::StaticProperties()}, {});
        return table;
    }
};

} // namespace vorlgl::test
