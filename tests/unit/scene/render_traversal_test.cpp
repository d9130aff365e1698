/*
 * Draws small node trees through a fake buffer and a recording GL layer, then compares what was
 * drawn and which GL calls were issued. Nodes append their name to a shared global list as their
 * geometry runs, so that list gives the drawing order, while the recorder gives state changes,
 * matrix pushes and display list use. Tests usually build a tree under the scene's object root,
 * draw a frame and check both records; a few call a node directly with a hand-made frame record.
 * Both records accumulate, so a test that draws repeatedly clears them between steps when it wants
 * to see one step alone.
 */
#include "base/exceptions.h"
#include "gl/gl_state.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "support/fake_context.h"
#include "support/fake_property_reader.h"
#include "support/fake_scene_buffer.h"
#include "support/gl_recorder.h"
#include "texture/material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using test::TFakeSceneBuffer;

// Names of the nodes whose geometry was drawn (or compiled), in order.
std::vector<std::string> GDrawn;

/// A node whose geometry is one recognisable call, glLoadName(Tag()).
class TDrawnNode : public TGLSceneObject {
public:
    explicit TDrawnNode(TComponent* AOwner) : TGLSceneObject(AOwner) {}
    TDrawnNode(TComponent* AOwner, const std::string& AName, TGLObjectStyles AStyles = {})
        : TGLSceneObject(AOwner) {
        SetName(AName);
        // Copies the requested styles one at a time, adding them to whatever the base constructor
        // set. A style missing from this list is silently ignored, so a test that needs another
        // one must extend the list.
        for (TGLObjectStyle style : {TGLObjectStyle::DrawImmediate, TGLObjectStyle::RestoreStateAfter,
                                     TGLObjectStyle::NoDepthTest, TGLObjectStyle::NeverCulled})
            if (AStyles.Contains(style))
                IncludeRenderStyle(style);
    }
    VORLGL_CLASS_NAME(TDrawnNode)

    void DrawGeometry(TRenderContextInfo& rci) override {
        // The copy is taken before the failure check, so it shows the record of the latest draw
        // attempt, with the changes made for this node already applied.
        LastRci = rci;
        if (FailNextDraw) {
            // Cleared before throwing, so exactly one draw fails and the next one succeeds without
            // the test touching the node.
            FailNextDraw = false;
            throw std::runtime_error("geometry failed");
        }
        // Reached only when the draw does not fail. For a node using a display list this runs at
        // compilation, so replaying the list adds no name.
        GDrawn.push_back(Name());
        glLoadName(static_cast<GLuint>(Tag));
    }

    int Tag = 0;
    bool FailNextDraw = false;
    TRenderContextInfo LastRci{};
};

// The default for nodes made by Add. Geometry runs again in each frame, which keeps GDrawn a
// faithful record of drawing; tests about display lists pass an empty set instead.
const TGLObjectStyles Immediate{TGLObjectStyle::DrawImmediate};

/// A scene drawn through a fake buffer whose camera sits at (0, 0, 80) looking down -Z.
class TraversalFixture : public ::testing::Test {
protected:
    TraversalFixture() {
        // The list is a global that outlives the fixture, so names from the previous test have to
        // be dropped here.
        GDrawn.clear();
        Scene.AttachBuffer(&Buffer);
    }
    ~TraversalFixture() override { Scene.DetachBuffer(&Buffer); }

    TDrawnNode* Add(TGLBaseSceneObject* AParent, const std::string& AName,
                    TGLObjectStyles AStyles = Immediate) {
        // The node is created without an owner component and then placed in the tree by
        // AppendChild. Callers keep the returned pointer only to configure and inspect the node;
        // they never delete it.
        auto* node = new TDrawnNode(nullptr, AName, AStyles);
        AParent->AppendChild(node);
        return node;
    }
    void DrawFrame() { Scene.DrawScene(&Buffer, 640, 480, 0); }
    /// A frame record as DrawScene would fill it, for drawing a node directly.
    TRenderContextInfo Rci() {
        // Value-initialised, so a field not set below is zero. Sorting is given a concrete mode
        // because drawing several children under osInherited fails.
        TRenderContextInfo rci{};
        rci.EyePosition = Buffer.Eye;
        rci.Sorting = TGLObjectsSorting::osRenderBlendedLast;
        rci.Culling = TGLVisibilityCulling::vcNone;
        rci.EnabledFeatures = Buffer.Features;
        return rci;
    }

