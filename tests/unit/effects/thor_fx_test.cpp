/*
 * Checks the lightning bolt manager and the effect that draws it. RebuildBolt, called directly or
 * through Tick and the cadencer, subdivides the bolt into points, wavers them with values from the
 * engine's random source, offers them to a handler and turns them toward the target. The tests
 * seed that source and in one case repeat the subdivision by hand to compare exact floats. Drawing
 * is checked through a recorder that logs the GL calls, with Wildness and Vibrate at 0 where the
 * exact vertices matter.
 */
#include "base/coordinates.h"
#include "base/vector_geometry.h"
#include "effects/thor_fx.h"
#include "gl/render_context_info.h"
#include "support/fake_property_reader.h"
#include "support/fake_scene_buffer.h"
#include "support/gl_recorder.h"
#include "texture/color.h"
#include "timing/cadencer.h"
#include "unit/effects/effects_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using test::TRecordingNode;
using Lines = std::vector<std::string>;

// Moves the engine's own random source and leaves it at the returned state, so a caller that wants
// to continue from an earlier state must have saved it.
uint32_t SeedAfter(uint32_t ASeed, int ADraws) {
    SetEngineRandomSeed(ASeed);
    for (int i = 0; i < ADraws; ++i)
        EngineRandom();
    return EngineRandomSeed();
}

class ThorFX : public testing::Test {
protected:
    void SetUp() override { SetEngineRandomSeed(777); }
    // W is 0, as the target is a direction with a length and not a place.
    void SetTarget(float AX, float AY, float AZ) {
        TGLCoordinates target(nullptr, TCoordinatesKind::ckFree, TFloat4{AX, AY, AZ, 0});
        Manager->SetTarget(&target);
    }
    TComponent Form{nullptr};
    TGLThorFXManager* Manager = new TGLThorFXManager(&Form);
};

TEST_F(ThorFX, NewManagerHasTheDefaultsAndItsUnusualStorageRules) {
    EXPECT_TRUE(Float4Equal(Manager->Target()->Value(), TFloat4{0, 1, 0, 0}));
    EXPECT_EQ(Manager->Maxpoints(), 64);
    EXPECT_EQ(Manager->GlowSize(), 0.2f);
    EXPECT_EQ(Manager->Vibrate(), 0.0f);
    EXPECT_TRUE(Float4Equal(Manager->InnerColor()->RgbaRef(), TFloat4{1, 1, 1, 1}));
    EXPECT_TRUE(Float4Equal(Manager->OuterColor()->RgbaRef(), TFloat4{0, 0, 1, 0}));
    EXPECT_TRUE(Float4Equal(Manager->CoreColor()->RgbaRef(), TFloat4{1, 1, 1, 1}));
    EXPECT_FALSE(Manager->Disabled());
    EXPECT_FALSE(Manager->Paused());
    EXPECT_TRUE(Manager->Core());
    EXPECT_TRUE(Manager->Glow());
    EXPECT_EQ(Manager->Wildness(), 1.0f);
    EXPECT_EQ(Manager->PointCount(), 0);
    // Maxpoints is compared with 256, GlowSize with 1 and the outer colour with opaque blue, so the
    // constructor's own values are written.
    EXPECT_EQ(Manager->StoredProperties(), (Lines{"Maxpoints", "GlowSize", "OuterColor.Color", "Disabled",
                                                  "Paused", "Core", "Glow", "Wildness"}));
    // These values equal the ones used for comparison, so both names drop out. The outer colour
    // stays in the list because its alpha of 0 differs from opaque blue.
    Manager->SetMaxpoints(256);
    Manager->SetGlowSize(1);
    Manager->SetVibrate(0.5f);
    // Wildness was written at the constructor's value of 1 and is not written at 0.
    Manager->SetWildness(0);
    // An empty handler is enough: being set is what gets OnCalcPoint listed.
    Manager->OnCalcPoint = [](TObject*, int32_t, float&, float&, float&) {};
    SetTarget(0, 0, 5);
    EXPECT_EQ(Manager->StoredProperties(), (Lines{"Target.Coordinates", "Vibrate", "OuterColor.Color",
                                                  "Disabled", "Paused", "Core", "Glow", "OnCalcPoint"}));
}

