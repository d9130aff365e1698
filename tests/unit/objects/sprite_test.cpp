/*
 * Draws a sprite into a recording GL table and compares the logged calls with the quad it should
 * send: corners, texture coordinates, depth mask and diffuse alpha. A test sets up the sprite and,
 * where the view matters, the modelview matrix, then calls Draw, which empties the log and records
 * one DrawGeometry. Corners reads its vertices back from that same log, so it has to follow a
 * Draw. The texture coordinate dispatch and the face material cache live outside the fixture, so
 * they are put back when a test is done with them.
 */
#include "objects/sprite.h"
#include "support/fake_property_reader.h"
#include "support/gl_recorder.h"
#include "texture/material_cache.h"
#include "texture/tex_coords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

/// Recording table with texture coordinates reaching OpenGL, as under the sprite's enabled texture.
class SpriteTest : public ::testing::Test {
protected:
    // The dispatch outlives the fixture, so it is switched on per test and off in the destructor;
    // a setting left behind would reach later tests.
    SpriteTest() { MapTexCoordsMain(); }
    ~SpriteTest() override { MapTexCoordsOff(); }

    // Clearing first leaves only this draw in the result: matrix calls and material set-up made
    // before it are not counted. The recorded matrices have to survive the clearing, as the turned
    // view test relies on them.
    std::vector<std::string> Draw(TSprite& ASprite) {
        Gl.ClearLog();
        ASprite.DrawGeometry(Rci);
        return Gl.Log();
    }
    // Corners come in the order they were sent, which the tests compare index by index.
    std::vector<TFloat3> Corners() const {
        std::vector<TFloat3> corners;
        for (const TGLCall* call : Gl.CallsOf("glVertex3f"))
            corners.push_back(
                {float(call->Args[0].Number), float(call->Args[1].Number), float(call->Args[2].Number)});
        return corners;
    }

    TGLRecorder Gl;
    TRenderContextInfo Rci{};
};

// The corners are half the size from the origin, 160 / 2 = 80 and 120 / 2 = 60, counterclockwise
// from the upper right. The matrix query comes before glBegin because OpenGL allows no glGet
// between glBegin and glEnd.
TEST_F(SpriteTest, CornersUnderAnIdentityView) {
    TSprite sprite(nullptr);
    sprite.SetWidth(160);
    sprite.SetHeight(120);
    EXPECT_EQ(Draw(sprite), (std::vector<std::string>{
                                Call("glGetFloatv", GL_MODELVIEW_MATRIX, Ptr),
                                Call("glBegin", GL_QUADS),
                                Call("glTexCoord2f", 1, 1),
                                Call("glVertex3f", 80, 60, 0),
                                Call("glTexCoord2f", 0, 1),
                                Call("glVertex3f", -80, 60, 0),
                                Call("glTexCoord2f", 0, 0),
                                Call("glVertex3f", -80, -60, 0),
                                Call("glTexCoord2f", 1, 0),
                                Call("glVertex3f", 80, -60, 0),
                                Call("glEnd"),
                            }));
    EXPECT_TRUE(sprite.RenderStyle().Contains(TGLObjectStyle::DrawImmediate));
    EXPECT_TRUE(sprite.RenderStyle().Contains(TGLObjectStyle::NeverCulled));
}

// Counterclockwise by 90 degrees, (1, 1) goes to (-1, 1). A square lands on its own corners again,
// so only their order shows the turn.
TEST_F(SpriteTest, QuarterTurnOfASquare) {
    TSprite sprite(nullptr);
    sprite.SetWidth(2);
    sprite.SetHeight(2);
    sprite.SetRotation(90);
    Draw(sprite);
    const std::vector<TFloat3> corners = Corners();
    const TFloat3 expected[] = {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    ASSERT_EQ(corners.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The sine and cosine of 90 degrees are not exact in floating point, hence the tolerance.
        EXPECT_NEAR(corners[i].X, expected[i].X, 1e-6f) << i;
        EXPECT_NEAR(corners[i].Y, expected[i].Y, 1e-6f) << i;
        EXPECT_NEAR(corners[i].Z, expected[i].Z, 1e-6f) << i;
    }
    // The texture coordinates keep their order while the corners move, so the picture turns with
    // the quad.
    EXPECT_EQ(Gl.Log("glTexCoord2f"),
              (std::vector<std::string>{Call("glTexCoord2f", 1, 1), Call("glTexCoord2f", 0, 1),
                                        Call("glTexCoord2f", 0, 0), Call("glTexCoord2f", 1, 0)}));
}

TEST_F(SpriteTest, FacesTheCameraUnderATurnedView) {
    TSprite sprite(nullptr);
    sprite.SetWidth(160);
    sprite.SetHeight(120);
    // A camera turned about two axes and moved away, and a node scaled by 2.
    glRotatef(35, 0, 1, 0);
    glRotatef(-20, 1, 0, 0);
    glTranslatef(3, -4, -26);
    glScalef(2, 2, 2);
    // The sprite reads the modelview matrix while drawing, so the transformations above have to be
    // in place by now.
    Draw(sprite);
    const TFloat4x4 m = Gl.MatrixAsFloat4x4(GL_MODELVIEW);
    // The node's origin in eye space. Scaling does not move it, so it serves as the centre from
    // which the corners are measured.
    const TFloat4 centre = Float4Transform(TFloat4{0, 0, 0, 1}, m);
    const std::vector<TFloat3> corners = Corners();
    ASSERT_EQ(corners.size(), 4u);
    // Signs in the order the corners are sent: upper right, upper left, lower left, lower right.
    const float signX[] = {1, -1, -1, 1}, signY[] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        const TFloat4 eye = Float4Transform(TFloat4{corners[i].X, corners[i].Y, corners[i].Z, 1}, m);
        // In eye space the rectangle is parallel to the screen, 2 x 160 by 2 x 120 about the node.
        EXPECT_NEAR(eye.Z, centre.Z, 1e-3f) << i;
        EXPECT_NEAR(eye.X - centre.X, signX[i] * 160, 1e-3f) << i;
        EXPECT_NEAR(eye.Y - centre.Y, signY[i] * 120, 1e-3f) << i;
    }
}

