/*
 * Checks the camera node from two sides: what its setters store and signal, and which OpenGL calls
 * and computed values its projection and view steps produce. The setter tests read a redraw
 * counter on a fake buffer together with the matrix-stale flag, so both have to be reset between
 * changes. The projection and view tests create a GL recorder before the call under test and
 * compare its log with worked numbers. The last group builds cameras from a text description or
 * from single published properties and checks them through the same getters and calls.
 */
#include "scene/camera.h"

#include "base/exceptions.h"
#include "scene/scene.h"
#include "scene_fixtures.h"
#include "stream/class_registry.h"
#include "stream/text_reader.h"
#include "support/fake_property_reader.h"
#include "support/fake_scene_buffer.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using test::ExpectDrawsItsChildrenButNeverItself;
using test::ExpectFloat4;
using test::TFakePropertyReader;
using test::TFakeSceneBuffer;
using test::TTestNode;
using TLines = std::vector<std::string>;

/// The numbers of the only call of AName.
std::vector<double> ArgsOf(const TGLRecorder& AGl, const std::string& AName) {
    // A wrong number of calls is reported with EXPECT, since the ASSERT macros only work in
    // functions returning void. The test therefore goes on, and with no call at all the caller
    // gets an empty vector, so it has to check the size before indexing.
    const std::vector<const TGLCall*> calls = AGl.CallsOf(AName);
    EXPECT_EQ(calls.size(), 1u) << AGl.Text();
    std::vector<double> numbers;
    if (!calls.empty())
        for (const TGLArg& arg : calls.front()->Args)
            numbers.push_back(arg.Number);
    return numbers;
}

/// A camera under the camera root of a scene with one buffer attached, so redraw requests count.
class CameraFixture : public ::testing::Test {
protected:
    // The camera stands at (0, 0, 80) and the target at the origin, which is where the eye and
    // centre numbers of the view tests come from. Placing the nodes is itself a change, so Drawn()
    // comes last and each test starts with a count of zero.
    CameraFixture() {
        Scene.AttachBuffer(&Buffer);
        Scene.CameraRoot()->AppendChild(Camera);
        Target->Position()->SetPoint3(0, 0, 0);
        Camera->Position()->SetPoint3(0, 0, 80);
        Drawn();
    }
    ~CameraFixture() override { Scene.DetachBuffer(&Buffer); }

    /// What a frame leaves behind: matrices rebuilt, so the next change records and signals again;
    /// the redraw count starts from zero.
    void Drawn() {
        // The rebuild clears the matrix-stale flag. Resetting the counter alone would leave the
        // flag of an earlier change standing, and a later check for it would prove nothing.
        Camera->RebuildNodeMatrix();
        Buffer.Changes = 0;
    }

    // The order of these members matters. Target is created through Scene, so Scene has to be
    // constructed first, and Buffer comes before Scene so that it is destroyed after it. The
    // fixture's destructor touches only Scene and Buffer, which is why a test may delete Camera or
    // Target itself.
    TFakeSceneBuffer Buffer;
    TGLScene Scene{nullptr};
    TGLCamera* Camera = new TGLCamera(nullptr);
    TTestNode* Target = Scene.ObjectRoot()->CreateChild<TTestNode>();
};

// ---------------------------------------------------------------------------------------------------
// Fields and setters

