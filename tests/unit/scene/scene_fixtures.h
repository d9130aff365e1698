#pragma once
// What the camera and light tests share: a plain node for the tree (a camera's target, a light's
// parent or child), an exact comparison of four floats, and the check that a node which is not
// drawn itself still draws its children.

#include "base/vector_geometry.h"
#include "gl/gl_api.h"
#include "scene/scene_object.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

/// Expects AActual to equal AExpected component for component.
inline void ExpectFloat4(const TFloat4& AActual, const TFloat4& AExpected) {
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(AActual[i], AExpected[i]) << "component " << i;
}

/// Expects ANode, given a TTestNode child, to draw that child (glLoadName(7)) and nothing of its own
/// when its children are drawn, nothing at all when they are not, and no ray to hit it.
inline void ExpectDrawsItsChildrenButNeverItself(TGLBaseSceneObject& ANode, TRenderContextInfo& rci) {
    TGLRecorder gl;
    ANode.RenderContent(rci, true, true);
    EXPECT_EQ(gl.Log({"glLoadName", "glCallList", "glNewList", "glGenLists"}),
              (std::vector<std::string>{Call("glLoadName", 7)}));
    gl.ClearLog();
    ANode.RenderContent(rci, true, false);
    EXPECT_TRUE(gl.Log().empty()) << gl.Text();
    EXPECT_FALSE(ANode.RayIntersect({0, 0, 100, 1}, {0, 0, -1, 0}, nullptr, nullptr));
}

} // namespace vorlgl::test
