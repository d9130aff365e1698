/*
 * Checks the sphere's geometry, caps, setters, properties and ray test, and that its drawing is
 * compiled into a display list and replayed. Draw() records a direct DrawGeometry() call, and
 * Triple() and Primitives() turn the log into points and vertex counts. The sphere is sent as one
 * triangle strip per stack on a unit sphere, with the radius applied by glScalef, so vertices and
 * normals can be compared directly. The list test works without the fixture and goes through
 * RenderContent() with an active context instead, since display lists belong to a context.
 */
#include "base/exceptions.h"
#include "gl/gl_state.h"
#include "objects/sphere.h"
#include "support/fake_context.h"
#include "support/fake_property_reader.h"
#include "support/gl_recorder.h"
#include "texture/tex_coords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

/// Recording table with texture coordinates reaching OpenGL, as under an enabled texture.
class SphereTest : public ::testing::Test {
protected:
    SphereTest() { MapTexCoordsMain(); }
    // The routing outlives the fixture unless it is switched off here.
    ~SphereTest() override { MapTexCoordsOff(); }

    void Draw(TSphere& ASphere) {
        Gl.ClearLog();
        ASphere.DrawGeometry(Rci);
    }
    /// The three floats behind a pointer argument (glVertex3fv, glNormal3fv).
    static TFloat3 Triple(const TGLCall* ACall) {
        // The at() calls throw if fewer than three values were recorded, instead of reading past
        // the end.
        const std::vector<double>& v = ACall->Args[0].Values;
        return {float(v.at(0)), float(v.at(1)), float(v.at(2))};
    }
    /// Vertex counts between each glBegin(AMode) and its glEnd.
    std::vector<int> Primitives(GLenum AMode) const {
        std::vector<int> counts;
        bool inside = false;
        for (const TGLCall& call : Gl.Calls()) {
            if (call.Name == "glBegin") {
                // Set anew at each glBegin, so vertices of primitives in another mode are skipped.
                inside = call.Args[0].Number == AMode;
                if (inside)
                    counts.push_back(0);
            } else if (call.Name == "glEnd") {
                inside = false;
            } else if (inside && call.Name == "glVertex3fv") {
                ++counts.back();
            }
        }
        return counts;
    }

    TGLRecorder Gl;
    TRenderContextInfo Rci{};
};

TEST_F(SphereTest, DefaultSphereIsSixteenStripsOfThirtyFourVertices) {
    TSphere sphere(nullptr);
    Draw(sphere);
    // One strip per stack. A strip has two vertices at each of 16 + 1 longitudes, the first
    // longitude being repeated at the end to close the seam, which makes 34.
    EXPECT_EQ(Primitives(GL_TRIANGLE_STRIP), std::vector<int>(16, 34));
    EXPECT_EQ(Gl.Count("glBegin"), 16);
    const std::vector<std::string> log = Gl.Log();
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log[0], Call("glPushAttrib", GL_POLYGON_BIT));
    EXPECT_EQ(log[1], Call("glPushMatrix"));
    EXPECT_EQ(log[2], Call("glScalef", 0.5, 0.5, 0.5));
    EXPECT_EQ(log[log.size() - 2], Call("glPopMatrix"));
    EXPECT_EQ(log.back(), Call("glPopAttrib"));

    // First vertex: the pole, its z a little above 0 since 90 degrees converts to just under pi/2.
    const TGLCall* vertex = Gl.CallsOf("glVertex3fv").front();
    const TFloat3 p = Triple(vertex);
    EXPECT_NEAR(p.X, 0, 1e-12);
    EXPECT_EQ(p.Y, 1.0f);
    EXPECT_GT(p.Z, 1e-8f);
    EXPECT_LT(p.Z, 1.5e-8f);
    EXPECT_EQ(log[4], Call("glTexCoord2f", 0, 1));
    // On a unit sphere the outward normal equals the vertex itself.
    EXPECT_TRUE(Float3Equal(Triple(Gl.CallsOf("glNormal3fv").front()), p));
    EXPECT_EQ(Gl.Count("glFrontFace"), 0);
}

TEST_F(SphereTest, TextureCoordinatesSpanTheBand) {
    TSphere sphere(nullptr);
    sphere.SetSlices(4);
    sphere.SetStacks(2);
    Draw(sphere);
    const std::vector<const TGLCall*> tex = Gl.CallsOf("glTexCoord2f");
    ASSERT_EQ(tex.size(), 20u);
    // Strip 0 alternates t = 1 and t = 0.5, strip 1 t = 0.5 and 0; s climbs 0, 0.25, ... 1.
    for (size_t i = 0; i < tex.size(); ++i) {
        // A strip has 2 * (4 + 1) = 10 entries. Entry 13 is strip 1, slot 3: the integer division
        // 3 / 2 = 1 gives s = 0.25, and t = 1 - 0.5 - 0.5 = 0.
        const size_t strip = i / 10, slot = i % 10;
        EXPECT_EQ(tex[i]->Args[0].Number, 0.25 * double(slot / 2)) << i;
        EXPECT_EQ(tex[i]->Args[1].Number, 1.0 - 0.5 * double(strip) - 0.5 * double(slot % 2)) << i;
    }
    MapTexCoordsOff();
    Draw(sphere);
    EXPECT_EQ(Gl.Count("glTexCoord*"), 0);
    EXPECT_EQ(Gl.Count("glVertex3fv"), 20);
}