    // Declaration order matters: members are destroyed in reverse, so the scene and its nodes go
    // first, while the context is still active and the recorder still there to receive any GL
    // calls they make.
    TGLRecorder Gl;
    test::TFakeContext Context;
    test::TActiveContext Active{Context};
    TFakeSceneBuffer Buffer;
    TGLScene Scene{nullptr};
};

TEST_F(TraversalFixture, AnInvisibleNodeIsTickedButNeitherItNorItsChildrenDraw) {
    TDrawnNode* hidden = Add(Scene.ObjectRoot(), "hidden");
    TDrawnNode* child = Add(hidden, "child");
    Add(Scene.ObjectRoot(), "shown");
    hidden->SetVisible(false);
    std::vector<std::string> ticked;
    // Both nodes log into one vector, which makes the order between them visible. The child comes
    // first because a node's children progress before the node's own handler runs.
    for (TDrawnNode* node : {hidden, child})
        node->OnProgress = [&ticked](TObject* Sender, double, double) {
            ticked.push_back(static_cast<TDrawnNode*>(Sender)->Name());
        };
    Scene.Tick(0.1, 1.0);
    DrawFrame();
    EXPECT_EQ(ticked, (std::vector<std::string>{"child", "hidden"}));
    EXPECT_EQ(GDrawn, std::vector<std::string>{"shown"});
    // Depth 1 is the base matrix alone, so a hidden node must not leave a push behind either.
    EXPECT_EQ(Gl.MatrixDepth(GL_MODELVIEW), 1) << "every push is popped";
}

TEST_F(TraversalFixture, ChildrenFollowTheSortingInForce) {
    struct Case {
        const char* Name;
        TGLObjectsSorting Sorting;
        std::vector<std::string> Order;
    } const cases[] = {
        // Blended children after the opaque ones, farthest from the eye (0, 0, 80) first.
        {"blended last",
         TGLObjectsSorting::osRenderBlendedLast,
         {"opaque1", "opaque2", "far", "mid", "near"}},
        {"farthest first",
         TGLObjectsSorting::osRenderFarthestFirst,
         {"opaque2", "far", "mid", "opaque1", "near"}},
        {"list order", TGLObjectsSorting::osNone, {"opaque1", "near", "opaque2", "far", "mid"}},
    };
    // With the eye at z = 80 the distances are 75 for opaque1, 20 for near, 150 for opaque2, 130
    // for far and 80 for mid. Farthest first therefore gives opaque2, far, mid, opaque1, near,
    // ignoring blending. The list itself is deliberately in neither sorted order.
    struct Child {
        const char* Name;
        float Z;
        bool Blended;
    } const children[] = {
        {"opaque1", 5, false}, {"near", 60, true}, {"opaque2", -70, false},
        {"far", -50, true},    {"mid", 0, true},
    };
    for (const Child& c : children) {
        TDrawnNode* node = Add(Scene.ObjectRoot(), c.Name);
        node->Position()->SetPoint3(0, 0, c.Z);
        if (c.Blended)
            node->Material()->SetBlendingMode(TBlendingMode::bmTransparency);
    }
    // Blended and invisible, so it would be a candidate for the deferred blended pass. It appears
    // in none of the expected orders, which shows that visibility is respected there too.
    TDrawnNode* hiddenBlended = Add(Scene.ObjectRoot(), "hidden");
    hiddenBlended->Material()->SetBlendingMode(TBlendingMode::bmAdditive);
    hiddenBlended->SetVisible(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Names are appended, so without this the second case would still hold the five names of
        // the first.
        GDrawn.clear();
        Scene.SetObjectsSorting(c.Sorting);
        DrawFrame();
        EXPECT_EQ(GDrawn, c.Order);
    }
}

TEST_F(TraversalFixture, ANodeSortingOverridesTheSceneForItsChildrenOnly) {
    TDrawnNode* group = Add(Scene.ObjectRoot(), "group");
    group->SetObjectsSorting(TGLObjectsSorting::osRenderFarthestFirst);
    // Front is 70 from the eye and back is 90, so farthest first reverses the order in which they
    // are added.
    for (float z : {10.0f, -10.0f})
        Add(group, z > 0 ? "front" : "back")->Position()->SetPoint3(0, 0, z);
    // Added before "last" but expected after it: the root's children still follow the scene's
    // blended-last mode, so the group's own setting has not leaked to its siblings.
    TDrawnNode* blended = Add(Scene.ObjectRoot(), "blended");
    blended->Material()->SetBlendingMode(TBlendingMode::bmTransparency);
    Add(Scene.ObjectRoot(), "last");
    DrawFrame();
    EXPECT_EQ(GDrawn, (std::vector<std::string>{"group", "back", "front", "last", "blended"}));
}