TEST_F(ThorFX, PublishedPropertiesReadFromTheSceneDescription) {
    test::TFakePropertyReader reader;
    reader.Integer = 64;
    ASSERT_TRUE(Manager->ReadProperty("Maxpoints", reader));
    reader.Float = 0.2000000030;
    ASSERT_TRUE(Manager->ReadProperty("GlowSize", reader));
    EXPECT_EQ(Manager->GlowSize(), 0.2f);
    reader.Binary = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0}; // (0, 0, 1, 0)
    ASSERT_TRUE(test::ReadPropertyPath(Manager, "OuterColor.Color", reader));
    EXPECT_TRUE(Float4Equal(Manager->OuterColor()->RgbaRef(), TFloat4{0, 0, 1, 0}));
    // Reads the same sixteen bytes once more, this time as coordinates: both properties consist of
    // four floats.
    ASSERT_TRUE(test::ReadPropertyPath(Manager, "Target.Coordinates", reader));
    EXPECT_TRUE(Float4Equal(Manager->Target()->Value(), TFloat4{0, 0, 1, 0}));
    reader.Boolean = true;
    for (const char* name : {"Disabled", "Paused", "Core", "Glow"})
        ASSERT_TRUE(Manager->ReadProperty(name, reader)) << name;
    EXPECT_TRUE(Manager->Paused());
    EXPECT_FALSE(Manager->ReadProperty("NoSuchProperty", reader));
}

TEST_F(ThorFX, RebuildDrawsTwoValuesPerSubdivisionAndStopsShortOfTheTarget) {
    const uint32_t seed = EngineRandomSeed();
    Manager->RebuildBolt();
    // 62 inner points, each with a midpoint and a jitter value for two components: 62 * 2 * 2 =
    // 248. Vibrate is 0 here, but its value is drawn all the same.
    EXPECT_EQ(EngineRandomSeed(), SeedAfter(seed, 248));
    ASSERT_EQ(Manager->PointCount(), 64);
    const TFloat4* p = Manager->Points();
    // Toward (0, 1, 0): the bolt's axis is +Y, wavering sideways in x and z; both ends on the axis.
    EXPECT_NEAR(p[0].X, 0, 1e-6);
    EXPECT_NEAR(p[0].Z, 0, 1e-6);
    EXPECT_NEAR(p[63].X, 0, 1e-6);
    // The step is the target's length over the number of points, not over the number of gaps, so
    // the last point ends at 63/64 of the way.
    EXPECT_NEAR(p[63].Y, 63.0 / 64, 1e-6);
    EXPECT_NEAR(p[63].Z, 0, 1e-6);
    double sideways = 0;
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(p[i].Y, i / 64.0, 1e-6) << i;
        sideways = std::max(sideways, std::hypot(double(p[i].X), double(p[i].Z)));
    }
    // Without a lower bound a perfectly straight bolt would pass as well.
    EXPECT_GT(sideways, 0.01);
    EXPECT_LT(sideways, 1.0);
}

TEST_F(ThorFX, DepthFirstLeftBeforeRightWithTheJitterKeptInThePoint) {
    // Five points, target along +Z (no turn): per component Subdivide(0, 4), then its left half
    // (0, 2), then its right half (2, 4).
    Manager->SetMaxpoints(5);
    Manager->SetWildness(2);
    Manager->SetVibrate(0.5f);
    SetTarget(0, 0, 10);
    const uint32_t seed = EngineRandomSeed();
    Manager->RebuildBolt();
    SetEngineRandomSeed(seed);
    // The midpoint is the mean of both ends plus an offset of up to half of span times Wildness.
    // For the first cut that is 0.8 * 2 = 1.6, so up to 0.8 either way. The span passes through
    // float first because the comparison below is exact and must round alike.
    const auto midpoint = [](double ASpan, float ALo, float AHi) {
        const double wild = double(static_cast<float>(ASpan)) * 2;
        return static_cast<float>(EngineRandom() * wild + (double(ALo) + AHi) / 2 - wild / 2);
    };
    // Vibrate of 0.5 shifts the point by up to 0.25 either way.
    const auto jitter = [](float AMid) { return static_cast<float>(EngineRandom() * 0.5 - 0.25 + AMid); };
    // All of x is finished before y begins, six values for each.
    for (int c = 0; c < 2; ++c) {
        float expected[5] = {0, 0, 0, 0, 0};
        // The span is the distance in indices over the number of points, 4/5; the target's length
        // of 10 does not enter into it.
        const float mid2 = midpoint(4.0 / 5, 0, 0);
        expected[2] = jitter(mid2);
        // The halves start from the undisturbed midpoint, not from the jittered point.
        expected[1] = jitter(midpoint(2.0 / 5, 0, mid2));
        // The right half runs from the midpoint back to the axis, and comes after the left half
        // because the draws must be in that order.
        expected[3] = jitter(midpoint(2.0 / 5, mid2, 0));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Manager->Points()[i][c], expected[i]) << "component " << c << " point " << i;
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Manager->Points()[i].Z, i * 2.0f);
}