TEST(Camera, StartsLookingDownMinusZWithTheDocumentedDefaults) {
    // Near distance, cone radius and view direction are results rather than settings: they stay
    // zero until ApplyProjection or ApplyView has run. The empty-window test relies on these
    // zeros.
    TGLCamera camera(nullptr);
    EXPECT_EQ(camera.FocalLength(), 50.0f);
    EXPECT_EQ(camera.DepthOfView(), 100.0f);
    EXPECT_EQ(camera.NearDistance(), 0.0f);
    EXPECT_EQ(camera.ViewConeRadius(), 0.0f);
    EXPECT_EQ(camera.TargetObject(), nullptr);
    ExpectFloat4(camera.ViewDirection(), {0, 0, 0, 0});
    EXPECT_EQ(camera.CameraStyle(), TGLCameraStyle::csPerspective);
    EXPECT_EQ(camera.SceneScale(), 1.0f);
    EXPECT_FALSE(camera.OnCustomPerspective);
    ExpectFloat4(camera.Direction()->Value(), {0, 0, -1, 0});
    ExpectFloat4(camera.Up()->Value(), {0, 1, 0, 0});
    ExpectFloat4(camera.Position()->Value(), {0, 0, 0, 1});
    EXPECT_EQ(camera.ClassName(), "TGLCamera");
}

