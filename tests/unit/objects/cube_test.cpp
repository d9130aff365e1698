/*
 * Checks the immediate-mode geometry of the cube and of the dummy cube, which draws only an edge
 * frame and only when made visible. Draw() empties the recorder and calls DrawGeometry(), after
 * which tests read the log as text or take the numeric arguments to verify planes, winding and
 * edges. Texture coordinates are routed to OpenGL for the life of the fixture, and one test turns
 * them off to see them vanish. The remaining tests cover stored sizes, property reading, half
 * extents, the barycenter and ray hits.
 */
#include "base/exceptions.h"
#include "objects/cube.h"
#include "support/fake_property_reader.h"
#include "support/gl_recorder.h"
#include "texture/color.h"
#include "texture/tex_coords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <string>
#include <vector>

namespace vorlgl {
namespace {

/// Recording table with texture coordinates reaching OpenGL, as under an enabled texture.
class CubeTest : public ::testing::Test {
protected:
    CubeTest() { MapTexCoordsMain(); }
    // The routing is not a member of the fixture, so it has to be switched off here or it would
    // carry over into the next test. The recorder is still alive at this point, since members are
    // destroyed after this body.
    ~CubeTest() override { MapTexCoordsOff(); }

    std::vector<std::string> Draw(TGLBaseSceneObject& ANode) {
        Gl.ClearLog();
        ANode.DrawGeometry(Rci);
        return Gl.Log();
    }

    TGLRecorder Gl;
    TRenderContextInfo Rci{};
};

TEST_F(CubeTest, BarFrontFaceCornersAndTextureCoordinates) {
    TCube bar(nullptr);
    bar.SetCubeHeight(40);
    bar.SetParts({TCubePart::cpFront});
    // Only the height was changed, so x and z stay at half of 1 and y reaches 40 / 2 = 20. The
    // corners start at the upper right and go counter-clockwise as seen from the front, with
    // texture coordinate (1, 1) on that first corner.
    EXPECT_EQ(Draw(bar), (std::vector<std::string>{
                             Call("glBegin", GL_QUADS),
                             Call("glNormal3f", 0, 0, 1),
                             Call("glTexCoord2fv", Values{1, 1}),
                             Call("glVertex3f", 0.5, 20, 0.5),
                             Call("glTexCoord2fv", Values{0, 1}),
                             Call("glVertex3f", -0.5, 20, 0.5),
                             Call("glTexCoord2fv", Values{0, 0}),
                             Call("glVertex3f", -0.5, -20, 0.5),
                             Call("glTexCoord2fv", Values{1, 0}),
                             Call("glVertex3f", 0.5, -20, 0.5),
                             Call("glEnd"),
                         }));
}

TEST_F(CubeTest, AllFacesInTableOrderEachCounterClockwiseFromOutside) {
    TCube cube(nullptr);
    // Three different sizes make a swapped axis visible in the corner positions.
    cube.SetCubeWidth(2);
    cube.SetCubeHeight(4);
    cube.SetCubeDepth(6);
    Draw(cube);
    // The faces come as front, back, left, right, top, bottom; the loop below relies on one normal
    // and four vertices per face in the same order.
    EXPECT_EQ(Gl.Log("glNormal3f"),
              (std::vector<std::string>{Call("glNormal3f", 0, 0, 1), Call("glNormal3f", 0, 0, -1),
                                        Call("glNormal3f", -1, 0, 0), Call("glNormal3f", 1, 0, 0),
                                        Call("glNormal3f", 0, 1, 0), Call("glNormal3f", 0, -1, 0)}));
    const std::vector<const TGLCall*> vertices = Gl.CallsOf("glVertex3f");
    const std::vector<const TGLCall*> normals = Gl.CallsOf("glNormal3f");
    // Six faces with four corners each. This has to be an ASSERT because the loop indexes up to
    // entry 23.
    ASSERT_EQ(vertices.size(), 24u);
    ASSERT_EQ(Gl.Count("glTexCoord2fv"), 24);
    for (int face = 0; face < 6; ++face) {
        double p[4][3];
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                p[i][k] = vertices[face * 4 + i]->Args[k].Number;
        // Every corner lies on the face's plane, at the half size along the normal.
        const double n[3] = {normals[face]->Args[0].Number, normals[face]->Args[1].Number,
                             normals[face]->Args[2].Number};
        // Half of the width 2, height 4 and depth 6 set above.
        const double half[3] = {1, 2, 3};
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k) {
                // Only the axis along the normal is fixed for a face. On the front face the normal
                // is (0, 0, 1), so each corner must have z = 3 while x and y are free.
                if (n[k] != 0) {
                    EXPECT_EQ(p[i][k], n[k] * half[k]) << "face " << face;
                }
            }
        }
        // (p1 - p0) x (p2 - p0) points along the outward normal: counter-clockwise seen from outside.
        const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // For the front face p0 = (1, 2, 3), p1 = (-1, 2, 3) and p2 = (-1, -2, 3), so a = (-2, 0,
        // 0), b = (-2, -4, 0) and the cross product is (0, 0, 8). Its dot product with the normal
        // is 8; a clockwise face would give a negative number.
        const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        EXPECT_GT(c[0] * n[0] + c[1] * n[1] + c[2] * n[2], 0) << "face " << face;
    }
}