TEST_F(ThorFX, TwoPointsCopyTheEndBackOverTheStart) {
    Manager->SetMaxpoints(2);
    Manager->SetWildness(3);
    Manager->SetVibrate(5);
    // Length 4 over two points gives a step of 2. The start must come out at exactly 0 in spite of
    // the strong Wildness and Vibrate set above.
    SetTarget(0, 0, 4);
    const uint32_t seed = EngineRandomSeed();
    Manager->RebuildBolt();
    EXPECT_EQ(EngineRandomSeed(), SeedAfter(seed, 4));
    EXPECT_TRUE(Float4Equal(Manager->Points()[0], TFloat4{0, 0, 0, 0}));
    EXPECT_TRUE(Float4Equal(Manager->Points()[1], TFloat4{0, 0, 2, 0}));
}

TEST_F(ThorFX, CalcPointHandlerSeesEveryPointAndCanStraightenTheBolt) {
    Manager->SetWildness(10);
    Manager->SetVibrate(3);
    SetTarget(0, 0, 5);
    std::vector<int32_t> seen;
    // x and y are references into the point being built, so setting them to 0 removes the wavering
    // of that point. The third coordinate is left alone and keeps its place along the bolt.
    Manager->OnCalcPoint = [&](TObject* ASender, int32_t APointNo, float& x, float& y, float&) {
        EXPECT_EQ(ASender, Manager);
        seen.push_back(APointNo);
        x = y = 0;
    };
    Manager->RebuildBolt();
    ASSERT_EQ(seen.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
        EXPECT_TRUE(Float4Equal(Manager->Points()[i], TFloat4{0, 0, static_cast<float>(i / 64.0 * 5), 0}))
            << i;
    }
}

/// A handler that changes Maxpoints from inside a rebuild, when it sees point At.
struct TResizeCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* Name;
    int32_t At;
    int32_t NewMaxpoints;
    int32_t ExpectedPointCount; ///< points valid after that rebuild
};

// Lowering cuts the valid points to the new number, whether or not the rebuild has passed it.
// Raising from 64 to 100 leaves 64, because a running rebuild does not grow beyond the count it
// started with.
const TResizeCase kResizeCases[] = {
    {"LowerBelowThePointBeingBuilt", 10, 4, 4},
    {"LowerToOneAtTheFirstPoint", 0, 1, 1},
    {"LowerAboveThePointBeingBuilt", 5, 32, 32},
    {"LowerAtTheLastPoint", 63, 8, 8},
    {"Raise", 10, 100, 64},
};

class ThorResize : public ThorFX, public testing::WithParamInterface<TResizeCase> {};

