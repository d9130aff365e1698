// The frame-rate display's panel as OpenGL calls: a dimming backing in the corner, then each line
// as a shadow and white glyphs, with every state it touches pushed and popped.
#include "render/text_panel.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

using Lines = std::vector<std::string>;

size_t IndexOf(const Lines& ALog, const std::string& ALine) {
    return static_cast<size_t>(std::find(ALog.begin(), ALog.end(), ALine) - ALog.begin());
}

} // namespace

TEST(TextPanelTest, TwoLinesMakeAPanelOf160By52AndLongerLinesWidenIt) {
    EXPECT_EQ(TextPanelSize({"FPS: 59.9", "Load: 12.5%"}).Width, 160);
    EXPECT_EQ(TextPanelSize({"FPS: 59.9", "Load: 12.5%"}).Height, 52);
    EXPECT_EQ(TextPanelSize({"FPS: 1234.5", "Load: 100.0%"}).Width, 160)
        << "the usual figures keep the width";
    EXPECT_EQ(TextPanelSize({"FPS: 123456789.0", "Load: 1.0%"}).Width, 2 * 9 + 16 * 12 - 2);
    EXPECT_EQ(TextPanelSize({"FPS: 1.0"}).Height, 2 * 9 + 14);
}

TEST(TextPanelTest, DimsTheCornerThenWritesEachLineOverItsShadowAndRestoresTheState) {
    TGLRecorder gl;
    const int projectionDepth = gl.MatrixDepth(GL_PROJECTION), modelViewDepth = gl.MatrixDepth(GL_MODELVIEW);
    DrawTextPanel({"FPS: 59.9", "Load: 12.5%"}, 640, 480);
    const Lines log = gl.Log();

    // Everything is pushed first and popped last.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], Call("glPushAttrib", GL_ALL_ATTRIB_BITS));
    EXPECT_EQ(log[1], Call("glPushClientAttrib", GL_CLIENT_PIXEL_STORE_BIT));
    EXPECT_EQ(log[log.size() - 2], Call("glPopClientAttrib"));
    EXPECT_EQ(log.back(), Call("glPopAttrib"));
    EXPECT_EQ(gl.MatrixDepth(GL_PROJECTION), projectionDepth);
    EXPECT_EQ(gl.MatrixDepth(GL_MODELVIEW), modelViewDepth);
    for (GLenum capability : {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_FOG, GL_CULL_FACE})
        EXPECT_LT(IndexOf(log, Call("glDisable", capability)), IndexOf(log, Call("glRecti", 6, 6, 166, 58)))
            << GLEnumName(capability) << " would change how the panel looks";
    EXPECT_NE(IndexOf(log, Call("glOrtho", 0.0, 640.0, 0.0, 480.0, -1.0, 1.0)), log.size()) << gl.Text();

    // The backing: three quarters black, blended over the picture in the bottom-left corner.
    EXPECT_EQ(gl.Log({"glEnable", "glBlendFunc", "glColor4ub", "glRecti", "glDisable(GL_BLEND)"}),
              (Lines{Call("glEnable", GL_BLEND), Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                     Call("glColor4ub", 0, 0, 0, 191), Call("glRecti", 6, 6, 166, 58),
                     Call("glDisable", GL_BLEND)}));
    // Bitmaps are read a byte at a time, whatever the scene left in the unpacking state.
    EXPECT_LT(IndexOf(log, Call("glPixelStorei", GL_UNPACK_ALIGNMENT, 1)),
              IndexOf(log, gl.Log("glBitmap").front()));

    // Each line: black one pixel right and down, then white; the first line on top.
    EXPECT_EQ(
        gl.Log({"glColor3ub", "glRasterPos2i"}),
        (Lines{Call("glColor3ub", 0, 0, 0), Call("glRasterPos2i", 16, 34), Call("glColor3ub", 255, 255, 255),
               Call("glRasterPos2i", 15, 35), Call("glColor3ub", 0, 0, 0), Call("glRasterPos2i", 16, 14),
               Call("glColor3ub", 255, 255, 255), Call("glRasterPos2i", 15, 15)}));
    const std::vector<const TGLCall*> bitmaps = gl.CallsOf("glBitmap");
    ASSERT_EQ(bitmaps.size(), 2u * (9 + 11)) << "a glyph for every character, twice";
    for (const TGLCall* bitmap : bitmaps) {
        EXPECT_EQ(bitmap->Args[0].Number, 10) << bitmap->Text;
        EXPECT_EQ(bitmap->Args[1].Number, 14) << bitmap->Text;
        EXPECT_EQ(bitmap->Args[4].Number, 12) << "the advance: " << bitmap->Text;
        EXPECT_EQ(bitmap->Args[5].Number, 0) << bitmap->Text;
    }
    EXPECT_TRUE(std::all_of(log.begin() + 2, log.end() - 2, [](const std::string& ALine) {
        return ALine.rfind("glPushAttrib", 0) != 0 && ALine.rfind("glPopAttrib", 0) != 0;
    }));
}
