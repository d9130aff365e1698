/*
 * Checks that cached OpenGL state belongs to the active context: a request is sent once per
 * context, dropped when repeated, and unaffected by what another context was sent. Requests()
 * pairs a cached request with the exact log it should produce, and Sent() runs one against an
 * emptied recorder, so an empty result means the cache already held the value. A TActiveContext
 * scope decides which cache CurrentGLStateCache() returns, so the order of the scopes is part of a
 * test. The last tests cover the cache used with no context active and a context that is closed
 * and created again.
 */
#include "gl/gl_state_cache.h"

#include "gl/context.h"
#include "gl/gl_state.h"
#include "support/fake_context.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using TLines = std::vector<std::string>;
using test::TActiveContext;
using test::TFakeContext;

// Red and grey differ from each other and from black, so swapping ambient and diffuse in the
// material request would show in the log.
const TFloat4 cRed{1, 0, 0, 1}, cGrey{0.5f, 0.5f, 0.5f, 1}, cBlack{0, 0, 0, 1};

/// One cached request on the current context's cache and the calls it sends when the cache does not
/// already hold it.
struct TRequestCase {
    const char* Name;
    std::function<void()> Request;
    TLines Sent;
};

// The requests ask for something other than OpenGL's initial state (texture 5, shininess 10, lines
// instead of filled polygons), so a new context has to send them. One material request goes out as
// five calls, shininess first.
std::vector<TRequestCase> Requests() {
    return {
        {"bind",
         [] { CurrentGLStateCache().BindTexture(0, GL_TEXTURE_2D, 5); },
         {Call("glBindTexture", GL_TEXTURE_2D, 5)}},
        {"material",
         [] { CurrentGLStateCache().SetFaceMaterial(GL_FRONT, cBlack, cGrey, cRed, cBlack, 10); },
         {Call("glMateriali", GL_FRONT, GL_SHININESS, 10),
          Call("glMaterialfv", GL_FRONT, GL_EMISSION, Values{0, 0, 0, 1}),
          Call("glMaterialfv", GL_FRONT, GL_AMBIENT, Values{0.5f, 0.5f, 0.5f, 1}),
          Call("glMaterialfv", GL_FRONT, GL_DIFFUSE, Values{1, 0, 0, 1}),
          Call("glMaterialfv", GL_FRONT, GL_SPECULAR, Values{0, 0, 0, 1})}},
        {"polygon mode",
         [] { CurrentGLStateCache().SetFacePolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
         {Call("glPolygonMode", GL_FRONT_AND_BACK, GL_LINE)}},
    };
}

TLines Sent(TGLRecorder& AGl, const std::function<void()>& ARequest) {
    AGl.ClearLog();
    ARequest();
    return AGl.Log();
}

TEST(GLStateCache, EachContextIsSentItsOwnStateWhateverTheOtherWasSent) {
    TGLRecorder gl;
    TFakeContext a, b;
    for (const TRequestCase& c : Requests()) {
        SCOPED_TRACE(c.Name);
        {
            TActiveContext active(a);
            EXPECT_EQ(Sent(gl, c.Request), c.Sent) << "a new context knows nothing";
            EXPECT_EQ(Sent(gl, c.Request), TLines{}) << "the same request again is cached";
        }
        {
            // B has to come after A was filled: a cache shared by both would find the value
            // already held and send nothing here.
            TActiveContext active(b);
            EXPECT_EQ(Sent(gl, c.Request), c.Sent) << "what A holds says nothing about B";
        }
        {
            TActiveContext active(a);
            EXPECT_EQ(Sent(gl, c.Request), TLines{}) << "B's calls did not disturb what A holds";
        }
    }

    // The texture-coordinate mode and the front face are per context too.
    {
        TActiveContext active(a);
        // A keeps this mode and the inverted front face, so the blocks below can look for a leak
        // into B and for their survival in A.
        CurrentGLStateCache().SetTexCoordMode(TTexCoordMode::tcmMain);
        gl.ClearLog();
        InvertFrontFace();
        EXPECT_EQ(gl.Log(), TLines{"glFrontFace(GL_CW)"});
    }
    {
        TActiveContext active(b);
        EXPECT_EQ(CurrentGLStateCache().TexCoordMode(), TTexCoordMode::tcmOff);
        EXPECT_TRUE(IsFrontFaceCCW());
        gl.ClearLog();
        InvertFrontFace();
        EXPECT_EQ(gl.Log(), TLines{"glFrontFace(GL_CW)"}) << "B's faces were still counter-clockwise";
    }
    TActiveContext active(a);
    EXPECT_EQ(CurrentGLStateCache().TexCoordMode(), TTexCoordMode::tcmMain);
    EXPECT_FALSE(IsFrontFaceCCW());
    EXPECT_EQ(&CurrentGLStateCache(), &a.StateCache());
}

TEST(GLStateCache, ResetSendsMaterialsAndFrontFaceForgetsTheRestAndTouchesNoOtherContext) {
    TGLRecorder gl;
    TFakeContext a, b;
    // Both contexts are filled alike, so any later difference between them comes from A's reset.
    for (TFakeContext* context : {&a, &b}) {
        TActiveContext active(*context);
        for (const TRequestCase& c : Requests())
            c.Request();
        InvertFrontFace();
    }
    {
        TActiveContext active(a);
        gl.ClearLog();
        CurrentGLStateCache().Reset();
        // Only the material and the front face are sent again with their initial values. The
        // texture binding and polygon mode cause no call here; they are forgotten, so the loop
        // below sees them sent once more.
        EXPECT_EQ(gl.Log(),
                  (TLines{Call("glMaterialfv", GL_FRONT_AND_BACK, GL_AMBIENT, Values{0.2f, 0.2f, 0.2f, 1}),
                          Call("glMaterialfv", GL_FRONT_AND_BACK, GL_DIFFUSE, Values{0.8f, 0.8f, 0.8f, 1}),
                          Call("glMaterialfv", GL_FRONT_AND_BACK, GL_SPECULAR, Values{0, 0, 0, 1}),
                          Call("glMaterialfv", GL_FRONT_AND_BACK, GL_EMISSION, Values{0, 0, 0, 1}),
                          Call("glMateriali", GL_FRONT_AND_BACK, GL_SHININESS, 0), "glFrontFace(GL_CCW)"}));
        EXPECT_TRUE(IsFrontFaceCCW());
        for (const TRequestCase& c : Requests()) {
            SCOPED_TRACE(c.Name);
            EXPECT_EQ(Sent(gl, c.Request), c.Sent) << "forgotten by the reset";
        }
    }
    TActiveContext active(b);
    EXPECT_FALSE(IsFrontFaceCCW());
    for (const TRequestCase& c : Requests()) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Sent(gl, c.Request), TLines{}) << "A's reset is not B's";
    }
}