TEST_F(TraversalFixture, GeometryIsCompiledOnceAndReplayedUntilItChanges) {
    TDrawnNode* sphere = Add(Scene.ObjectRoot(), "sphere", {});
    sphere->Tag = 7;
    // The first frame allocates list 1, compiles it and calls it. The second finds it up to date
    // and only calls it, hence the two glCallList entries but a single glLoadName.
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(Gl.Log({"glGenLists", "glNewList", "glLoadName", "glEndList", "glCallList"}),
              (std::vector<std::string>{Call("glGenLists", 1), Call("glNewList", 1, GL_COMPILE),
                                        Call("glLoadName", 7), Call("glEndList"), Call("glCallList", 1),
                                        Call("glCallList", 1)}));

    Gl.ClearLog();
    // Marks the compiled content as stale but keeps the list name. The next frame refills list 1,
    // so no glGenLists is expected.
    sphere->MarkGeometryChanged();
    DrawFrame();
    EXPECT_EQ(Gl.Log({"glGenLists", "glNewList", "glLoadName", "glEndList", "glCallList"}),
              (std::vector<std::string>{Call("glNewList", 1, GL_COMPILE), Call("glLoadName", 7),
                                        Call("glEndList"), Call("glCallList", 1)}));
}

TEST_F(TraversalFixture, ADrawingThatFailsLeavesTheMatrixStackAsItFoundIt) {
    // A failure deep in the tree (a texture that cannot be decoded, say) passes up through every node.
    TDrawnNode* parent = Add(Scene.ObjectRoot(), "parent");
    TDrawnNode* child = Add(parent, "child");
    child->FailNextDraw = true;
    EXPECT_THROW(DrawFrame(), std::runtime_error);
    EXPECT_EQ(Gl.MatrixDepth(GL_MODELVIEW), 1) << "pushes left behind by the failed frame";
    DrawFrame();
    // The first "parent" comes from the failed frame, since a node draws its own geometry before
    // its children. The second frame then adds both names.
    EXPECT_EQ(GDrawn, (std::vector<std::string>{"parent", "parent", "child"}));
    EXPECT_EQ(Gl.MatrixDepth(GL_MODELVIEW), 1);
}

TEST_F(TraversalFixture, ListCompilationFailuresCloseTheListAndKeepItStale) {
    TDrawnNode* sphere = Add(Scene.ObjectRoot(), "sphere", {});
    TRenderContextInfo rci = Rci();
    sphere->FailNextDraw = true;
    EXPECT_THROW(sphere->CompiledList(rci), std::runtime_error);
    // glEndList has to be issued even though the geometry threw; otherwise OpenGL would stay in
    // list compilation mode and record later calls into the list.
    EXPECT_EQ(Gl.Log({"glNewList", "glEndList"}),
              (std::vector<std::string>{Call("glNewList", 1, GL_COMPILE), Call("glEndList")}));
    // The list now exists but its content is incomplete, so the stale flag must survive the
    // exception. Clearing it would let later frames replay the broken list.
    EXPECT_TRUE(sphere->ChangeFlags().Contains(TGLObjectChange::ListStale));
    EXPECT_EQ(sphere->CompiledList(rci), 1u) << "the next draw compiles into the same list";
    EXPECT_FALSE(sphere->ChangeFlags().Contains(TGLObjectChange::ListStale));

    // No list name: no current context, or OpenGL gives none.
    Gl.ClearLog();
    TDrawnNode* other = Add(Scene.ObjectRoot(), "other", {});
    // The two passes reach the same zero handle by different routes: first with no context active,
    // then with a context whose glGenLists returns 0.
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "glGenLists gives 0" : "no current context");
        if (current)
            Gl.SetResult("glGenLists", 0);
        else
            Context.DeactivateContext();
        try {
            other->CompiledList(rci);
            ADD_FAILURE() << "no exception";
        } catch (const EAssertionFailed& e) {
            // rfind with start position 0 matches only at the beginning, so this is a prefix test.
            // The rest of the message is left unchecked but is printed on failure.
            EXPECT_EQ(e.Message().rfind("Handle=0 for TDrawnNode (", 0), 0u) << e.Message();
        }
        // The second pass needs a current context again, or it would stop before reaching
        // glGenLists.
        if (!current)
            Context.ActivateContext();
    }
    // One glGenLists for two passes: without a context no name is requested at all. The absence of
    // glNewList shows that compilation never starts with name 0.
    EXPECT_EQ(Gl.Log({"glGenLists", "glNewList"}), std::vector<std::string>{Call("glGenLists", 1)});
}