TEST_F(CubeTest, PartsSelectFaces) {
    TCube cube(nullptr);
    cube.SetParts({});
    // With no parts the begin and end pair is still sent, just with nothing between.
    EXPECT_EQ(Draw(cube), (std::vector<std::string>{Call("glBegin", GL_QUADS), Call("glEnd")}));

    cube.SetParts({TCubePart::cpTop});
    const std::vector<std::string> log = Draw(cube);
    // One glBegin, one normal, four pairs of texture coordinate and vertex, and one glEnd make 11.
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[1], Call("glNormal3f", 0, 1, 0));
    EXPECT_EQ(
        Gl.Log("glVertex3f"),
        (std::vector<std::string>{Call("glVertex3f", -0.5, 0.5, -0.5), Call("glVertex3f", -0.5, 0.5, 0.5),
                                  Call("glVertex3f", 0.5, 0.5, 0.5), Call("glVertex3f", 0.5, 0.5, -0.5)}));
}

TEST_F(CubeTest, InsideFlipsNormalsOnly) {
    TCube outside(nullptr), inside(nullptr);
    inside.SetNormalDirection(TNormalDirection::ndInside);
    Draw(outside);
    // These logs are copied now because the next Draw() clears the recorder.
    const std::vector<std::string> outsideVertices = Gl.Log("glVertex3f");
    const std::vector<std::string> outsideNormals = Gl.Log("glNormal3f");
    Draw(inside);
    // Equal vertices in equal order mean that the winding is unchanged too.
    EXPECT_EQ(Gl.Log("glVertex3f"), outsideVertices);
    const std::vector<std::string> insideNormals = Gl.Log("glNormal3f");
    ASSERT_EQ(insideNormals.size(), 6u);
    EXPECT_EQ(insideNormals[0], Call("glNormal3f", 0, 0, -1));
    EXPECT_NE(insideNormals, outsideNormals);
}

TEST_F(CubeTest, NoTextureCoordinatesWhileTheDispatchIsOff) {
    TCube cube(nullptr);
    MapTexCoordsOff();
    Draw(cube);
    EXPECT_EQ(Gl.Count("glTexCoord*"), 0);
    EXPECT_EQ(Gl.Count("glVertex3f"), 24);
}

TEST_F(CubeTest, CubeSizePayload) {
    TCube cube(nullptr);
    // A cube of default size has nothing to store; reading a different size below changes that.
    EXPECT_FALSE(cube.CubeSizeStored());
    test::TFakePropertyReader reader;
    // Four bytes each for width, height and depth, in that order.
    reader.Binary = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0x42, 0x00, 0x00, 0x80, 0x3f};
    EXPECT_TRUE(cube.ReadProperty("CubeSize", reader));
    EXPECT_EQ(cube.CubeWidth(), 1.0f);
    EXPECT_EQ(cube.CubeHeight(), 40.0f);
    EXPECT_EQ(cube.CubeDepth(), 1.0f);
    EXPECT_TRUE(cube.CubeSizeStored());
    // Writing gives back exactly the bytes that were read.
    EXPECT_EQ(cube.CubeSizeData(), reader.Binary);

    // Eleven bytes no longer make three values, so the read throws and the size read before stays
    // in place.
    reader.Binary.pop_back();
    EXPECT_THROW(cube.ReadProperty("CubeSize", reader), EReadError);
    EXPECT_EQ(cube.CubeHeight(), 40.0f);
}