TEST_F(SphereTest, RadiusScalesUnitNormals) {
    TSphere sphere(nullptr);
    sphere.SetRadius(2);
    Draw(sphere);
    EXPECT_EQ(Gl.Log("glScalef"), (std::vector<std::string>{Call("glScalef", 2, 2, 2)}));
    // The radius appears only in the scale, so the normals passed keep length 1.
    for (const TGLCall* normal : Gl.CallsOf("glNormal3fv"))
        EXPECT_NEAR(Float3Length(Triple(normal)), 1.0f, 1e-6f);
    const TFloat4 e = sphere.AxisAlignedHalfExtents();
    EXPECT_TRUE(Float4Equal(e, TFloat4{2, 2, 2, 0}));
}

TEST_F(SphereTest, InwardSphereNegatesNormalsAndTurnsFrontFaceTwice) {
    TSphere outward(nullptr), inward(nullptr);
    inward.SetNormalDirection(TNormalDirection::ndInside);
    Draw(outward);
    const std::vector<std::string> outwardVertices = Gl.Log("glVertex3fv");
    // The recorded calls depend on the front face at the start, so it must be counter-clockwise
    // before the inward sphere is drawn.
    ASSERT_TRUE(IsFrontFaceCCW());
    Draw(inward);
    EXPECT_TRUE(IsFrontFaceCCW());
    EXPECT_EQ(Gl.Log("glVertex3fv"), outwardVertices);
    EXPECT_EQ(Gl.Log("glFrontFace"),
              (std::vector<std::string>{Call("glFrontFace", GL_CW), Call("glFrontFace", GL_CCW)}));
    const std::vector<std::string> log = Gl.Log();
    // The first turn directly follows the attribute push, and the second comes just before the
    // matrix and attribute pops.
    EXPECT_EQ(log[1], Call("glFrontFace", GL_CW));
    EXPECT_EQ(log[log.size() - 3], Call("glFrontFace", GL_CCW));
    const std::vector<const TGLCall*> vertices = Gl.CallsOf("glVertex3fv");
    const std::vector<const TGLCall*> normals = Gl.CallsOf("glNormal3fv");
    ASSERT_EQ(vertices.size(), normals.size());
    // A sample of the 544 vertices is enough. The step of 37 is 3 more than a strip's 34, so the
    // position within the strip shifts each time and both edges of the strips get tested.
    for (size_t i = 0; i < vertices.size(); i += 37) {
        TFloat3 n = Triple(normals[i]);
        Float3Negate(&n);
        EXPECT_TRUE(Float3Equal(n, Triple(vertices[i]))) << i;
    }
}

TEST_F(SphereTest, HalfSphereFromStartToStopLiesOnPlusX) {
    TSphere sphere(nullptr);
    // Longitudes from 0 to 180 cover the half with x at or above 0; the tolerance below absorbs
    // the rounding at 180 degrees.
    sphere.SetStop(180);
    Draw(sphere);
    for (const TGLCall* vertex : Gl.CallsOf("glVertex3fv"))
        EXPECT_GE(Triple(vertex).X, -1e-6f);
}

// One cap to draw: Top picks the end that is cut back and capped, and Direction decides which way
// the expected normals face.
struct TCapCase {
    const char* Name;
    bool Top;
    TCapType Cap;
    TNormalDirection Direction;
};

// SphereTest already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second copy of that base.
class SphereCapTest : public SphereTest, public ::testing::WithParamInterface<TCapCase> {};