TEST_F(TraversalFixture, MovingANodeToAnotherSceneReleasesItsLists) {
    TDrawnNode* sphere = Add(Scene.ObjectRoot(), "sphere", {});
    DrawFrame();
    ASSERT_EQ(Gl.LiveLists().size(), 1u);
    TGLScene other(nullptr);
    // Appending a node that already has a parent moves it. The list is released at that moment,
    // not when the node is destroyed or next drawn.
    other.ObjectRoot()->AppendChild(sphere);
    EXPECT_TRUE(Gl.LiveLists().empty());
    EXPECT_EQ(Gl.Log("glDeleteLists"), std::vector<std::string>{Call("glDeleteLists", 1, 1)});
    // Moved back before the local scene goes out of scope, so the node is in the fixture's tree
    // again for the next frame.
    sphere->Reparent(Scene.ObjectRoot());
    DrawFrame();
    EXPECT_EQ(Gl.LiveLists().size(), 1u) << "recompiled in this scene";
}

TEST_F(TraversalFixture, EachNodeDrawsInItsOwnFrameInsideAMatrixBracket) {
    TDrawnNode* parent = Add(Scene.ObjectRoot(), "parent");
    parent->Position()->SetPoint3(1, 2, 3);
    Add(parent, "child")->Position()->SetPoint3(0, 0, 5);
    DrawFrame();
    // OpenGL matrices are column-major, so the offset sits in elements 12 to 14, after three
    // columns of the identity.
    auto translation = [](double AX, double AY, double AZ) {
        return Call("glMultMatrixf", Values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, AX, AY, AZ, 1});
    };
    const std::string push = Call("glPushMatrix"), pop = Call("glPopMatrix");
    // The child's matrix holds its local offset (0, 0, 5), not the combined (1, 2, 8), because
    // glMultMatrixf builds on the parent's matrix. That only works while the parent's push is
    // still open, which is why the three pops come together at the end.
    EXPECT_EQ(Gl.Log({"glPushMatrix", "glPopMatrix", "glMultMatrixf", "glLoadName"}),
              (std::vector<std::string>{push, translation(0, 0, 0),                        // the object root
                                        push, translation(1, 2, 3), Call("glLoadName", 0), // parent
                                        push, translation(0, 0, 5), Call("glLoadName", 0), // child
                                        pop, pop, pop}));
}