TEST_F(CubeTest, PublishedProperties) {
    TCube cube(nullptr);
    test::TFakePropertyReader reader;
    reader.Set = {"cpTop", "cpRight"};
    EXPECT_TRUE(cube.ReadProperty("Parts", reader));
    EXPECT_EQ(cube.Parts(), (TCubeParts{TCubePart::cpTop, TCubePart::cpRight}));
    // An unknown element name is an error, unlike an unknown property name, which only returns
    // false.
    reader.Set = {"cpMiddle"};
    EXPECT_THROW(cube.ReadProperty("Parts", reader), EReadError);
    reader.Ident = "ndInside";
    EXPECT_TRUE(cube.ReadProperty("NormalDirection", reader));
    EXPECT_EQ(cube.NormalDirection(), TNormalDirection::ndInside);
    EXPECT_TRUE(cube.RenderStyle().Contains(TGLObjectStyle::DrawImmediate));
}

TEST_F(CubeTest, HalfExtentsFollowSizeAndScale) {
    TCube cube(nullptr);
    cube.SetCubeHeight(40);
    cube.Scale()->SetXYZW(2, 0.5f, 3, 0);
    // Half size times scale: 0.5 * 2 = 1, 20 * 0.5 = 10 and 0.5 * 3 = 1.5.
    const TFloat4 e = cube.AxisAlignedHalfExtents();
    EXPECT_EQ(e.X, 1.0f);
    EXPECT_EQ(e.Y, 10.0f);
    EXPECT_EQ(e.Z, 1.5f);
    EXPECT_EQ(e.W, 0.0f);

    TDummyCube dummy(nullptr);
    // A negative size counts by its absolute value: 4 / 2 = 2, scaled by 1, 2 and 3.
    dummy.SetCubeSize(-4);
    dummy.Scale()->SetXYZW(1, 2, 3, 0);
    const TFloat4 d = dummy.AxisAlignedHalfExtents();
    EXPECT_EQ(d.X, 2.0f);
    EXPECT_EQ(d.Y, 4.0f);
    EXPECT_EQ(d.Z, 6.0f);
    EXPECT_EQ(d.W, 0.0f);
}