TEST_P(SphereCapTest, CapFanCloseTheBand) {
    const TCapCase& c = GetParam();
    TSphere sphere(nullptr);
    sphere.SetSlices(8);
    sphere.SetStacks(3);
    sphere.SetNormalDirection(c.Direction);
    // The band is cut back to latitude 60 or -60, because a cap is drawn only where the band stops
    // short of the pole.
    if (c.Top) {
        sphere.SetTop(60);
        sphere.SetTopCap(c.Cap);
    } else {
        sphere.SetBottom(-60);
        sphere.SetBottomCap(c.Cap);
    }
    Draw(sphere);
    // With 8 slices a strip has 2 * 9 = 18 vertices and the fan has 9 rim points, the last closing
    // the circle.
    EXPECT_EQ(Primitives(GL_TRIANGLE_STRIP), std::vector<int>(3, 18));
    ASSERT_EQ(Primitives(GL_TRIANGLE_FAN), (std::vector<int>{9}));

    const bool inward = c.Direction == TNormalDirection::ndInside;
    // A top cap faces up and a bottom cap down, and an inward sphere reverses both. For
    // BottomCenterInward, Top is false and inward is true, so they differ and the result is 1.
    const float facing = (c.Top != inward) ? 1.0f : -1.0f;
    const float latitude = float(std::sin(DegreesToRadians32(c.Top ? 60 : -60)));
    // The fan: after the strips at the bottom, before them at the top.
    const std::vector<const TGLCall*> all = Gl.CallsOf("glVertex3fv");
    const size_t first = c.Top ? 0 : all.size() - 9;
    const std::vector<const TGLCall*> normals = Gl.CallsOf("glNormal3f");
    // glNormal3f and glVertex3f are used once each, for the centre of the fan.
    ASSERT_EQ(normals.size(), 1u);
    EXPECT_EQ(normals[0]->Args[1].Number, facing);
    const std::vector<const TGLCall*> vertices = Gl.CallsOf("glVertex3f");
    ASSERT_EQ(vertices.size(), 1u);
    // A flat cap has its centre at the height of the rim, about 0.866 or -0.866, while ctCenter
    // puts it at the sphere's centre, making a cone.
    EXPECT_EQ(vertices[0]->Args[1].Number, c.Cap == TCapType::ctFlat ? latitude : 0.0f);
    const std::vector<const TGLCall*> rimNormals = Gl.CallsOf("glNormal3fv");
    // The strips send their normals through glNormal3fv as well, so the rim's nine are taken from
    // the same end as its vertices.
    const size_t rimBase = c.Top ? 0 : rimNormals.size() - 9;
    for (size_t i = 0; i < 9; ++i) {
        const TFloat3 v = Triple(all[first + i]);
        EXPECT_EQ(v.Y, latitude);
        const TFloat3 n = Triple(rimNormals[rimBase + i]);
        if (c.Cap == TCapType::ctFlat) {
            EXPECT_TRUE(Float3Equal(n, TFloat3{0, facing, 0})) << i;
        } else {
            // The pole's direction with its part along the rim point removed, turned for inward spheres.
            TFloat3 expected = Float3RemoveAlong({0, c.Top ? 1.0f : -1.0f, 0}, v);
            if (inward)
                Float3Negate(&expected);
            EXPECT_TRUE(Float3Equal(n, expected)) << i;
        }
    }
    // The top rim walks from Start up, the bottom rim from Stop down: both start at longitude 0 = 360.
    const TFloat3 second = Triple(all[first + 1]);
    // One slice is 45 degrees, so the second rim point lies at 45 on the top, where x is positive,
    // and at 315 on the bottom, where x is negative. The two fans therefore run in opposite
    // directions.
    EXPECT_GT(c.Top ? second.X : -second.X, 0.0f);
}

// Five of the eight combinations, chosen so that both ends, both cap types and both directions
// occur. Name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Caps, SphereCapTest,
    ::testing::Values(TCapCase{"TopFlat", true, TCapType::ctFlat, TNormalDirection::ndOutside},
                      TCapCase{"TopCenter", true, TCapType::ctCenter, TNormalDirection::ndOutside},
                      TCapCase{"BottomFlat", false, TCapType::ctFlat, TNormalDirection::ndOutside},
                      TCapCase{"BottomCenterInward", false, TCapType::ctCenter, TNormalDirection::ndInside},
                      TCapCase{"TopFlatInward", true, TCapType::ctFlat, TNormalDirection::ndInside}),
    [](const ::testing::TestParamInfo<TCapCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(SphereTest, NoCapAtThePoles) {
    // Top and bottom are left at the poles, so the band has no opening and both cap settings are
    // without effect.
    TSphere sphere(nullptr);
    sphere.SetTopCap(TCapType::ctCenter);
    sphere.SetBottomCap(TCapType::ctFlat);
    Draw(sphere);
    EXPECT_TRUE(Primitives(GL_TRIANGLE_FAN).empty());
}

TEST_F(SphereTest, SetterRules) {
    TSphere sphere(nullptr);
    sphere.SetStop(200);
    // Start may not pass Stop, nor Stop fall below Start. A refused value leaves the old one in
    // place.
    EXPECT_THROW(sphere.SetStart(250), EAssertionFailed);
    EXPECT_EQ(sphere.Start(), 0);
    sphere.SetStart(100);
    EXPECT_THROW(sphere.SetStop(50), EAssertionFailed);
    EXPECT_EQ(sphere.Stop(), 200);
    // The same call was just shown to throw, so this block only has to check that the message
    // names the source file.
    try {
        sphere.SetStop(50);
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("sphere.cpp"), std::string::npos) << e.Message();
    }

    sphere.SetSlices(0);
    EXPECT_EQ(sphere.Slices(), 1);
    sphere.SetStacks(0);
    EXPECT_EQ(sphere.Stacks(), 1);
    // For stacks only zero is replaced; -3 is kept as it is, and drawing then sends no strip at
    // all.
    sphere.SetStacks(-3);
    EXPECT_EQ(sphere.Stacks(), -3);
    Draw(sphere);
    EXPECT_EQ(Gl.Count("glVertex3fv"), 0);
}