TEST_F(TraversalFixture, DrawSceneFillsAFreshRecordFromTheBuffer) {
    TDrawnNode* node = Add(Scene.ObjectRoot(), "node");
    // Starts from an empty set so that the expected feature bits below can be worked out exactly.
    Buffer.Features.Bits = 0;
    EnableFeature(Buffer.Features, gfBlend);
    EnableFeature(Buffer.Features, gfTexture2D);
    EnableFeature(Buffer.Features, gfDepthTest);
    Buffer.Dpi = 120;
    node->Material()->SetBlendingMode(TBlendingMode::bmTransparency); // blending stays on while it draws
    Gl.ClearLog();
    Scene.DrawScene(&Buffer, 640, 480, 0);

    const TRenderContextInfo& rci = node->LastRci;
    EXPECT_EQ(rci.Sorting, TGLObjectsSorting::osRenderBlendedLast);
    EXPECT_EQ(rci.Culling, TGLVisibilityCulling::vcNone);
    EXPECT_TRUE(rci.FaceCullingMode);
    EXPECT_EQ(rci.EyePosition.Z, 80);
    EXPECT_FLOAT_EQ(rci.EyeDirection.Z, -1) << "normalised";
    EXPECT_EQ(rci.ClipInfo.Origin.Z, 80);
    // The buffer gives the depth of view as a length starting at the near plane, so the far
    // distance is the sum of the two.
    EXPECT_FLOAT_EQ(rci.ClipInfo.FarDistance, Buffer.NearDistance + Buffer.DepthOfView);
    EXPECT_EQ(rci.ClipInfo.ViewportRadius, Buffer.ConeRadius);
    EXPECT_EQ(rci.ViewportWidth, 640);
    EXPECT_EQ(rci.ViewportHeight, 480);
    EXPECT_EQ(rci.RenderDpi, 120);
    EXPECT_EQ(rci.ModelViewMatrixRef, &Buffer.ModelView);
    // The record starts as the buffer's set; the node's material then turns culling on (the buffer's
    // default) and 2D texturing off (its texture is disabled).
    GLFeatureSet expectedFeatures = Buffer.Features;
    // Feature values are used as bit positions. The buffer's blend, 2D texture and depth test
    // become blend, depth test and face culling in the node's record.
    expectedFeatures.Bits = (expectedFeatures.Bits & ~(1u << gfTexture2D)) | (1u << gfCullFace);
    EXPECT_EQ(rci.EnabledFeatures, expectedFeatures);
    EXPECT_FALSE(rci.SkipMaterials);
    EXPECT_EQ(Scene.RenderingBuffer(), &Buffer);
    EXPECT_EQ(Buffer.DeferredCleared, 1);
    EXPECT_EQ(Buffer.DeferredDrawn, 1);

    const std::vector<std::string> log = Gl.Log();
    // Stops the test before log.back() is used on an empty log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Gl.Log({"glFrontFace", "glColorMask"}),
              (std::vector<std::string>{Call("glFrontFace", GL_CCW),
                                        Call("glColorMask", GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE)}));
    EXPECT_EQ(log.back(), Call("glDisable", GL_BLEND)) << "blending is switched off after the tree";
    EXPECT_TRUE(Buffer.Features.Contains(gfBlend)) << "the frame's changes stay in the frame's record";

    // Without a colour buffer nothing is written to colours and materials are skipped.
    Buffer.NoColor = true;
    // With no features held and materials skipped, nothing in this frame has a reason to call
    // glDisable, including the blending switch-off after the tree.
    Buffer.Features.Bits = 0;
    Gl.ClearLog();
    Scene.DrawScene(&Buffer, 640, 480, 0);
    EXPECT_TRUE(node->LastRci.SkipMaterials);
    EXPECT_EQ(Gl.Log("glColorMask"),
              std::vector<std::string>{Call("glColorMask", GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)});
    EXPECT_EQ(Gl.Count("glDisable"), 0) << "features the set does not hold are not disabled";
}

TEST_F(TraversalFixture, AxesAreSixStippledSegmentsDrawnBeforeTheGeometry) {
    TDrawnNode* node = Add(Scene.ObjectRoot(), "node");
    node->SetShowAxes(true);
    // The axes reach as far as the depth of view, which is where the 50 in the segment ends below
    // comes from.
    Buffer.DepthOfView = 50;
    Gl.ClearLog();
    DrawFrame();
    std::vector<std::string> expected{Call("glPushAttrib", GL_ENABLE_BIT | GL_LINE_BIT),
                                      Call("glDisable", GL_LIGHTING),
                                      Call("glEnable", GL_LINE_STIPPLE),
                                      Call("glEnable", GL_LINE_SMOOTH),
                                      Call("glEnable", GL_BLEND),
                                      Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                                      Call("glLineWidth", 1.0f),
                                      Call("glLineStipple", 1, 0xCCCC),
                                      Call("glBegin", GL_LINES)};
    // Segments run from the origin, the negative half of each axis first and at half brightness.
    // The colour also tells the axis: red for X, green for Y, blue for Z.
    struct Segment {
        float R, G, B, X, Y, Z;
    } const segments[] = {{0.5f, 0, 0, -50, 0, 0}, {1, 0, 0, 50, 0, 0},     {0, 0.5f, 0, 0, -50, 0},
                          {0, 1, 0, 0, 50, 0},     {0, 0, 0.5f, 0, 0, -50}, {0, 0, 1, 0, 0, 50}};
    for (const Segment& s : segments) {
        expected.push_back(Call("glColor3f", s.R, s.G, s.B));
        expected.push_back(Call("glVertex3f", 0.0f, 0.0f, 0.0f));
        expected.push_back(Call("glVertex3f", s.X, s.Y, s.Z));
    }
    expected.push_back(Call("glEnd"));
    expected.push_back(Call("glPopAttrib"));
    const std::vector<std::string> log = Gl.Log();
    // The frame issues other calls around the axes, so the block is located by its opening
    // glPushAttrib and then compared as one unbroken run of 29 calls: 9 to set up, 3 for each of 6
    // segments and 2 to close.
    const size_t first = size_t(std::find(log.begin(), log.end(), expected.front()) - log.begin());
    ASSERT_LT(first, log.size()) << Gl.Text();
    // Clamped to the log's end, so a truncated block shows up as a mismatch instead of an
    // out-of-range iterator.
    const size_t last = std::min(log.size(), first + expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin() + long(first), log.begin() + long(last)), expected);
}