TEST_F(CubeTest, DummyCubeDrawsNothingUnlessVisibleAtRunTime) {
    TDummyCube dummy(nullptr);
    EXPECT_TRUE(dummy.RenderStyle().Contains(TGLObjectStyle::DrawImmediate));
    EXPECT_TRUE(Draw(dummy).empty());

    dummy.SetVisibleAtRunTime(true);
    dummy.SetCubeSize(2);
    TGLColor red(nullptr);
    red.InitColor({1, 0, 0, 1});
    dummy.SetEdgeColor(&red);
    const std::vector<std::string> log = Draw(dummy);
    ASSERT_FALSE(log.empty());
    // The attribute push comes first and the pop last, so the state changed in between does not
    // outlive the draw.
    EXPECT_EQ(log.front(), Call("glPushAttrib", 0x6045));
    EXPECT_EQ(log.back(), Call("glPopAttrib"));
    // glColorMaterial comes before GL_COLOR_MATERIAL is enabled. The other way round, the current
    // colour would at once be written to whichever material property was tracked before.
    EXPECT_EQ(Gl.Log({"glDisable", "glEnable", "glLineStipple", "glColorMaterial", "glColor4fv"}),
              (std::vector<std::string>{
                  Call("glDisable", GL_LIGHTING), Call("glEnable", GL_LINE_SMOOTH),
                  Call("glEnable", GL_LINE_STIPPLE), Call("glEnable", GL_BLEND),
                  Call("glLineStipple", 1, 0xCCCC), Call("glColorMaterial", GL_FRONT, GL_EMISSION),
                  Call("glEnable", GL_COLOR_MATERIAL), Call("glColor4fv", Values{1, 0, 0, 1})}));
    EXPECT_EQ(Gl.Log("glBegin"),
              (std::vector<std::string>{Call("glBegin", GL_LINE_STRIP), Call("glBegin", GL_LINES)}));
    // Ten strip points and three separate segments: together the twelve edges of the cube.
    const std::vector<const TGLCall*> points = Gl.CallsOf("glVertex3f");
    ASSERT_EQ(points.size(), 16u);
    std::vector<std::pair<std::vector<double>, std::vector<double>>> edges;
    auto at = [&](size_t i) {
        return std::vector<double>{points[i]->Args[0].Number, points[i]->Args[1].Number,
                                   points[i]->Args[2].Number};
    };
    // Ten strip points give nine segments, 0-1 up to 8-9. Ordering the two ends makes an edge
    // compare equal whichever way it was drawn. std::minmax returns references to the two
    // temporaries, valid only until the end of the statement, and push_back copies them within it.
    for (size_t i = 0; i + 1 < 10; ++i)
        edges.push_back(std::minmax(at(i), at(i + 1)));
    for (size_t i = 10; i < 16; i += 2)
        edges.push_back(std::minmax(at(i), at(i + 1)));
    // std::unique only finds neighbours that are equal, hence the sort.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(std::unique(edges.begin(), edges.end()), edges.end());
    for (const auto& edge : edges) {
        int differing = 0;
        for (int k = 0; k < 3; ++k) {
            // With size 2 every coordinate of a corner is 1 or -1. Ends that differ in exactly one
            // coordinate form a real edge and not a diagonal, and twelve different ones are all
            // the edges a cube has.
            EXPECT_EQ(std::abs(edge.first[k]), 1.0);
            differing += edge.first[k] != edge.second[k];
        }
        EXPECT_EQ(differing, 1);
    }
}

TEST_F(CubeTest, DummyCubeBarycenterIsTheMeanOfItsChildren) {
    TDummyCube dummy(nullptr);
    dummy.Position()->SetPoint3(5, 5, 5);
    // Without children the result is the dummy's own position.
    EXPECT_TRUE(Float4Equal(dummy.BarycenterPosition(), TFloat4{5, 5, 5, 1}));
    auto* a = dummy.CreateChild<TDummyCube>();
    auto* b = dummy.CreateChild<TDummyCube>();
    a->Position()->SetPoint3(-5, -5, -5);
    b->Position()->SetPoint3(-3, -5, -5);
    // The children's world positions are (0, 0, 0, 1) and (2, 0, 0, 1).
    EXPECT_TRUE(Float4Equal(dummy.BarycenterPosition(), TFloat4{1, 0, 0, 1}));
    TFloat4 point, normal;
    // The ray runs down the z axis through the first child's centre, and the dummy still reports
    // no hit.
    EXPECT_FALSE(dummy.RayIntersect({0, 0, 10, 1}, {0, 0, -1, 0}, &point, &normal));
}

TEST_F(CubeTest, DummyCubePublishedProperties) {
    TDummyCube dummy(nullptr);
    test::TFakePropertyReader reader;
    // Here CubeSize is one number, while TCube reads the same name as a binary block.
    reader.Float = 2.5;
    EXPECT_TRUE(dummy.ReadProperty("CubeSize", reader));
    EXPECT_EQ(dummy.CubeSize(), 2.5f);
    reader.Boolean = true;
    EXPECT_TRUE(dummy.ReadProperty("VisibleAtRunTime", reader));
    EXPECT_TRUE(dummy.VisibleAtRunTime());
    EXPECT_EQ(dummy.PublishedObject("EdgeColor"), dummy.EdgeColor());
    EXPECT_TRUE(Float4Equal(dummy.EdgeColor()->RgbaRef(), TFloat4{1, 1, 1, 1}));
    // Assigning the colour to itself must leave its value intact.
    dummy.SetEdgeColor(dummy.EdgeColor());
    EXPECT_TRUE(Float4Equal(dummy.EdgeColor()->RgbaRef(), TFloat4{1, 1, 1, 1}));
}

} // namespace
} // namespace vorlgl