TEST_F(CameraFixture, SettersSubstituteAndSignalOnlyRealChanges) {
    struct Case {
        const char* Name;
        void (*Set)(TGLCamera&, float);
        float (*Get)(const TGLCamera&);
        float Value;
        float Stored;
        bool Marks; // through MarkTransformChanged (matrix stale) rather than a plain signal
    };
    // Each setter has its own rule for odd values. A focal length of 0 or below becomes 1 and a
    // scene scale of exactly 0 becomes 1, while a negative scene scale or depth of view is stored
    // as given. The lambdas capture nothing, so they convert to the plain function pointers of
    // Case.
    const Case cases[] = {
        {"focal length", [](TGLCamera& c, float v) { c.SetFocalLength(v); },
         [](const TGLCamera& c) { return c.FocalLength(); }, 90, 90, true},
        {"focal length 0", [](TGLCamera& c, float v) { c.SetFocalLength(v); },
         [](const TGLCamera& c) { return c.FocalLength(); }, 0, 1, true},
        {"negative focal length", [](TGLCamera& c, float v) { c.SetFocalLength(v); },
         [](const TGLCamera& c) { return c.FocalLength(); }, -3, 1, true},
        {"depth of view", [](TGLCamera& c, float v) { c.SetDepthOfView(v); },
         [](const TGLCamera& c) { return c.DepthOfView(); }, 1e17f, 1e17f, true},
        {"negative depth of view", [](TGLCamera& c, float v) { c.SetDepthOfView(v); },
         [](const TGLCamera& c) { return c.DepthOfView(); }, -5, -5, true},
        {"scene scale", [](TGLCamera& c, float v) { c.SetSceneScale(v); },
         [](const TGLCamera& c) { return c.SceneScale(); }, 2, 2, false},
        {"scene scale 0", [](TGLCamera& c, float v) { c.SetSceneScale(v); },
         [](const TGLCamera& c) { return c.SceneScale(); }, 0, 1, false},
        {"negative scene scale", [](TGLCamera& c, float v) { c.SetSceneScale(v); },
         [](const TGLCamera& c) { return c.SceneScale(); }, -2, -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGLCamera& camera = *Camera;
        const float before = c.Get(camera);
        c.Set(camera, c.Value);
        EXPECT_EQ(c.Get(camera), c.Stored);
        // The comparison uses the stored value, not the one passed in. Scene scale 0 is stored as
        // 1, which the camera already had, so no redraw is expected; focal length 0 is stored as 1
        // in place of 50, so one is.
        EXPECT_EQ(Buffer.Changes, c.Stored == before ? 0 : 1);
        // The flag separates the two ways of signalling: a new scene scale asks for a redraw but
        // leaves the matrix valid, whereas focal length and depth of view also mark it stale.
        EXPECT_EQ(camera.ChangeFlags().Contains(TGLObjectChange::MatrixStale), c.Marks && c.Stored != before);
        Drawn();
        c.Set(camera, c.Value);
        EXPECT_EQ(Buffer.Changes, 0) << "the same value again";
        // Back to the default for the next case.
        c.Set(camera, before);
        // Restoring the default was a change too, so it is cleared before the next case counts its
        // own.
        Drawn();
    }
}

// A repeated style or target must not ask for another redraw. The style is set twice in a row with
// a total of one signal; the target is repeated after Drawn(), so there the count has to stay at
// zero.
TEST_F(CameraFixture, StyleAndTargetSignalOnChangeOnly) {
    Camera->SetCameraStyle(TGLCameraStyle::csOrtho2D);
    Camera->SetCameraStyle(TGLCameraStyle::csOrtho2D);
    EXPECT_EQ(Camera->CameraStyle(), TGLCameraStyle::csOrtho2D);
    EXPECT_EQ(Buffer.Changes, 1);

    Drawn();
    Camera->SetTargetObject(Target);
    EXPECT_EQ(Camera->TargetObject(), Target);
    EXPECT_TRUE(Camera->ChangeFlags().Contains(TGLObjectChange::MatrixStale));
    EXPECT_EQ(Buffer.Changes, 1);
    Drawn();
    Camera->SetTargetObject(Target);
    EXPECT_EQ(Buffer.Changes, 0);
}

TEST_F(CameraFixture, SettersStoreWithoutSignallingWhileLoading) {
    // Between BeginLoading and Loaded the setters only store. Every value below differs from its
    // default, so each of these calls would otherwise have raised the redraw count.
    Camera->BeginLoading();
    Camera->SetFocalLength(90);
    Camera->SetDepthOfView(1e17f);
    Camera->SetTargetObject(Target);
    Camera->SetCameraStyle(TGLCameraStyle::csOrthogonal);
    Camera->SetSceneScale(3);
    EXPECT_EQ(Buffer.Changes, 0);
    EXPECT_FALSE(Camera->ChangeFlags().Contains(TGLObjectChange::MatrixStale));
    EXPECT_EQ(Camera->FocalLength(), 90.0f);
    EXPECT_EQ(Camera->DepthOfView(), 1e17f);
    EXPECT_EQ(Camera->TargetObject(), Target);
    EXPECT_EQ(Camera->CameraStyle(), TGLCameraStyle::csOrthogonal);
    EXPECT_EQ(Camera->SceneScale(), 3.0f);
    Camera->Loaded();
}

// ---------------------------------------------------------------------------------------------------
// Projection

struct ProjectionCase {
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // consist of letters, digits and underscores.
    const char* Name;
    TGLCameraStyle Style;
    int32_t Width, Height;
    TRectangle Viewport;
    // The near distance is derived from the focal length and the window's longer side, so a change
    // to either moves Near, Far and ConeRadius as well.
    float FocalLength, DepthOfView, SceneScale;
    const char* Function;
    double Left, Right, Bottom, Top;
    // Far is Near plus DepthOfView, rounded to float32: 0.66437 + 100 gives 100.66437, while 1e17
    // swallows the near distance completely. ConeRadius is the length of (Right, Top) divided by
    // Near: for 1024 x 768 that is 0.625 / 0.66437 = 0.94074.
    float Near, Far, ConeRadius;
};

// Frustum sides are the viewport's edges measured from the window's centre, divided by the
// window's longer side and by the scene scale: (0 - 512) / 1024 = -0.5 and 384 / 1024 = 0.375. In
// the off-centre case the left side is (100 - 512) / 1024 = -0.40234375. Near agrees with 2 *
// focal length * 96 / (25.4 * longer side), so 17280 / 26009.6 = 0.66437. The orthogonal sides are
// the perspective ones times 100 / 90.
const ProjectionCase ProjectionCases[] = {
    {"Screen1024x768",
     TGLCameraStyle::csPerspective,
     1024,
     768,
     {0, 0, 1024, 768},
     90,
     1e17f,
     1,
     "glFrustum",
     -0.5,
     0.5,
     -0.375,
     0.375,
     0.66437006f,
     9.999999843067494e+16f,
     0.94074076f},
    // Horizontal field of view 2 atan(0.5 / 0.35433072) = 109.4 degrees.
    {"Screen1920x1080",
     TGLCameraStyle::csPerspective,
     1920,
     1080,
     {0, 0, 1920, 1080},
     90,
     1e17f,
     1,
     "glFrustum",
     -0.5,
     0.5,
     -0.28125,
     0.28125,
     0.35433072f,
     9.999999843067494e+16f,
     1.6190346f},
    // Taller than wide: the height is the longer side and spans -0.5 .. 0.5.
    {"Portrait480x800",
     TGLCameraStyle::csPerspective,
     480,
     800,
     {0, 0, 480, 800},
     90,
     1e17f,
     1,
     "glFrustum",
     -0.3,
     0.3,
     -0.5,
     0.5,
     0.85039371f,
     9.999999843067494e+16f,
     0.68567675f},
    // Twice the scale: half the width and height at the same near distance.
    {"SceneScale2",
     TGLCameraStyle::csPerspective,
     1024,
     768,
     {0, 0, 1024, 768},
     90,
     1e17f,
     2,
     "glFrustum",
     -0.25,
     0.25,
     -0.1875,
     0.1875,
     0.66437006f,
     9.999999843067494e+16f,
     0.47037038f},
    {"Orthogonal",
     TGLCameraStyle::csOrthogonal,
     1024,
     768,
     {0, 0, 1024, 768},
     90,
     100,
     1,
     "glOrtho",
     -0.5555555555555556,
     0.5555555555555556,
     -0.4166666666666667,
     0.4166666666666667,
     0.66437006f,
     100.66436767578125f,
     1.0452676f},
    // A viewport off the window's centre gives an asymmetric frustum.
    {"OffCentreViewport",
     TGLCameraStyle::csPerspective,
     1024,
     768,
     {100, 50, 512, 384},
     50,
     100,
     1,
     "glFrustum",
     -0.40234375,
     0.09765625,
     -0.326171875,
     0.048828125,
     0.36909449f,
     100.36909484863281f,
     0.29581314f},
};

// Adds nothing to the gtest base; TEST_P needs a class of its own that is tied to the parameter
// type.
class CameraProjection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(CameraProjection, SendsTheFrustumAndLeavesNearDistanceAndConeRadius) {
    const ProjectionCase& c = GetParam();
    TGLRecorder gl;
    TGLCamera camera(nullptr);
    camera.SetCameraStyle(c.Style);
    camera.SetFocalLength(c.FocalLength);
    camera.SetDepthOfView(c.DepthOfView);
    camera.SetSceneScale(c.SceneScale);
    camera.ApplyProjection(c.Viewport, c.Width, c.Height, 96);

    // One call and no more: the camera neither selects the projection matrix nor resets it. As
    // glFrustum and glOrtho multiply the current matrix, the caller has to do both beforehand.
    ASSERT_EQ(gl.Calls().size(), 1u) << gl.Text();
    EXPECT_EQ(gl.Calls().front().Name, c.Function);
    const std::vector<double> args = ArgsOf(gl, c.Function);
    // Stops here when the call is absent, because ArgsOf then returns an empty vector and the
    // indexing below would run past its end.
    ASSERT_EQ(args.size(), 6u);
    EXPECT_DOUBLE_EQ(args[0], c.Left);
    EXPECT_DOUBLE_EQ(args[1], c.Right);
    EXPECT_DOUBLE_EQ(args[2], c.Bottom);
    EXPECT_DOUBLE_EQ(args[3], c.Top);
    // Near and far are float32 values widened exactly.
    EXPECT_EQ(args[4], double(c.Near));
    // With a depth of 1e17 the expected value is the float32 neighbour 9.999999843067494e+16, so a
    // far distance computed in double precision would fail this exact comparison.
    EXPECT_EQ(args[5], double(c.Far));
    EXPECT_EQ(camera.NearDistance(), c.Near);
    EXPECT_FLOAT_EQ(camera.ViewConeRadius(), c.ConeRadius);
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraProjection, ::testing::ValuesIn(ProjectionCases),
                         [](const ::testing::TestParamInfo<ProjectionCase>& AInfo) {
                             return AInfo.param.Name;
                         });

// These two styles work in pixels, not in fractions of the longer side. The cone radius is half
// the window's diagonal: 640 x 480 has a diagonal of 800 and gives 400, and 300 x 400 gives 250.
// The near distance of -1 is the one gluOrtho2D implies.
TEST(Camera, Ortho2DMapsPixelsAndCustomLeavesTheProjectionToItsHandler) {
    TGLRecorder gl;
    TGLCamera camera(nullptr);
    camera.SetCameraStyle(TGLCameraStyle::csOrtho2D);
    camera.ApplyProjection({0, 0, 640, 480}, 640, 480, 96);
    EXPECT_EQ(gl.Log(), (TLines{Call("gluOrtho2D", 0, 640, 0, 480)}));
    EXPECT_EQ(camera.NearDistance(), -1.0f);
    EXPECT_EQ(camera.ViewConeRadius(), 400.0f);

    gl.ClearLog();
    camera.SetCameraStyle(TGLCameraStyle::csCustom);
    camera.ApplyProjection({0, 0, 300, 400}, 300, 400, 96);
    EXPECT_TRUE(gl.Log().empty()) << "without a handler the reset projection stays";
    EXPECT_EQ(camera.ViewConeRadius(), 250.0f);
    EXPECT_EQ(camera.NearDistance(), -1.0f) << "custom projections leave the near distance alone";

    TRectangle seenViewport{};
    int32_t seen[3] = {};
    float seenRadius = 0;
    // The radius is passed by reference and works both ways: it arrives as 50, half the diagonal
    // of 60 x 80 and not the 250 of the previous call, and what the handler writes is what the
    // camera keeps.
    camera.OnCustomPerspective = [&](const TRectangle& AViewport, int32_t AWidth, int32_t AHeight,
                                     int32_t ADpi, float& ARadius) {
        seenViewport = AViewport;
        seen[0] = AWidth;
        seen[1] = AHeight;
        seen[2] = ADpi;
        seenRadius = ARadius;
        ARadius = 12.5f;
        glOrtho(-1, 1, -1, 1, 1, 10);
    };
    camera.ApplyProjection({5, 6, 60, 80}, 60, 80, 72);
    EXPECT_EQ(seenViewport.Left, 5);
    EXPECT_EQ(seenViewport.Top, 6);
    EXPECT_EQ(seenViewport.Width, 60);
    EXPECT_EQ(seenViewport.Height, 80);
    EXPECT_EQ(seen[0], 60);
    EXPECT_EQ(seen[1], 80);
    EXPECT_EQ(seen[2], 72);
    EXPECT_EQ(seenRadius, 50.0f) << "the handler is handed half the diagonal";
    EXPECT_EQ(camera.ViewConeRadius(), 12.5f) << "and may change it";
    // The only entry is the handler's own call, so in the custom style the camera adds nothing
    // before or after it.
    EXPECT_EQ(gl.Log(), (TLines{Call("glOrtho", -1, 1, -1, 1, 1, 10)}));
}

TEST(Camera, AnEmptyWindowLeavesProjectionAndComputedValuesAlone) {
    TGLRecorder gl;
    for (TGLCameraStyle style : {TGLCameraStyle::csPerspective, TGLCameraStyle::csOrthogonal,
                                 TGLCameraStyle::csOrtho2D, TGLCameraStyle::csCustom}) {
        // A new camera for each style keeps the expected zeros meaningful, since no earlier
        // projection can have filled them in. Zero width, zero height and negative sizes are each
        // tried, and even the custom handler has to stay uncalled.
        TGLCamera camera(nullptr);
        camera.SetCameraStyle(style);
        bool called = false;
        camera.OnCustomPerspective = [&](const TRectangle&, int32_t, int32_t, int32_t, float&) {
            called = true;
        };
        camera.ApplyProjection({0, 0, 0, 768}, 0, 768, 96);
        camera.ApplyProjection({0, 0, 1024, 0}, 1024, 0, 96);
        camera.ApplyProjection({0, 0, -5, -5}, -5, -5, 96);
        EXPECT_FALSE(called);
        EXPECT_EQ(camera.NearDistance(), 0.0f);
        EXPECT_EQ(camera.ViewConeRadius(), 0.0f);
    }
    EXPECT_TRUE(gl.Log().empty()) << gl.Text();
}

// ---------------------------------------------------------------------------------------------------
// View

TEST_F(CameraFixture, LooksAtItsTargetWithItsStoredUp) {
    TGLRecorder gl;
    Camera->SetTargetObject(Target);
    Camera->ApplyView();
    // The arguments are eye, centre and up. With a target, the centre is the target's own position
    // and not a point one step along the camera's direction, which would be (0, 0, 79).
    EXPECT_EQ(gl.Log(), (TLines{Call("gluLookAt", 0, 0, 80, 0, 0, 0, 0, 1, 0)}));
    ExpectFloat4(Camera->ViewDirection(), {0, 0, -1, 0});
    EXPECT_FALSE(Camera->ChangeFlags().Contains(TGLObjectChange::ListStale));

    // The direction to the target is normalised; Up is sent as stored, however the camera is turned.
    gl.ClearLog();
    // The offset (30, 0, 40) has length 50, so the normalised view direction is (0.6, 0, 0.8). The
    // centre passed to gluLookAt is still the full target position.
    Target->Position()->SetPoint3(30, 0, 40);
    Camera->Position()->SetPoint3(0, 0, 0);
    Camera->Up()->SetDirection3(1, 0, 0);
    // Up is read back instead of being assumed to be (1, 0, 0), so the expectation follows
    // whatever the node stores after the change.
    const TFloat4 up = Camera->Up()->Value();
    Camera->ApplyView();
    EXPECT_EQ(gl.Log(), (TLines{Call("gluLookAt", 0, 0, 0, 30, 0, 40, up.X, up.Y, up.Z)}));
    EXPECT_NEAR(Camera->ViewDirection().X, 0.6f, 1e-7f);
    EXPECT_EQ(Camera->ViewDirection().Y, 0.0f);
    EXPECT_NEAR(Camera->ViewDirection().Z, 0.8f, 1e-7f);
    EXPECT_EQ(Camera->ViewDirection().W, 0.0f);
}

TEST_F(CameraFixture, WithoutTargetLooksAlongItsDirectionInTheParentsFrame) {
    TGLRecorder gl;
    Camera->ApplyView();
    // Without a target the centre is the position plus the direction: 80 - 1 = 79.
    EXPECT_EQ(gl.Log(), (TLines{Call("gluLookAt", 0, 0, 80, 0, 0, 79, 0, 1, 0)}));
    ExpectFloat4(Camera->ViewDirection(), {0, 0, -1, 0});

    // Under a node moved to (0, 0, 10) and scaled by 2: position, direction and up all go through the
    // parent's world matrix, and the direction is not normalised.
    auto* parent = Scene.ObjectRoot()->CreateChild<TTestNode>();
    parent->Position()->SetPoint3(0, 0, 10);
    parent->Scale()->SetXYZW(2, 2, 2, 0);
    // This moves the camera from the camera root to the scaled node, so its coordinates now count
    // in that node's frame.
    parent->AppendChild(Camera);
    Camera->Position()->SetPoint3(0, 0, 5);
    gl.ClearLog();
    Camera->ApplyView();
    // The eye is 10 + 2 * 5 = 20. The direction (0, 0, -1) and the up vector (0, 1, 0) both
    // double, which puts the centre at 20 - 2 = 18. Normalising either vector would change these
    // numbers.
    EXPECT_EQ(gl.Log(), (TLines{Call("gluLookAt", 0, 0, 20, 0, 0, 18, 0, 2, 0)}));
    ExpectFloat4(Camera->ViewDirection(), {0, 0, -2, 0});
}

TEST_F(CameraFixture, ADestroyedTargetIsDroppedAndTheCameraLooksAlongItsDirection) {
    Camera->SetTargetObject(Target);
    // Setting the target already marked the matrix stale. Clearing that here means the flag
    // checked below can only come from the target's destruction.
    Drawn();
    delete Target;
    EXPECT_EQ(Camera->TargetObject(), nullptr);
    EXPECT_TRUE(Camera->ChangeFlags().Contains(TGLObjectChange::MatrixStale))
        << "the camera asks for a redraw";

    TGLRecorder gl;
    Camera->ApplyView();
    EXPECT_EQ(gl.Log(), (TLines{Call("gluLookAt", 0, 0, 80, 0, 0, 79, 0, 1, 0)}));
}

TEST_F(CameraFixture, OnlyTheCurrentTargetsDestructionClearsIt) {
    auto* other = Scene.ObjectRoot()->CreateChild<TTestNode>();
    Camera->SetTargetObject(Target);
    // Switching targets must also end the tie to the first one; otherwise deleting it would clear
    // the reference to the second.
    Camera->SetTargetObject(other);
    delete Target;
    EXPECT_EQ(Camera->TargetObject(), other);
    // A camera that goes first leaves its target nothing to call back.
    delete Camera;
    delete other;
}

// ---------------------------------------------------------------------------------------------------
// Drawing

TEST_F(CameraFixture, DrawsItsChildrenButNeverItself) {
    Camera->CreateChild<TTestNode>();
    TRenderContextInfo rci{};
    // With sorting and culling off, neither can be the reason why something is or is not drawn.
    rci.Sorting = TGLObjectsSorting::osNone;
    rci.Culling = TGLVisibilityCulling::vcNone;
    ExpectDrawsItsChildrenButNeverItself(*Camera, rci);
}

// ---------------------------------------------------------------------------------------------------
// Scene description

TEST(CameraDescription, TheScenesCameraIsReadWithItsTargetAndPlacement) {
    // A registry of its own with just the classes named in the text keeps this test independent of
    // what the global registry holds.
    TClassRegistry registry;
    registry.RegisterComponentClass<TGLScene>("TGLScene");
    registry.RegisterComponentClass<TGLCamera>("TGLCamera");
    registry.RegisterComponentClass<TTestNode>("TTestNode");
    TComponent form(nullptr);
    // TargetObject names DummyCube1 before that object appears in the text, so the reference
    // cannot be settled at the moment the property is read.
    ReadComponentText(&form, R"(object Form1: TComponent
  object GLScene1: TGLScene
    object GLCamera1: TGLCamera
      DepthOfView = 9.999999843067494e+16
      FocalLength = 90
      TargetObject = DummyCube1
      Position.Coordinates = {
        00000000000000000000A0420000803F}
    end
    object DummyCube1: TTestNode
    end
  end
end
)",
                      registry);
    // Nodes nested inside the scene are looked up on the form: the nesting decides their parent,
    // while their names are all found at the root component.
    auto* scene = dynamic_cast<TGLScene*>(form.FindComponent("GLScene1"));
    auto* camera = dynamic_cast<TGLCamera*>(form.FindComponent("GLCamera1"));
    auto* cube = dynamic_cast<TTestNode*>(form.FindComponent("DummyCube1"));
    ASSERT_TRUE(scene && camera && cube);
    EXPECT_EQ(camera->Parent(), scene->CameraRoot());
    EXPECT_EQ(camera->TargetObject(), cube) << "the reference is resolved after the nodes are read";
    EXPECT_EQ(camera->FocalLength(), 90.0f);
    EXPECT_EQ(camera->DepthOfView(), 1e17f);
    ExpectFloat4(camera->Position()->Value(), {0, 0, 80, 1});

    TGLRecorder gl;
    // Same window and settings as the Screen1024x768 case, so a camera read from text has to give
    // the same frustum as one set up in code.
    camera->ApplyProjection({0, 0, 1024, 768}, 1024, 768, 96);
    camera->ApplyView();
    // Near and far are the float32 values 0.66437006 and 9.999999843067494e+16, widened.
    EXPECT_EQ(gl.Log(),
              (TLines{Call("glFrustum", -0.5, 0.5, -0.375, 0.375, 0.66437006f, 9.999999843067494e+16f),
                      Call("gluLookAt", 0, 0, 80, 0, 0, 0, 0, 1, 0)}));
    EXPECT_EQ(camera->ViewConeRadius(), 0.94074076f);
    ExpectFloat4(camera->ViewDirection(), {0, 0, -1, 0});
}