TEST_P(ThorResize, AHandlerThatChangesMaxpointsNeverTakesTheBoltBeyondItsArray) {
    const TResizeCase& c = GetParam();
    Manager->SetVibrate(0.5f);
    SetTarget(0, 0, 5);
    std::vector<int32_t> seen;
    Manager->OnCalcPoint = [&](TObject*, int32_t APointNo, float&, float&, float&) {
        seen.push_back(APointNo);
        // Changes the capacity while RebuildBolt is still looping over the points.
        if (APointNo == c.At)
            Manager->SetMaxpoints(c.NewMaxpoints);
    };
    Manager->RebuildBolt();
    EXPECT_EQ(Manager->Maxpoints(), c.NewMaxpoints);
    EXPECT_EQ(Manager->PointCount(), c.ExpectedPointCount);
    // Points already handed out cannot be taken back: lowering to 4 at point 10 has shown 11 of
    // them. Lowering to 32 at point 5 lets the rebuild go on to the 32nd.
    EXPECT_EQ(seen.size(), static_cast<size_t>(std::max(c.At + 1, c.ExpectedPointCount)))
        << "no point is built past the end of the array";
    // The points kept are the ones built, spaced as the rebuild began, aimed at the target (+Z).
    for (int32_t i = 0; i < Manager->PointCount(); ++i)
        EXPECT_NEAR(Manager->Points()[i].Z, i / 64.0 * 5, 1e-5) << i;

    // Drawing reads exactly the points that are valid: one core vertex and one glow per point (a
    // single point is no bolt and draws nothing).
    const int drawn = c.ExpectedPointCount > 1 ? c.ExpectedPointCount : 0;
    auto* node = new TRecordingNode(&Form);
    auto* effect = new TGLBThorFX(dynamic_cast<TGLObjectEffects*>(node->Effects()));
    effect->SetManager(Manager);
    test::TFakeSceneBuffer buffer;
    TRenderContextInfo rci{};
    rci.EyeDirection = TFloat4{0, 0, -1, 0};
    {
        TGLRecorder gl;
        effect->DrawEffect(&buffer, rci);
        EXPECT_EQ(gl.Count("glBegin(GL_TRIANGLE_FAN)"), drawn);
        // Eleven vertices per point: one in the core line, then the centre and nine rim vertices
        // of its glow.
        EXPECT_EQ(gl.Count("glVertex3f"), drawn * 11);
    }

    // The next rebuild runs over the new count.
    seen.clear();
    // Replaces the first handler, which would change Maxpoints again during this rebuild.
    Manager->OnCalcPoint = [&](TObject*, int32_t APointNo, float&, float&, float&) {
        seen.push_back(APointNo);
    };
    Manager->RebuildBolt();
    EXPECT_EQ(Manager->PointCount(), c.NewMaxpoints);
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.NewMaxpoints));
}

INSTANTIATE_TEST_SUITE_P(Handlers, ThorResize, testing::ValuesIn(kResizeCases),
                         [](const testing::TestParamInfo<TResizeCase>& AInfo) { return AInfo.param.Name; });

TEST_F(ThorFX, CalmBoltRunsStraightTowardAnyTarget) {
    Manager->SetWildness(0);
    // The direction is (0.6, 0, 0.8). Point 32 lies at 32/64 * 5 = 2.5 along it, that is at (1.5,
    // 0, 2).
    SetTarget(3, 0, 4); // length 5
    Manager->RebuildBolt();
    for (int i = 0; i < 64; ++i) {
        const TFloat4& p = Manager->Points()[i];
        const double along = i / 64.0 * 5;
        EXPECT_NEAR(p.X, along * 0.6, 1e-5) << i;
        EXPECT_NEAR(p.Y, 0, 1e-5) << i;
        EXPECT_NEAR(p.Z, along * 0.8, 1e-5) << i;
    }
}

TEST_F(ThorFX, ZeroTargetKeepsTheBoltFiniteAlongZ) {
    // A target of length 0 has no direction to normalise, so a division by that length would show
    // up here as a value that is not finite. The bolt may still waver in x and y.
    SetTarget(0, 0, 0);
    Manager->RebuildBolt();
    for (int i = 0; i < 64; ++i) {
        const TFloat4& p = Manager->Points()[i];
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << i;
        EXPECT_EQ(p.Z, 0.0f) << i;
    }
}

TEST_F(ThorFX, MaxpointsStaysPositiveAndBoundsThePointCount) {
    Manager->RebuildBolt();
    // Takes effect on the existing points at once, without a rebuild.
    Manager->SetMaxpoints(10);
    EXPECT_EQ(Manager->PointCount(), 10);
    // The smallest capacity is 1, so zero and negative values both end there.
    Manager->SetMaxpoints(0);
    EXPECT_EQ(Manager->Maxpoints(), 1);
    EXPECT_EQ(Manager->PointCount(), 1);
    Manager->SetMaxpoints(-7);
    EXPECT_EQ(Manager->Maxpoints(), 1);
    // A single point has nothing to subdivide and stays at the origin although Wildness is 1.
    Manager->RebuildBolt();
    EXPECT_EQ(Manager->PointCount(), 1);
    EXPECT_TRUE(Float4Equal(Manager->Points()[0], TFloat4{0, 0, 0, 0}));
}

