/*
 * Checks the GLU calls an annulus makes for its parts, and the setters, extents and published
 * properties behind them. Draw() records one DrawGeometry() call through the fixture's recorder,
 * and the tests compare the whole log or only the calls they care about. Quadric orientation is
 * the thread through the drawing tests: it is set once from the node's normal direction and turned
 * around before the bottom ring and the inner sides.
 */
#include "objects/annulus.h"
#include "support/fake_property_reader.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlgl {
namespace {

class AnnulusTest : public ::testing::Test {
protected:
    // Clearing first means that later queries on Gl also cover this draw alone.
    std::vector<std::string> Draw(TAnnulus& AAnnulus) {
        Gl.ClearLog();
        AAnnulus.DrawGeometry(Rci);
        return Gl.Log();
    }

    TGLRecorder Gl;
    TRenderContextInfo Rci{};
};

TEST_F(AnnulusTest, AllPartsInOrderWithTheirTransforms) {
    TAnnulus annulus(nullptr);
    annulus.SetBottomRadius(22);
    annulus.SetTopRadius(22);
    annulus.SetBottomInnerRadius(21);
    annulus.SetTopInnerRadius(21);
    annulus.SetSlices(256);
    // The rotation by -90 about x turns the quadric's z axis onto the node's y axis, and the shift
    // by -0.5 centres the height of 1. The top ring is drawn one unit further up inside its own
    // push and pop, so the bottom ring lands at the cylinder's base again. Outer sides and top
    // ring come before the turn to GLU_INSIDE, bottom ring and inner sides after it.
    EXPECT_EQ(Draw(annulus), (std::vector<std::string>{
                                 Call("glPushMatrix"),
                                 Call("gluNewQuadric"),
                                 Call("gluQuadricDrawStyle", Ptr, GLU_FILL),
                                 Call("gluQuadricNormals", Ptr, GLU_SMOOTH),
                                 Call("gluQuadricOrientation", Ptr, GLU_OUTSIDE),
                                 Call("gluQuadricTexture", Ptr, GL_TRUE),
                                 Call("glRotatef", -90, 1, 0, 0),
                                 Call("glTranslatef", 0, 0, -0.5),
                                 Call("gluCylinder", Ptr, 22, 22, 1, 256, 4),
                                 Call("glPushMatrix"),
                                 Call("glTranslatef", 0, 0, 1),
                                 Call("gluDisk", Ptr, 21, 22, 256, 1),
                                 Call("glPopMatrix"),
                                 Call("gluQuadricOrientation", Ptr, GLU_INSIDE),
                                 Call("gluDisk", Ptr, 21, 22, 256, 1),
                                 Call("gluCylinder", Ptr, 21, 21, 1, 256, 4),
                                 Call("gluDeleteQuadric", Ptr),
                                 Call("glPopMatrix"),
                             }));
    // The quadric must have been deleted and the pushes matched by pops, leaving just the base
    // matrix on the stack.
    EXPECT_EQ(Gl.LiveGluObjects(), 0u);
    EXPECT_EQ(Gl.MatrixDepth(GL_MODELVIEW), 1);
}

TEST_F(AnnulusTest, OuterSidesOnlyNeverInvertsTheOrientation) {
    TAnnulus annulus(nullptr);
    annulus.SetParts({TAnnulusPart::anOuterSides});
    Draw(annulus);
    EXPECT_EQ(Gl.Count("gluCylinder"), 1);
    EXPECT_EQ(Gl.Count("gluDisk"), 0);
    // The single entry comes from setting up the quadric.
    EXPECT_EQ(Gl.Log("gluQuadricOrientation"),
              (std::vector<std::string>{Call("gluQuadricOrientation", Ptr, GLU_OUTSIDE)}));
}

TEST_F(AnnulusTest, BottomOnlyInvertsThenDrawsTheBottomRing) {
    TAnnulus annulus(nullptr);
    annulus.SetParts({TAnnulusPart::anBottom});
    annulus.SetBottomInnerRadius(0.25f);
    Draw(annulus);
    // The ring runs from the given inner radius 0.25 to the default outer radius 0.5. It needs the
    // turn because its normals have to face down, away from the body.
    EXPECT_EQ(Gl.Log({"gluQuadricOrientation", "gluDisk", "gluCylinder"}),
              (std::vector<std::string>{Call("gluQuadricOrientation", Ptr, GLU_OUTSIDE),
                                        Call("gluQuadricOrientation", Ptr, GLU_INSIDE),
                                        Call("gluDisk", Ptr, 0.25, 0.5, 16, 1)}));
}

TEST_F(AnnulusTest, QuadricSettingsFollowTheNode) {
    TAnnulus annulus(nullptr);
    annulus.SetNormalDirection(TNormalDirection::ndInside);
    annulus.SetNormals(TNormalSmoothing::nsFlat);
    annulus.SetParts({TAnnulusPart::anInnerSides});
    Draw(annulus);
    // With normals inside, the starting orientation is already GLU_INSIDE, so turning it for the
    // inner sides gives GLU_OUTSIDE.
    EXPECT_EQ(Gl.Log({"gluQuadricNormals", "gluQuadricOrientation"}),
              (std::vector<std::string>{Call("gluQuadricNormals", Ptr, GLU_FLAT),
                                        Call("gluQuadricOrientation", Ptr, GLU_INSIDE),
                                        Call("gluQuadricOrientation", Ptr, GLU_OUTSIDE)}));
    annulus.SetNormals(TNormalSmoothing::nsNone);
    Draw(annulus);
    EXPECT_EQ(Gl.Log("gluQuadricNormals"),
              (std::vector<std::string>{Call("gluQuadricNormals", Ptr, GLU_NONE)}));
}

TEST_F(AnnulusTest, SettersAndExtents) {
    TAnnulus annulus(nullptr);
    // Loop counts below 1 are raised to 1, for zero and negative values alike.
    annulus.SetLoops(0);
    EXPECT_EQ(annulus.Loops(), 1);
    annulus.SetLoops(-2);
    EXPECT_EQ(annulus.Loops(), 1);
    annulus.SetLoops(3);
    EXPECT_EQ(annulus.Loops(), 3);

    annulus.SetTopRadius(1);
    annulus.SetBottomRadius(2);
    annulus.SetHeight(4);
    // The larger radius, 2, gives X and Z, and half the height, 4 / 2, gives Y.
    EXPECT_TRUE(Float4Equal(annulus.AxisAlignedHalfExtents(), TFloat4{2, 2, 2, 0}));
    // The scale multiplies each half extent: 2 * 1, 2 * 0.5 and 2 * 3.
    annulus.Scale()->SetXYZW(1, 0.5f, 3, 0);
    EXPECT_TRUE(Float4Equal(annulus.AxisAlignedHalfExtents(), TFloat4{2, 1, 6, 0}));
}

TEST_F(AnnulusTest, PublishedProperties) {
    TAnnulus annulus(nullptr);
    test::TFakePropertyReader reader;
    // Pairs a published name with its getter, so one loop can show that the name reaches the right
    // field.
    struct TFloatCase {
        const char* Name;
        float (TAnnulus::*Get)() const;
    };
    const TFloatCase floats[] = {{"BottomRadius", &TAnnulus::BottomRadius},
                                 {"TopRadius", &TAnnulus::TopRadius},
                                 {"BottomInnerRadius", &TAnnulus::BottomInnerRadius},
                                 {"TopInnerRadius", &TAnnulus::TopInnerRadius},
                                 {"Height", &TAnnulus::Height}};
    for (const TFloatCase& c : floats) {
        // 7.25 has an exact binary form, so the comparison needs no tolerance.
        reader.Float = 7.25;
        EXPECT_TRUE(annulus.ReadProperty(c.Name, reader)) << c.Name;
        EXPECT_EQ((annulus.*c.Get)(), 7.25f) << c.Name;
    }
    reader.Integer = 256;
    EXPECT_TRUE(annulus.ReadProperty("Slices", reader));
    EXPECT_EQ(annulus.Slices(), 256);
    reader.Set = {"anTop", "anBottom"};
    EXPECT_TRUE(annulus.ReadProperty("Parts", reader));
    EXPECT_EQ(annulus.Parts(), (TAnnulusParts{TAnnulusPart::anTop, TAnnulusPart::anBottom}));
    // An unknown name is reported by returning false, not by throwing.
    EXPECT_FALSE(annulus.ReadProperty("Radius", reader));
}

} // namespace
} // namespace vorlgl