TEST_F(SpriteTest, NoZWriteBracketsTheQuadOnly) {
    TSprite sprite(nullptr);
    sprite.SetNoZWrite(true);
    const std::vector<std::string> log = Draw(sprite);
    // The eleven calls of a plain quad plus the two depth mask calls. The matrix query sits at
    // index 1, between the first mask call and glBegin.
    ASSERT_EQ(log.size(), 13u);
    EXPECT_EQ(log[0], Call("glDepthMask", GL_FALSE));
    EXPECT_EQ(log[2], Call("glBegin", GL_QUADS));
    EXPECT_EQ(log[11], Call("glEnd"));
    EXPECT_EQ(log[12], Call("glDepthMask", GL_TRUE));
    sprite.SetNoZWrite(false);
    Draw(sprite);
    EXPECT_EQ(Gl.Count("glDepthMask"), 0);
}

TEST_F(SpriteTest, AlphaChannelIsClampedAndSentOnlyWhenNotOne) {
    struct TCase {
        float Value;
        float Stored;
    };
    // The order matters: NAN is ignored and leaves the 0.25 of the case before it, and the closing
    // 1.0 leaves the sprite opaque for the checks that follow.
    const TCase cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.25f}, {1.0f, 1.0f}};
    TSprite sprite(nullptr);
    for (const TCase& c : cases) {
        sprite.SetAlphaChannel(c.Value);
        EXPECT_EQ(sprite.AlphaChannel(), c.Stored) << c.Value;
    }
    EXPECT_FALSE(sprite.AlphaChannelStored());

    // The front side as a material would have sent it: diffuse (0.8, 0.8, 0.8, 1).
    ResetFaceMaterials();
    // Fills the cache from which the sprite takes its diffuse colour. With alpha 0.5 the expected
    // call keeps the cached 0.8 for red, green and blue and replaces only the fourth value.
    SetFaceMaterial(GL_FRONT, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, 0);
    Draw(sprite);
    EXPECT_EQ(Gl.Count("glMaterial*"), 0);
    sprite.SetAlphaChannel(0.5f);
    Draw(sprite);
    EXPECT_EQ(Gl.Log("glMaterialfv"), (std::vector<std::string>{Call("glMaterialfv", GL_FRONT, GL_DIFFUSE,
                                                                     Values{0.8, 0.8, 0.8, 0.5})}));
    EXPECT_TRUE(sprite.AlphaChannelStored());
    ResetFaceMaterials();
}

TEST_F(SpriteTest, NoTextureCoordinatesWhileTheDispatchIsOff) {
    TSprite sprite(nullptr);
    // Undoes what the fixture's constructor switched on; the four vertices must still be sent.
    MapTexCoordsOff();
    Draw(sprite);
    EXPECT_EQ(Gl.Count("glTexCoord*"), 0);
    EXPECT_EQ(Gl.Count("glVertex3f"), 4);
}

TEST_F(SpriteTest, PublishedPropertiesAndAssign) {
    TSprite sprite(nullptr);
    // One reader serves all properties, so its value is set before each read.
    test::TFakePropertyReader reader;
    reader.Float = 160;
    EXPECT_TRUE(sprite.ReadProperty("Width", reader));
    reader.Float = 120;
    EXPECT_TRUE(sprite.ReadProperty("Height", reader));
    reader.Float = 0.5;
    EXPECT_TRUE(sprite.ReadProperty("AlphaChannel", reader));
    reader.Boolean = true;
    EXPECT_TRUE(sprite.ReadProperty("NoZWrite", reader));
    // Set directly, not through the reader, to show that Assign also carries the placement over.
    sprite.Position()->SetPoint3(0, 0, -26);

    TSprite copy(nullptr);
    copy.Assign(&sprite);
    EXPECT_EQ(copy.Width(), 160.0f);
    EXPECT_EQ(copy.Height(), 120.0f);
    EXPECT_EQ(copy.AlphaChannel(), 0.5f);
    EXPECT_TRUE(copy.NoZWrite());
    EXPECT_TRUE(Float4Equal(copy.Position()->Value(), TFloat4{0, 0, -26, 1}));
}

} // namespace
} // namespace vorlgl