TEST_F(ThorFX, TheCadencerRebuildsTheBoltOnEveryStep) {
    auto* cadencer = new TGLCadencer(&Form);
    cadencer->SetMode(TGLCadencerMode::cmManual);
    Manager->SetCadencer(cadencer);
    const uint32_t seed = EngineRandomSeed();
    cadencer->Advance();
    cadencer->Advance();
    EXPECT_EQ(Manager->PointCount(), 64);
    EXPECT_EQ(EngineRandomSeed(), SeedAfter(seed, 2 * 248));
    // The manager must forget a cadencer that is deleted before it.
    delete cadencer;
    EXPECT_EQ(Manager->Cadencer(), nullptr);
}

TEST_F(ThorFX, PausedKeepsTheBoltButStillSignalsCarriers) {
    auto* node = new TRecordingNode(&Form);
    auto* effect = new TGLBThorFX(dynamic_cast<TGLObjectEffects*>(node->Effects()));
    effect->SetManager(Manager);
    Manager->SetDisabled(true); // changes nothing
    Manager->Tick(TTickTimes{0.1, 0.1});
    ASSERT_EQ(Manager->PointCount(), 64);
    // Copies the points, since the manager would overwrite the array behind the pointer.
    const std::vector<TFloat4> before(Manager->Points(), Manager->Points() + 64);
    Manager->SetPaused(true);
    const uint32_t seed = EngineRandomSeed();
    Manager->Tick(TTickTimes{0.1, 0.2});
    // An unchanged seed shows that no rebuild took place, even one that happened to give similar
    // points.
    EXPECT_EQ(EngineRandomSeed(), seed);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(Float4Equal(Manager->Points()[i], before[static_cast<size_t>(i)])) << i;
    // One entry per tick, the paused one included, so carriers are still notified.
    EXPECT_EQ(node->Signals, (std::vector<TObject*>{effect, effect}));
}

// ---- Drawing ----

class ThorDraw : public ThorFX {
protected:
    void SetUp() override {
        // The base version seeds the random source and would otherwise be skipped, as this one
        // overrides it.
        ThorFX::SetUp();
        Rci.EyeDirection = TFloat4{0, 0, -1, 0};
        Effect = new TGLBThorFX(dynamic_cast<TGLObjectEffects*>(Node->Effects()));
        Effect->SetManager(Manager);
        // Four calm points at z = 0, 1, 2, 3.
        Manager->SetMaxpoints(4);
        Manager->SetWildness(0);
        SetTarget(0, 0, 4);
    }
    // The state calls made on each draw with a manager, before it matters whether there are
    // points. The two pushes are undone by the last two calls of the log.
    static Lines Opening() {
        return {"glPushAttrib(GL_ALL_ATTRIB_BITS)",
                "glPushMatrix()",
                "glDisable(GL_CULL_FACE)",
                "glDisable(GL_TEXTURE_2D)",
                "glDisable(GL_LIGHTING)",
                "glBlendFunc(GL_SRC_ALPHA, GL_ONE)",
                "glEnable(GL_BLEND)"};
    }
    TRecordingNode* Node = new TRecordingNode(&Form);
    TGLBThorFX* Effect = nullptr;
    test::TFakeSceneBuffer Buffer;
    TRenderContextInfo Rci{};
};