TEST_F(SphereTest, PublishedProperties) {
    TSphere sphere(nullptr);
    test::TFakePropertyReader reader;
    reader.Float = 2.0;
    EXPECT_TRUE(sphere.ReadProperty("Radius", reader));
    reader.Integer = 256;
    EXPECT_TRUE(sphere.ReadProperty("Slices", reader));
    EXPECT_TRUE(sphere.ReadProperty("Stacks", reader));
    EXPECT_EQ(sphere.Radius(), 2.0f);
    EXPECT_EQ(sphere.Slices(), 256);
    EXPECT_EQ(sphere.Stacks(), 256);
    // The pole at 90 is the limit, so 91 is refused as a read error.
    reader.Integer = 91;
    EXPECT_THROW(sphere.ReadProperty("Top", reader), EReadError);
    reader.Ident = "ctFlat";
    EXPECT_TRUE(sphere.ReadProperty("BottomCap", reader));
    EXPECT_EQ(sphere.BottomCap(), TCapType::ctFlat);
    reader.Ident = "nsFlat";
    EXPECT_TRUE(sphere.ReadProperty("Normals", reader));
    EXPECT_EQ(sphere.Normals(), TNormalSmoothing::nsFlat);
    // Without this style the sphere is drawn through a display list, as the list test below shows.
    EXPECT_FALSE(sphere.RenderStyle().Contains(TGLObjectStyle::DrawImmediate));
}

TEST_F(SphereTest, RayHitsTheNearSide) {
    TSphere sphere(nullptr);
    sphere.SetRadius(2);
    sphere.Position()->SetPoint3(1, 0, 0);
    TFloat4 point, normal;
    // The ray passes through the centre at x = 1 and meets the sphere at z = 2 and z = -2; the
    // nearer point is reported.
    ASSERT_TRUE(sphere.RayIntersect({1, 0, 10, 1}, {0, 0, -1, 0}, &point, &normal));
    EXPECT_TRUE(Float4Equal(point, TFloat4{1, 0, 2, 1}));
    EXPECT_TRUE(Float4Equal(normal, TFloat4{0, 0, 1, 0}));
    // At x = 4 the ray is 3 away from the centre, more than the radius of 2.
    EXPECT_FALSE(sphere.RayIntersect({4, 0, 10, 1}, {0, 0, -1, 0}, &point, &normal));
}

TEST(SphereListTest, CompiledOnceAndReplayedEveryFrame) {
    TGLRecorder gl;
    test::TFakeContext context;
    test::TActiveContext active(context);
    TSphere sphere(nullptr);
    sphere.SetRadius(2);
    sphere.SetSlices(256);
    sphere.SetStacks(256);
    TRenderContextInfo rci{};
    sphere.RenderContent(rci, true, false);
    EXPECT_EQ(gl.Count("glNewList"), 1);
    EXPECT_EQ(gl.Count("glEndList"), 1);
    EXPECT_EQ(gl.Count("glBegin"), 256);
    // 256 strips of 2 * 257 = 514 vertices make 131584.
    EXPECT_EQ(gl.Count("glVertex3fv"), 131584);
    // The first frame calls the list it has just compiled.
    EXPECT_EQ(gl.Count("glCallList"), 1);

    gl.ClearLog();
    sphere.RenderContent(rci, true, false);
    sphere.RenderContent(rci, true, false);
    EXPECT_EQ(gl.Count("glNewList"), 0);
    EXPECT_EQ(gl.Count("glVertex3fv"), 0);
    EXPECT_EQ(gl.Count("glCallList"), 2);

    // Writing the same value changes nothing; a new value recompiles on the next frame.
    sphere.SetRadius(2);
    sphere.RenderContent(rci, true, false);
    EXPECT_EQ(gl.Count("glNewList"), 0);
    // Two changes before one frame cost a single recompile.
    sphere.SetSlices(8);
    sphere.SetStacks(8);
    sphere.RenderContent(rci, true, false);
    EXPECT_EQ(gl.Count("glNewList"), 1);
    EXPECT_EQ(gl.Count("glVertex3fv"), 8 * 18);
}

} // namespace
} // namespace vorlgl