TEST(CameraDescription, PublishesItsPropertiesAndNotTheOtherNodeProperties) {
    TGLCamera camera(nullptr);
    TFakePropertyReader reader;
    reader.Float = 0.5;
    EXPECT_TRUE(camera.ReadProperty("SceneScale", reader));
    EXPECT_EQ(camera.SceneScale(), 0.5f);
    reader.Float = 7;
    EXPECT_TRUE(camera.ReadProperty("TagFloat", reader));
    EXPECT_EQ(camera.TagFloat(), 7.0f);
    reader.Ident = "csOrthogonal";
    EXPECT_TRUE(camera.ReadProperty("CameraStyle", reader));
    EXPECT_EQ(camera.CameraStyle(), TGLCameraStyle::csOrthogonal);
    // ReadProperty has three outcomes: true for a published name, false for a name the class does
    // not publish, and an exception when the name is known but the value does not fit, as with
    // this unknown style.
    reader.Ident = "csFisheye";
    EXPECT_THROW(camera.ReadProperty("CameraStyle", reader), EReadError);

    reader.Binary = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const char* path : {"Direction.Coordinates", "Up.Coordinates", "Position.Coordinates"})
        EXPECT_TRUE(test::ReadPropertyPath(&camera, path, reader)) << path;
    // Both lookups are tried for each name, since a property can be published as an object or as a
    // plain value.
    for (const char* name : {"Scale", "Material", "PitchAngle", "Visible", "ShowAxes"}) {
        EXPECT_EQ(camera.PublishedObject(name), nullptr) << name;
        EXPECT_FALSE(camera.ReadProperty(name, reader)) << name;
    }

    // A reference to something that is not a node is refused.
    TComponent notANode(nullptr);
    reader.Reference = &notANode;
    EXPECT_THROW(camera.ReadProperty("TargetObject", reader), EInvalidCast);
    EXPECT_EQ(camera.TargetObject(), nullptr);
    // A null reference is a legitimate value meaning no target, unlike the wrong type above, which
    // throws and leaves the target as it was.
    reader.Reference = nullptr;
    EXPECT_TRUE(camera.ReadProperty("TargetObject", reader));
}

TEST(CameraDescription, RegistersItsClassByName) {
    // Fills the global registry, which the tests reading a description do not use. The lookup is
    // by the class name a scene description would contain.
    RegisterSceneClasses();
    const TComponentFactory* factory = GlobalClassRegistry().Find("TGLCamera");
    ASSERT_NE(factory, nullptr);
    // The component is created without an owner, so the test has to free it; the unique_ptr does
    // so even when the check below fails.
    std::unique_ptr<TComponent> created((*factory)(nullptr));
    EXPECT_NE(dynamic_cast<TGLCamera*>(created.get()), nullptr);
}

} // namespace
} // namespace vorlgl