TEST_F(ThorDraw, CoreLineThenGlowOctagonsFarthestFirst) {
    Manager->RebuildBolt();
    TGLRecorder gl;
    Effect->DrawEffect(&Buffer, Rci);

    Lines expected = Opening();
    expected.push_back(Call("glGetFloatv", GL_MODELVIEW_MATRIX, Ptr));
    expected.emplace_back("glPushMatrix()");
    // A second pair of pushes encloses the bolt itself, here matrix first and attributes second,
    // so the pops at the end mirror all four.
    expected.push_back(Call("glPushAttrib", GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT |
                                                GL_COLOR_BUFFER_BIT));
    expected.insert(expected.end(),
                    {"glBlendFunc(GL_SRC_ALPHA, GL_ONE)", "glEnable(GL_BLEND)", "glEnable(GL_LINE_SMOOTH)",
                     "glDisable(GL_LIGHTING)", "glDepthFunc(GL_LEQUAL)", "glLineWidth(3)",
                     "glDisable(GL_BLEND)", "glColor4fv([1, 1, 1, 1])", "glBegin(GL_LINE_STRIP)"});
    for (int i = 0; i < 4; ++i)
        expected.push_back(Call("glVertex3f", 0.0f, 0.0f, float(i)));
    expected.emplace_back("glEnd()");
    // The core line was drawn opaque; the glows need blending again to add their light to it.
    expected.emplace_back("glEnable(GL_BLEND)");
    // Looking down -z, the point at z = 0 is the farthest: drawn first.
    const float r = 0.2f;
    // Counting upward is the same as far to near only because the eye looks along -z. A different
    // eye direction would change the order of the fans.
    for (int i = 0; i < 4; ++i) {
        const auto z = float(i);
        // The centre takes the inner colour and the rim the outer one, whose alpha is 0, so the
        // glow fades out toward its edge.
        expected.insert(expected.end(), {"glBegin(GL_TRIANGLE_FAN)", "glColor4fv([1, 1, 1, 1])",
                                         Call("glVertex3f", 0.0f, 0.0f, z), "glColor4fv([0, 0, 1, 0])"});
        // Corners sit at (1, 1), about 1.414 from the centre, and the points between them at 1.4,
        // which makes a nearly regular octagon. The ninth entry repeats the first to close the
        // fan.
        const float rim[9][2] = {{1, 1},     {1.4f, 0}, {1, -1},   {0, -1.4f}, {-1, -1},
                                 {-1.4f, 0}, {-1, 1},   {0, 1.4f}, {1, 1}};
        for (const auto& c : rim)
            expected.push_back(
                Call("glVertex3f", 0.0f + c[0] * r + c[1] * 0.0f, 0.0f + c[0] * 0.0f + c[1] * r, z));
        expected.emplace_back("glEnd()");
    }
    expected.insert(expected.end(), {"glPopAttrib()", "glPopMatrix()", "glPopMatrix()", "glPopAttrib()"});
    // Compares the complete log, so an extra call or a changed order fails as well as a wrong
    // value.
    EXPECT_EQ(gl.Log(), expected);
}

TEST_F(ThorDraw, SwitchesAndMissingPointsLeaveOutTheirParts) {
    {
        TGLRecorder gl; // not ticked yet: no points
        // Without points the outer state is still saved, set and restored, but nothing is drawn in
        // between.
        Effect->DrawEffect(&Buffer, Rci);
        Lines expected = Opening();
        expected.insert(expected.end(), {"glPopMatrix()", "glPopAttrib()"});
        EXPECT_EQ(gl.Log(), expected);
    }
    Manager->RebuildBolt();
    Manager->SetCore(false);
    {
        TGLRecorder gl;
        Effect->DrawEffect(&Buffer, Rci);
        EXPECT_EQ(gl.Count("glBegin(GL_LINE_STRIP)"), 0);
        EXPECT_EQ(gl.Count("glBegin(GL_TRIANGLE_FAN)"), 4);
    }
    Manager->SetCore(true);
    Manager->SetGlow(false);
    {
        TGLRecorder gl;
        Effect->DrawEffect(&Buffer, Rci);
        EXPECT_EQ(gl.Count("glBegin(GL_LINE_STRIP)"), 1);
        EXPECT_EQ(gl.Count("glBegin(GL_TRIANGLE_FAN)"), 0);
    }
    // Without a manager the effect returns before touching any GL state.
    Effect->SetManager(nullptr);
    {
        TGLRecorder gl;
        Effect->DrawEffect(&Buffer, Rci);
        EXPECT_TRUE(gl.Log().empty());
    }
}

} // namespace
} // namespace vorlgl