TEST(GLStateCache, WithoutAContextTheStandInIsUsedAndNoContextSharesIt) {
    TGLRecorder gl;
    CurrentGLStateCache().ResetTextureBindings();
    const auto bind = [] { CurrentGLStateCache().BindTexture(0, GL_TEXTURE_2D, 7); };
    EXPECT_EQ(Sent(gl, bind), TLines{Call("glBindTexture", GL_TEXTURE_2D, 7)});
    TFakeContext a;
    {
        TActiveContext active(a);
        EXPECT_EQ(Sent(gl, bind), TLines{Call("glBindTexture", GL_TEXTURE_2D, 7)});
    }
    EXPECT_EQ(Sent(gl, bind), TLines{}) << "the stand-in still holds its binding";
    CurrentGLStateCache().ResetTextureBindings();
}

TEST(GLStateCache, ANewNativeContextStartsFromOpenGLsInitialState) {
    TGLRecorder gl;
    TFakeContext a;
    {
        TActiveContext active(a);
        CurrentGLStateCache().BindTexture(0, GL_TEXTURE_2D, 5);
        InvertFrontFace();
        // The bit is written straight into the set because only the remembered value matters here;
        // no glEnable is needed.
        CurrentGLStateCache().Features().Bits = 1u << gfLighting;
    }
    // The same object is closed and created again, so it is the cache's contents that must return
    // to the initial state.
    a.CloseContext();
    a.CreateOnDevice(nullptr);
    TActiveContext active(a);
    EXPECT_TRUE(IsFrontFaceCCW());
    EXPECT_EQ(CurrentGLStateCache().Features().Bits, 0u);
    EXPECT_EQ(Sent(gl, [] { CurrentGLStateCache().BindTexture(0, GL_TEXTURE_2D, 5); }),
              TLines{Call("glBindTexture", GL_TEXTURE_2D, 5)});
}

} // namespace
} // namespace vorlgl
