/*
 * Tests two records of OpenGL state that decide what is sent: a feature set, which calls glEnable
 * or glDisable only when a bit changes, and the front-face flag, which InvertFrontFace() flips and
 * ResetFrontFace() forces to counter-clockwise. The expected logs pin down both the calls and the
 * calls left out.
 */
#include "gl/gl_state.h"

#include "base/exceptions.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlgl {
namespace {

using TLines = std::vector<std::string>;

TEST(GLFeatureSet, EnablingTwiceSendsOneEnableAndDisablingTwiceOneDisable) {
    TGLRecorder gl;
    GLFeatureSet set;
    EnableFeature(set, 19);
    EnableFeature(set, 19);
    EXPECT_TRUE(set.Contains(gfTexture2D));
    // The index is the bit number, so feature 19 alone gives 1 << 19 = 0x80000.
    EXPECT_EQ(set.Bits, 1u << 19);
    DisableFeature(set, 19);
    DisableFeature(set, 19);
    EXPECT_EQ(set.Bits, 0u);
    EXPECT_EQ(gl.Log(), (TLines{Call("glEnable", GL_TEXTURE_2D), Call("glDisable", GL_TEXTURE_2D)}));
}

TEST(GLFeatureSet, EachIndexSwitchesItsCapability) {
    // Position in this table is the feature index. Too many entries would not compile, and a
    // missing one would leave a zero that the log comparison catches.
    const GLenum expected[cGLFeatureCount] = {
        GL_ALPHA_TEST,   GL_AUTO_NORMAL,  GL_BLEND,          GL_COLOR_MATERIAL,
        GL_CULL_FACE,    GL_DEPTH_TEST,   GL_DITHER,         GL_FOG,
        GL_LIGHTING,     GL_LINE_SMOOTH,  GL_LINE_STIPPLE,   0x0BF1,
        GL_NORMALIZE,    GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
        GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_1D,     GL_TEXTURE_2D,
        0x8513,
    };
    TGLRecorder gl;
    GLFeatureSet set;
    TLines want;
    for (int index = 0; index < cGLFeatureCount; ++index) {
        EnableFeature(set, index);
        want.push_back(Call("glEnable", expected[index]));
    }
    // Going downwards shows that the index picks the capability, not the order of enabling.
    for (int index = cGLFeatureCount - 1; index >= 0; --index) {
        DisableFeature(set, index);
        want.push_back(Call("glDisable", expected[index]));
    }
    EXPECT_EQ(gl.Log(), want);
    EXPECT_EQ(set.Bits, 0u);
}

TEST(GLFeatureSet, TheSetIsTrustedNotOpenGL) {
    TGLRecorder gl;
    GLFeatureSet set;
    // Switched on directly: the set does not know, so disabling through it sends nothing...
    glEnable(GL_BLEND);
    DisableFeature(set, gfBlend);
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    EXPECT_EQ(gl.Count("glDisable"), 0);
    // ...and enabling through it sends glEnable again.
    EnableFeature(set, gfBlend);
    // The first entry is the direct call above, the second comes from the set.
    EXPECT_EQ(gl.Log("glEnable"), (TLines{Call("glEnable", GL_BLEND), Call("glEnable", GL_BLEND)}));
}

TEST(GLFeatureSet, IndexesWithoutCapabilityAreRefused) {
    TGLRecorder gl;
    GLFeatureSet set;
    // The last capability has index 20, so 21 is the first one refused; 40 lies beyond the mask's
    // bits.
    EXPECT_THROW(EnableFeature(set, 21), EAssertionFailed);
    EXPECT_THROW(EnableFeature(set, 40), EAssertionFailed);
    EXPECT_THROW(EnableFeature(set, -1), EAssertionFailed);
    // An index above 31 is never a member, so disabling it has nothing to do.
    DisableFeature(set, 40);
    EXPECT_FALSE(set.Contains(40));
    EXPECT_EQ(set.Bits, 0u);
    EXPECT_EQ(gl.Count("gl*"), 0);
}

TEST(FrontFace, InvertTwiceSendsCWThenCCWAndLeavesTheFlagTrue) {
    TGLRecorder gl;
    // The flag is not held by this test, so it is put into a known state first.
    ResetFrontFace();
    gl.ClearLog();
    InvertFrontFace();
    EXPECT_FALSE(IsFrontFaceCCW());
    InvertFrontFace();
    EXPECT_TRUE(IsFrontFaceCCW());
    EXPECT_EQ(gl.Log(), (TLines{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)"}));
}

TEST(FrontFace, ResetSendsCCWWhateverTheFlag) {
    TGLRecorder gl;
    ResetFrontFace();
    InvertFrontFace();
    ResetFrontFace();
    EXPECT_TRUE(IsFrontFaceCCW());
    ResetFrontFace();
    // The last entry is the point: the flag was already true, yet the call is sent again.
    EXPECT_EQ(gl.Log(), (TLines{"glFrontFace(GL_CCW)", "glFrontFace(GL_CW)", "glFrontFace(GL_CCW)",
                                "glFrontFace(GL_CCW)"}));
}

} // namespace
} // namespace vorlgl