TEST_F(TraversalFixture, DepthTestIsOffWhileANoDepthTestNodeDrawsAndCachesResetAfterward) {
    Buffer.Features.Bits = 0;
    EnableFeature(Buffer.Features, gfDepthTest);
    Add(Scene.ObjectRoot(), "overlay",
        {TGLObjectStyle::DrawImmediate, TGLObjectStyle::NoDepthTest, TGLObjectStyle::RestoreStateAfter});
    Gl.ClearLog();
    DrawFrame();
    // The depth test goes off before the material and geometry and comes back right after them.
    // The second glFrontFace repeats a value already set, which shows that the cached state was
    // reset after the node with RestoreStateAfter.
    EXPECT_EQ(Gl.Log({"glDisable", "glEnable", "glLoadName", "glFrontFace"}),
              (std::vector<std::string>{Call("glFrontFace", GL_CCW), Call("glDisable", GL_DEPTH_TEST),
                                        Call("glEnable", GL_CULL_FACE), // the material: buffer's culling
                                        Call("glLoadName", 0), Call("glEnable", GL_DEPTH_TEST),
                                        Call("glFrontFace", GL_CCW)}));
}

TEST_F(TraversalFixture, CullingRejectsNodesOutsideTheViewCone) {
    struct Case {
        const char* Name;
        TGLVisibilityCulling Culling;
        std::vector<std::string> Drawn;
    } const cases[] = {
        {"none", TGLVisibilityCulling::vcNone, {"behind", "seen", "gone", "gone child", "sprite", "ahead"}},
        // A node behind the eye is not drawn, its children in front still are.
        {"object based", TGLVisibilityCulling::vcObjectBased, {"seen", "sprite", "ahead"}},
        // A subtree wholly behind the eye goes entirely; one that reaches into view stays.
        {"hierarchical", TGLVisibilityCulling::vcHierarchical, {"behind", "seen", "sprite", "ahead"}},
    };
    // The eye is at (0, 0, 80) looking down -Z.
    TDrawnNode* behind = Add(Scene.ObjectRoot(), "behind");
    behind->Position()->SetPoint3(0, 0, 200);
    // Positions are relative to the parent, so this child lands at z = 0, 80 units in front of the
    // eye, although its parent is 120 behind it.
    Add(behind, "seen")->Position()->SetPoint3(0, 0, -200);
    TDrawnNode* gone = Add(Scene.ObjectRoot(), "gone");
    gone->Position()->SetPoint3(0, 0, 300);
    // Ends up at z = 310, still behind the eye like its parent at 300, so the whole subtree can be
    // rejected at once.
    Add(gone, "gone child")->Position()->SetPoint3(0, 0, 10);
    // Far behind the eye, yet expected in each case because of NeverCulled.
    Add(Scene.ObjectRoot(), "sprite", {TGLObjectStyle::DrawImmediate, TGLObjectStyle::NeverCulled})
        ->Position()
        ->SetPoint3(0, 0, 500);
    Add(Scene.ObjectRoot(), "ahead")->Position()->SetPoint3(0, 0, -10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GDrawn.clear();
        Scene.SetVisibilityCulling(c.Culling);
        DrawFrame();
        EXPECT_EQ(GDrawn, c.Drawn);
    }
}

