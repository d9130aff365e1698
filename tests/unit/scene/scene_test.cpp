/*
 * Checks the scene itself: its two roots and default settings, how a change in a node reaches the
 * attached buffers, how buffers share a rendering context, and the order of a tick. A node's
 * change goes to the scene, which passes it to the attached buffers unless a batch is open or the
 * scene is loading. The fake buffers record what they are told. They are declared after the scene
 * and so destroyed before it, which is why these tests detach them before they end.
 */
#include "base/exceptions.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "support/fake_context.h"
#include "support/fake_property_reader.h"
#include "support/fake_scene_buffer.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlgl {
namespace {

using test::TFakePropertyReader;
using test::TFakeSceneBuffer;

// The roots belong to the scene as components, not as children of a node, so their Parent is null
// while Owner and Scene are both the scene.
TEST(Scene, CreationBuildsTwoImmediateRootsOwnedByTheScene) {
    TGLScene scene(nullptr);
    for (TGLSceneRootObject* root : {scene.ObjectRoot(), scene.CameraRoot()}) {
        EXPECT_EQ(root->Owner(), &scene);
        EXPECT_EQ(root->Scene(), &scene);
        EXPECT_EQ(root->Parent(), nullptr);
        EXPECT_TRUE(root->RenderStyle().Contains(TGLObjectStyle::DrawImmediate));
    }
    EXPECT_EQ(scene.ObjectRoot()->Name(), "ObjectRoot");
    EXPECT_EQ(scene.CameraRoot()->Name(), "CameraRoot");
    for (TGLLightSource* slot : scene.LightSlots())
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(scene.ObjectsSorting(), TGLObjectsSorting::osRenderBlendedLast);
    EXPECT_EQ(scene.VisibilityCulling(), TGLVisibilityCulling::vcNone);
}

TEST(Scene, InheritedSettingsStandForTheSceneDefaults) {
    TGLScene scene(nullptr);
    TFakeSceneBuffer buffer;
    scene.AttachBuffer(&buffer);
    scene.SetObjectsSorting(TGLObjectsSorting::osNone);
    // A scene has nothing to inherit from, so an inherited setting turns into the default. The
    // default differs from the osNone set just before, so this call counts as a change.
    scene.SetObjectsSorting(TGLObjectsSorting::osInherited);
    EXPECT_EQ(scene.ObjectsSorting(), TGLObjectsSorting::osRenderBlendedLast);
    scene.SetVisibilityCulling(TGLVisibilityCulling::vcObjectBased);
    scene.SetVisibilityCulling(TGLVisibilityCulling::vcInherited);
    EXPECT_EQ(scene.VisibilityCulling(), TGLVisibilityCulling::vcNone);
    EXPECT_EQ(buffer.Changes, 4);
    // The earlier vcInherited was taken as vcNone, so this request matches the current value and
    // the count stays at 4.
    scene.SetVisibilityCulling(TGLVisibilityCulling::vcNone);
    EXPECT_EQ(buffer.Changes, 4) << "unchanged values signal nothing";
    scene.DetachBuffer(&buffer);
}

TEST(Scene, ChangesReachEveryAttachedBufferInOrderUnlessHeldBack) {
    TGLScene scene(nullptr);
    auto* node = new TGLBaseSceneObject(nullptr);
    scene.ObjectRoot()->AppendChild(node);
    node->RebuildNodeMatrix();
    node->Position()->SetPoint3(1, 0, 0); // no buffer attached: nothing to tell

    TFakeSceneBuffer first, second;
    scene.AttachBuffer(&first);
    scene.AttachBuffer(&second);
    // Attaching a buffer twice must not list it twice, or it would hear of each change twice.
    scene.AttachBuffer(&first);
    EXPECT_EQ(scene.AttachedBuffers(), (std::vector<TGLAbstractSceneBuffer*>{&first, &second}));
    // The move made while no buffer was attached left the matrix stale, so the node is rebuilt to
    // make the next move signal. The senders recorded below are the scene, not the node that
    // moved.
    node->RebuildNodeMatrix();
    node->Position()->SetPoint3(2, 0, 0);
    EXPECT_EQ(first.ChangeSenders, std::vector<TObject*>{&scene});
    EXPECT_EQ(second.ChangeSenders, std::vector<TObject*>{&scene});

    scene.BeginUpdate();
    node->RebuildNodeMatrix();
    node->Position()->SetPoint3(3, 0, 0);
    EXPECT_EQ(first.Changes, 1);
    scene.EndUpdate();
    EXPECT_EQ(first.Changes, 2) << "the last EndUpdate signals";
    // The extra call throws and leaves the scene outside a batch, so later changes are not held
    // back.
    EXPECT_THROW(scene.EndUpdate(), EAssertionFailed);
    EXPECT_FALSE(scene.IsUpdating());

    scene.BeginLoading();
    node->RebuildNodeMatrix();
    node->Position()->SetPoint3(4, 0, 0);
    EXPECT_EQ(first.Changes, 2) << "nothing reaches the buffers while the scene loads";
    scene.Loaded();
    scene.DetachBuffer(&first);
    scene.DetachBuffer(&second);
}

TEST(Scene, TheFirstBufferContextIsSharedWithLaterBuffers) {
    TGLRecorder gl;
    test::TFakeContext contextA, contextB;
    TGLScene scene(nullptr);
    TFakeSceneBuffer first, second, third;
    first.Context = &contextA;
    second.Context = &contextB;
    // The first context becomes the shared one and has nothing to share with yet; the second
    // buffer's context then joins its group.
    scene.AttachBuffer(&first);
    EXPECT_EQ(scene.SharedContext(), &contextA);
    EXPECT_TRUE(contextA.SharedWith.empty());
    scene.AttachBuffer(&second);
    EXPECT_EQ(contextA.SharedWith, std::vector<TGLContext*>{&contextB});
    EXPECT_EQ(contextB.SharingGroup(), (std::vector<TGLContext*>{&contextA, &contextB}));
    scene.AttachBuffer(&third); // no context yet: nothing to share with
    EXPECT_EQ(contextA.SharedWith.size(), 1u);

    // Drawing gives the scene a rendering buffer to remember, so the null check after the detach
    // has something to show.
    scene.DrawScene(&first, 10, 10, 0);
    scene.DetachBuffer(&first);
    // The shared context passes to the context of a buffer that is still attached. Once the last
    // buffer is gone there is none.
    EXPECT_EQ(scene.SharedContext(), &contextB);
    EXPECT_EQ(scene.RenderingBuffer(), nullptr) << "a detached buffer is forgotten";
    scene.DetachBuffer(&first); // not attached: nothing happens
    scene.DetachBuffer(&second);
    scene.DetachBuffer(&third);
    EXPECT_EQ(scene.SharedContext(), nullptr);
    EXPECT_TRUE(scene.AttachedBuffers().empty());
}

TEST(Scene, TickReachesTheCameraRootAfterTheWholeObjectTree) {
    TGLScene scene(nullptr);
    std::vector<std::string> order;
    auto track = [&order](TGLBaseSceneObject* ANode, const char* AName) {
        ANode->SetName(AName);
        ANode->OnProgress = [&order](TObject* Sender, double deltaTime, double newTime) {
            order.push_back(static_cast<TGLBaseSceneObject*>(Sender)->Name() + " " +
                            std::to_string(deltaTime) + " " + std::to_string(newTime));
        };
    };
    auto* camera = new TGLCamera(nullptr);
    // The camera is added before the object node, so its last place in the result comes from the
    // order of the roots and not from the order of insertion.
    scene.CameraRoot()->AppendChild(camera);
    track(camera, "camera");
    auto* node = new TGLBaseSceneObject(nullptr);
    scene.ObjectRoot()->AppendChild(node);
    track(node, "node");
    track(scene.ObjectRoot(), "objects");
    scene.Tick(0.5, 2.0);
    EXPECT_EQ(order, (std::vector<std::string>{"node 0.500000 2.000000", "objects 0.500000 2.000000",
                                               "camera 0.500000 2.000000"}));
}

TEST(Scene, StoredPropertiesOfTheScene) {
    TGLScene scene(nullptr);
    TFakePropertyReader reader;
    reader.Ident = "osRenderFarthestFirst";
    EXPECT_TRUE(scene.ReadProperty("ObjectsSorting", reader));
    reader.Ident = "vcHierarchical";
    EXPECT_TRUE(scene.ReadProperty("VisibilityCulling", reader));
    // Visible is a property of nodes, not of the scene, so the read returns false and does not
    // throw.
    EXPECT_FALSE(scene.ReadProperty("Visible", reader));
    EXPECT_EQ(scene.ObjectsSorting(), TGLObjectsSorting::osRenderFarthestFirst);
    EXPECT_EQ(scene.VisibilityCulling(), TGLVisibilityCulling::vcHierarchical);
}

} // namespace
} // namespace vorlgl