TEST_F(TraversalFixture, InvalidCullingOrSortingFailsBeforeAnythingIsDrawn) {
    TDrawnNode* node = Add(Scene.ObjectRoot(), "node");
    Add(node, "a");
    Add(node, "b");
    TRenderContextInfo rci = Rci();
    // A value outside the cases tested above. The empty log afterwards shows that the mode is
    // checked before even the matrix push.
    rci.Culling = static_cast<TGLVisibilityCulling>(9);
    try {
        node->RenderNode(rci);
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message().rfind("Unknown visibility culling option (", 0), 0u) << e.Message();
    }
    EXPECT_TRUE(Gl.Log().empty());

    rci = Rci();
    rci.Sorting = TGLObjectsSorting::osInherited;
    // Both bounds are inclusive: 0 to 1 covers "a" and "b". An inherited mode must be resolved
    // before a range of several children is drawn, as there is nothing here to order them by.
    EXPECT_THROW(node->RenderChildRange(0, 1, rci), EAssertionFailed);
    EXPECT_TRUE(GDrawn.empty());
    rci.Sorting = TGLObjectsSorting::osInherited;
    node->RenderChildRange(1, 1, rci); // a single child needs no sorting
    EXPECT_EQ(GDrawn, std::vector<std::string>{"b"});
}

/// An effect collection that records when the node calls into it.
class TRecordingEffects : public TGLNodeCollection {
public:
    // Keeps a reference, not a copy, so entries from the effects and from the progress handlers
    // interleave in one log. The vector must outlive the calls made into the collection.
    explicit TRecordingEffects(std::vector<std::string>& ALog) : FLog(ALog) {}
    // Reports one item although none is stored, so the collection does not look empty to its node.
    int Count() const override { return 1; }
    void Tick(const TTickTimes&) override { FLog.push_back("Tick"); }
    void FinishLoading() override { FLog.push_back("FinishLoading"); }
    void ReadItemsData(const std::vector<uint8_t>& AData) override {
        FLog.push_back("Read " + std::to_string(AData.size()));
    }
    std::vector<uint8_t> WriteItemsData() const override { return {}; }
    void RenderEffectsBefore(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo&) override {
        // Asks for the current recorder because this class has no access to the fixture's. The
        // depth shows whether the hook runs inside a matrix bracket of its own.
        FLog.push_back(Format("Before depth %d", TGLRecorder::Current()->MatrixDepth(GL_MODELVIEW)));
        Buffer = ABuffer;
    }
    void RenderEffectsAfter(TGLAbstractSceneBuffer*, TRenderContextInfo&) override {
        FLog.push_back(Format("After depth %d", TGLRecorder::Current()->MatrixDepth(GL_MODELVIEW)));
    }
    TGLAbstractSceneBuffer* Buffer = nullptr;

private:
    std::vector<std::string>& FLog;
};

TEST_F(TraversalFixture, EffectsAreDrawnAroundTheNodeAndTickedAfterItsChildren) {
    std::vector<std::string> log;
    TRecordingEffects* effects = nullptr;
    // Replaces the global maker so that the node gets a recording collection. Ownership passes to
    // the caller through the returned pointer; the raw copy is kept only for the checks below.
    NodeCollectionMakers().Effects = [&](TGLBaseSceneObject*) {
        auto made = std::make_unique<TRecordingEffects>(log);
        effects = made.get();
        return made;
    };
    TDrawnNode* node = Add(Scene.ObjectRoot(), "node");
    // The loading sequence is BeginLoading, then the property data, then Loaded. The log confirms
    // it: the three bytes arrive as "Read 3" and FinishLoading follows.
    node->BeginLoading();
    test::TFakePropertyReader reader;
    reader.Binary = {2, 1, 6};
    EXPECT_TRUE(node->ReadProperty("EffectsData", reader));
    node->Loaded();
    // The maker is global and its lambda captures locals of this test by reference, so it must not
    // stay installed once the test returns.
    NodeCollectionMakers().Effects = nullptr;
    ASSERT_NE(effects, nullptr);

    TDrawnNode* child = Add(node, "child");
    child->OnProgress = [&log](TObject*, double, double) { log.push_back("child progress"); };
    node->OnProgress = [&log](TObject*, double, double) { log.push_back("node progress"); };
    Scene.Tick(0.5, 1);
    DrawFrame();
    // Root and node pushed, then the effect bracket: depth 4 in both hooks.
    EXPECT_EQ(log, (std::vector<std::string>{"Read 3", "FinishLoading", "child progress", "Tick",
                                             "node progress", "Before depth 4", "After depth 4"}));
    EXPECT_EQ(GDrawn, (std::vector<std::string>{"node", "child"}));
    EXPECT_EQ(effects->Buffer, &Buffer);
}

} // namespace
} // namespace vorlgl
