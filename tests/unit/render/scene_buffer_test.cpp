/*
 * Drives a scene buffer against recorded OpenGL calls and a recording context class, then compares
 * calls, context events and notifications with exact lists. The base fixture supplies the logs and
 * the buffer; a derived one adds a scene and camera so that frames draw something, and a small
 * host component lets stored property text be read into a buffer. Setup writes to the same logs as
 * the code under test, so tests clear them just before the step they measure. Frame-rate tests
 * replace the global clock with a hand-driven counter and put the old one back.
 */
#include "base/exceptions.h"
#include "objects/sprite.h"
#include "render/scene_buffer.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "stream/text_reader.h"
#include "support/fake_context.h"
#include "support/gl_recorder.h"
#include "support/picture_fixtures.h"
#include "support/recording_context.h"
#include "texture/material.h"
#include "texture/tex_coords.h"
#include "texture/texture_image.h"
#include "timing/cadencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

using Lines = std::vector<std::string>;

class SceneBufferTest : public ::testing::Test {
protected:
    // Leaves TRecordingContext as the only registered class, so OpenContext has nothing else to
    // create and the context events land in Log with the prefix C.
    SceneBufferTest() {
        SavedClasses = TGLContextManager::ContextClassNames();
        for (const std::string& name : SavedClasses)
            TGLContextManager::UnregisterContextClass(name);
        TGLContextManager::RegisterContextClass("TRecordingContext",
                                                [this] { return new TRecordingContext("C", Log); });
        // OpenContext refuses to go on while this flag is false. It is a global that one test
        // clears, so it is set again for each test.
        GL_VERSION_1_1 = true;
        // Answers the query OpenContext makes for the red bits. With 8 bits the expected call list
        // has dithering switched off.
        Gl.SetValue(GL_RED_BITS, {8});
        // Every event appends its own word to one list, so a comparison checks which events fired,
        // how often and in what order.
        Buffer.OnChange = [this](TObject*) { Signals.push_back("change"); };
        Buffer.OnStructuralChange = [this](TObject*) { Signals.push_back("structural"); };
        Buffer.AfterRender = [this](TObject*) { Signals.push_back("after"); };
        Buffer.BeforeRender = [this](TObject*) { Signals.push_back("before"); };
        Buffer.PostRender = [this](TObject*) { Signals.push_back("post"); };
    }
    // The registered factory captures this fixture and hands out its Log, so it must not stay
    // registered once the fixture is gone.
    ~SceneBufferTest() override { TGLContextManager::UnregisterContextClass("TRecordingContext"); }

    // Members are destroyed in reverse order, so Buffer goes first, while its owner, the lists its
    // callbacks write to and the recorder still exist. Keep Buffer last.
    TGLRecorder Gl;
    std::vector<std::string> SavedClasses;
    Lines Log;
    Lines Signals;
    TComponent Owner{nullptr};
    TGLSceneBuffer Buffer{&Owner};
};

} // namespace

TEST_F(SceneBufferTest, DefaultsAndWhatEachChangeCauses) {
    EXPECT_EQ(Buffer.BackgroundColor(), clBtnFace);
    EXPECT_EQ(Buffer.ContextOptions(),
              (TContextOptions{TContextOption::roDoubleBuffer, TContextOption::roRenderToWindow}));
    // 5 is binary 101, so the two default options sit in bits 0 and 2. Moving either option to
    // another bit would change the meaning of stored values and fail here.
    EXPECT_EQ(Buffer.ContextOptions().Bits(), 5u) << "the stored value";
    EXPECT_TRUE(Buffer.DepthTest());
    EXPECT_FALSE(Buffer.FogEnable());
    EXPECT_EQ(Buffer.FogEnvironment().FogStart(), 10.0f);
    EXPECT_FALSE(Buffer.FogEnvironment().FogDirty());
    Buffer.SetDepthTest(true);
    Buffer.SetColorDepth(TGLColorDepth::cdDefault);
    EXPECT_TRUE(Signals.empty()) << "unchanged values call nothing";
    // The colour depth is part of what is asked of a new context, so changing it signals a
    // structural change instead of a plain redraw.
    Buffer.SetColorDepth(TGLColorDepth::cd16bits);
    EXPECT_EQ(Signals, (Lines{"structural"}));
    Signals.clear();
    // Seven setters, each expected to signal once. The first six pass a value that differs from
    // the current one; the last assigns the fog environment to itself and still signals, so that
    // setter does not skip equal values.
    for (auto change : std::vector<std::function<void()>>{
             [&] { Buffer.SetBackgroundColor(clBlack); }, [&] { Buffer.SetDepthTest(false); },
             [&] { Buffer.SetFaceCulling(false); }, [&] { Buffer.SetFogEnable(true); },
             [&] { Buffer.SetLighting(false); }, [&] { Buffer.SetShadeModel(TGLShadeModel::smFlat); },
             [&] { Buffer.SetFogEnvironment(&Buffer.FogEnvironment()); }})
        change();
    EXPECT_EQ(Signals, Lines(7, "change"));
    Signals.clear();
    // These three also feed the framebuffer request, so none of them may signal a mere change.
    Buffer.SetAntiAliasing(TGLAntiAliasing::aa4x);
    Buffer.SetDepthPrecision(TGLDepthPrecision::dp16bits);
    Buffer.SetContextOptions({TContextOption::roStencilBuffer});
    EXPECT_EQ(Signals, Lines(3, "structural"));
}

// The first four fields after the name are inputs, in the order in which the test applies them;
// the rest is what the opened context must report.
struct TRequestCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* Name;
    TContextOptions Options;
    TGLColorDepth ColorDepth;
    TGLDepthPrecision Depth;
    bool DoubleBuffer;
    int Color, DepthBits, Stencil, Alpha;
};

class SceneBufferRequest : public SceneBufferTest, public ::testing::WithParamInterface<TRequestCase> {};

TEST_P(SceneBufferRequest, OpenContextPutsTheFramebufferRequestIntoANewContext) {
    const TRequestCase& c = GetParam();
    // The settings go in before OpenContext, which copies them into the context it creates.
    Buffer.SetContextOptions(c.Options);
    Buffer.SetColorDepth(c.ColorDepth);
    Buffer.SetDepthPrecision(c.Depth);
    Buffer.SetAntiAliasing(TGLAntiAliasing::aa2x);
    Buffer.OpenContext(nullptr);
    TGLContext* context = Buffer.Context();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->HasContext());
    // OpenContext makes the context current for its setup and releases it again, so it exists but
    // is not active afterwards.
    EXPECT_FALSE(context->IsActive());
    EXPECT_EQ(context->Flags().Contains(TContextFlag::cfDoubleBuffer), c.DoubleBuffer);
    EXPECT_EQ(context->ColorBitCount(), c.Color);
    EXPECT_EQ(context->DepthBitCount(), c.DepthBits);
    EXPECT_EQ(context->StencilBitCount(), c.Stencil);
    EXPECT_EQ(context->AlphaBitCount(), c.Alpha);
    EXPECT_EQ(context->AntiAliasingMode(), TGLAntiAliasing::aa2x);
    EXPECT_FALSE(Buffer.IsRendering());
}

// The defaults resolve to 24 colour and 24 depth bits. Stencil and alpha are 0 unless their option
// is set, and then 8. In the third case the option for no colour buffer wins over a colour depth
// of 24 bits and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneBufferRequest,
    ::testing::Values(
        TRequestCase{"Defaults",
                     {TContextOption::roDoubleBuffer, TContextOption::roRenderToWindow},
                     TGLColorDepth::cdDefault,
                     TGLDepthPrecision::dpDefault,
                     true,
                     24,
                     24,
                     0,
                     0},
        TRequestCase{"StencilAlpha16",
                     {TContextOption::roStencilBuffer, TContextOption::roDestinationAlpha},
                     TGLColorDepth::cd16bits,
                     TGLDepthPrecision::dp32bits,
                     false,
                     16,
                     32,
                     8,
                     8},
        TRequestCase{"NoColorBuffer",
                     {TContextOption::roNoColorBuffer, TContextOption::roDoubleBuffer},
                     TGLColorDepth::cd24bits,
                     TGLDepthPrecision::dp16bits,
                     true,
                     0,
                     16,
                     0,
                     0},
        TRequestCase{
            "EightBits", {}, TGLColorDepth::cd8bits, TGLDepthPrecision::dp24bits, false, 8, 24, 0, 0}),
    [](const ::testing::TestParamInfo<TRequestCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(SceneBufferTest, OpenContextSetsViewportDefaultsAndClearColour) {
    // Without a context the size is only stored: the full log below has a single glViewport, sent
    // by OpenContext with the last size, 320 by 200.
    Buffer.SetViewportSize(0, 50);
    EXPECT_EQ(Buffer.ViewportRect().Width, 1) << "a window of width 0 gives a viewport 1 pixel wide";
    Buffer.SetViewportSize(320, 200);
    Buffer.SetBackgroundColor(clBlack);
    Buffer.OpenContext(nullptr);
    // The whole log is compared, so an added, missing or reordered setup call fails. Fog is off by
    // default and is therefore disabled explicitly, and clBlack becomes a clear colour of 0, 0, 0
    // with alpha 1.
    EXPECT_EQ(
        Gl.Log(),
        (Lines{Call("glViewport", 0, 0, 320, 200), Call("glLightModeli", GL_LIGHT_MODEL_TWO_SIDE, 0),
               Call("glEnable", GL_NORMALIZE), Call("glEnable", GL_DEPTH_TEST),
               Call("glEnable", GL_CULL_FACE), Call("glEnable", GL_LIGHTING), Call("glDisable", GL_FOG),
               Call("glGetIntegerv", GL_RED_BITS, Ptr), Call("glDisable", GL_DITHER),
               Call("glDepthFunc", GL_LEQUAL), Call("glHint", GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST),
               Call("glShadeModel", GL_SMOOTH), Call("glClearColor", 0, 0, 0, 1)}));
    EXPECT_EQ(Log, (Lines{"C:create", "C:make current", "C:release current"}));
    // The buffer's own record of enabled features must agree with the calls just sent.
    GLFeatureSet features = Buffer.EnabledFeatures();
    EXPECT_TRUE(features.Contains(gfNormalize));
    EXPECT_FALSE(features.Contains(gfFog));
    Gl.ClearLog();
    // With a context open, a new size reaches OpenGL at once instead of waiting for the next
    // frame.
    Buffer.SetViewportSize(64, 32);
    EXPECT_EQ(Gl.Log(), (Lines{Call("glViewport", 0, 0, 64, 32)}));
}

TEST_F(SceneBufferTest, OpenContextFailuresLeaveTheirMessages) {
    // Two stages fail in turn. With no class registered, nothing is created and Context stays
    // null; after registering the class again, creation works and the version check fails instead.
    TGLContextManager::UnregisterContextClass("TRecordingContext");
    try {
        Buffer.OpenContext(nullptr);
        ADD_FAILURE() << "no context class: no context";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to create RenderingContext.");
    }
    EXPECT_EQ(Buffer.Context(), nullptr);
    TGLContextManager::RegisterContextClass("TRecordingContext",
                                            [this] { return new TRecordingContext("C", Log); });
    GL_VERSION_1_1 = false;
    try {
        Buffer.OpenContext(nullptr);
        ADD_FAILURE() << "an OpenGL 1.0 driver is refused";
    } catch (const EOpenGLError& e) {
        EXPECT_EQ(e.Message(), "Need at least OpenGL version 1.1");
    }
    // The second failure comes after creation, so the buffer keeps the context. It must still be
    // released on the way out, or it would stay current after the exception.
    ASSERT_NE(Buffer.Context(), nullptr) << "the context exists but is left inactive";
    EXPECT_FALSE(Buffer.Context()->IsActive());
    EXPECT_FALSE(Buffer.IsRendering());
}

TEST_F(SceneBufferTest, FrameWithoutCameraClearsPresentsAndCallsOnlyAfterRender) {
    // The stencil option is added so that the clear mask must contain the stencil bit besides
    // colour and depth.
    Buffer.SetContextOptions(Buffer.ContextOptions() + TContextOptions{TContextOption::roStencilBuffer});
    Buffer.OpenContext(nullptr);
    Gl.ClearLog();
    Log.clear();
    Signals.clear();
    Buffer.RenderFrame();
    // BeforeRender and PostRender stay silent when there is no camera.
    EXPECT_EQ(Signals, (Lines{"after"}));
    // Presenting happens while the context is still current, and the release comes last.
    EXPECT_EQ(Log, (Lines{"C:make current", "C:present", "C:release current"}));
    const TFloat4 face = ColorFromWinColor(clBtnFace, 1); // the system colour resolved
    EXPECT_EQ(Gl.Log({"glClearColor", "glClear", "glFlush"}),
              (Lines{Call("glClearColor", face.X, face.Y, face.Z, 1),
                     Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT),
                     Call("glFlush")}));
    EXPECT_EQ(Buffer.RenderDpi(), 96);
    EXPECT_EQ(Buffer.FrameCount(), 1);
}

TEST_F(SceneBufferTest, EachFrameHandsOnTheDesktopResolution) {
    Buffer.OpenContext(nullptr);
    EXPECT_EQ(Buffer.DisplayDpi(), 96);
    Signals.clear();
    Buffer.SetDisplayDpi(192);
    EXPECT_EQ(Signals, (Lines{"change"})) << "a new resolution redraws";
    // The resolution used for rendering is checked after a frame because it is taken over from
    // DisplayDpi there.
    Buffer.RenderFrame();
    EXPECT_EQ(Buffer.RenderDpi(), 192);
    Signals.clear();
    Buffer.SetDisplayDpi(192);
    EXPECT_TRUE(Signals.empty());
    Buffer.SetDisplayDpi(0);
    EXPECT_EQ(Buffer.DisplayDpi(), 96) << "no resolution is the default one";
    Buffer.RenderFrame();
    EXPECT_EQ(Buffer.RenderDpi(), 96);
}

TEST_F(SceneBufferTest, AnOpenGLErrorAbandonsTheFrame) {
    Buffer.OpenContext(nullptr);
    Signals.clear();
    Gl.PushError(GL_NO_ERROR); // ends the error clearing at the start of the frame
    // Had this been the first entry, the clearing loop at the start of the frame would have
    // swallowed it. Behind GL_NO_ERROR it is left for the frame's later error check.
    Gl.PushError(GL_INVALID_ENUM);
    EXPECT_THROW(Buffer.RenderFrame(), EOpenGLError);
    EXPECT_TRUE(Signals.empty()) << "no AfterRender";
    // The exception must still end rendering and release the context, since the buffer is used
    // again right below.
    EXPECT_FALSE(Buffer.IsRendering());
    EXPECT_FALSE(Buffer.Context()->IsActive());
    Buffer.RenderFrame();
    EXPECT_EQ(Signals, (Lines{"after"})) << "the next paint tries again";
}

TEST_F(SceneBufferTest, FrameRateAfterTwoFramesIsTheRateOfTheSecond) {
    int64_t counter = 5000;
    TCadencerClock clock{[&] { return counter; }, 1000, [] { return 0.0; }};
    // The buffer reads time through this global pointer and the clock is a local variable, so the
    // previous clock has to be put back before the test returns.
    const TCadencerClock* previous = SetCadencerClock(&clock);
    Buffer.OpenContext(nullptr);
    Buffer.RenderFrame();
    // One frame has no interval to measure yet, so the rate is 0.
    EXPECT_EQ(Buffer.FrameRate(), 0.0f);
    counter += 40; // 40 ms
    Buffer.RenderFrame();
    // The first frame is charged the same interval as the second: 2 frames over 80 ticks at 1000
    // ticks a second give 25.
    EXPECT_FLOAT_EQ(Buffer.FrameRate(), 25.0f);
    counter += 10;
    Buffer.RenderFrame();
    // The third frame adds 10 ticks, so 3 frames over 90 ticks give about 33.3. The rate is an
    // average since the last reset, not that of the latest frame.
    EXPECT_FLOAT_EQ(Buffer.FrameRate(), 3 * 1000.0f / 90.0f);
    Buffer.ResetFrameRate();
    EXPECT_EQ(Buffer.FrameRate(), 0.0f);
    EXPECT_EQ(Buffer.FrameCount(), 0);
    SetCadencerClock(previous);
}

TEST_F(SceneBufferTest, FrameRateStaysRightPastFourSecondsOfANanosecondCounter) {
    int64_t counter = 0;
    TCadencerClock clock{[&] { return counter; }, 1000000000, [] { return 0.0; }};
    const TCadencerClock* previous = SetCadencerClock(&clock);
    Buffer.OpenContext(nullptr);
    // 601 frames have 600 intervals of 16666666 ticks between them, almost 10^10 in total. That is
    // more than 2^32, about 4.29 seconds' worth, so a sum kept in 32 bits would wrap and show a
    // wrong rate.
    for (int frame = 0; frame < 601; ++frame) { // ten seconds at 60 frames a second
        Buffer.RenderFrame();
        counter += 1000000000 / 60;
    }
    EXPECT_NEAR(Buffer.FrameRate(), 60.0f, 0.1f);
    SetCadencerClock(previous);
}

TEST_F(SceneBufferTest, FogIsSentOnlyWhenDirtyAndWithItsDensityForExponentialModes) {
    Buffer.OpenContext(nullptr);
    // A new context is sent the fog settings although they are not marked dirty, so this first
    // call gets that out of the way before the log is cleared.
    Buffer.ApplyFog();
    Gl.ClearLog();
    Buffer.ApplyFog();
    EXPECT_EQ(Gl.Count("glFog*"), 0) << "not dirty";
    Buffer.FogEnvironment().SetFogMode(TFogMode::fmExp2);
    // The fourth component of the fog colour doubles as the density: 0.125 must come back both in
    // GL_FOG_DENSITY and as the colour's alpha.
    Buffer.FogEnvironment().SetFogColor({0.25f, 0.5f, 0.75f, 0.125f});
    EXPECT_TRUE(Buffer.FogEnvironment().FogDirty());
    Buffer.ApplyFog();
    EXPECT_EQ(Gl.Log("glFog*"),
              (Lines{Call("glFogi", GL_FOG_MODE, GL_EXP2), Call("glFogf", GL_FOG_DENSITY, 0.125f),
                     Call("glFogfv", GL_FOG_COLOR, Values{0.25, 0.5, 0.75, 0.125}),
                     Call("glFogf", GL_FOG_START, 10), Call("glFogf", GL_FOG_END, 1000)}));
    // Sending the settings clears the mark; otherwise every later frame would send them again.
    EXPECT_FALSE(Buffer.FogEnvironment().FogDirty());
}

TEST_F(SceneBufferTest, DiscardingTheContextClosesAndFreesIt) {
    Buffer.OpenContext(nullptr);
    Log.clear();
    Buffer.DiscardContext();
    EXPECT_EQ(Buffer.Context(), nullptr);
    // The context is made current once more before it is deleted, since OpenGL objects can be
    // released only in a current context.
    EXPECT_EQ(Log, (Lines{"C:make current", "C:release current", "C:delete"}));
    Buffer.RenderFrame(); // without a context: nothing
    // The log was never cleared here, so the zero also covers OpenContext, which issues no
    // glClear.
    EXPECT_EQ(Gl.Count("glClear"), 0);
}

TEST_F(SceneBufferTest, FrameRateTakesTheWholeIntervalPastTwoToThe32Ticks) {
    // A five-second pause (a suspend, a stopped process) on a nanosecond counter: 5e9 ticks.
    int64_t counter = 3000000000;
    // An interval cut to 32 bits would be 5000000000 - 4294967296 = 705032704 ticks and show about
    // 1.4 frames a second instead of 0.2.
    TCadencerClock clock{[&] { return counter; }, 1000000000, [] { return 0.0; }};
    const TCadencerClock* previous = SetCadencerClock(&clock);
    Buffer.OpenContext(nullptr);
    Buffer.RenderFrame();
    counter += 5000000000;
    Buffer.RenderFrame();
    // Again the first frame is charged the second's interval: 2 frames in 10 seconds, then 3
    // frames in 11.
    EXPECT_FLOAT_EQ(Buffer.FrameRate(), 0.2f);
    counter += 1000000000;
    Buffer.RenderFrame();
    EXPECT_FLOAT_EQ(Buffer.FrameRate(), 3.0f / 11.0f);
    SetCadencerClock(previous);
}

namespace {

/// The buffer with a camera in a scene, so that frames walk RenderView.
class SceneBufferFrameTest : public SceneBufferTest {
protected:
    SceneBufferFrameTest() {
        Scene.CameraRoot()->AppendChild(Camera);
        Buffer.SetCamera(Camera);
        Signals.clear();
    }
    // The members of this class are destroyed before those of the base, so the scene and camera
    // would already be gone when Buffer is destroyed. The buffer is detached and its context
    // closed while both still exist.
    ~SceneBufferFrameTest() override {
        Buffer.SetCamera(nullptr); // leaves the scene before it goes
        Buffer.DiscardContext();
        MapTexCoordsOff(); // the mode the process starts in
    }
    // SceneOwner must stay above Scene. An owner frees its components when it goes, and Scene is a
    // member that must not be freed that way, so it has to be destroyed first and leave its owner.
    TComponent SceneOwner{nullptr};
    TGLScene Scene{&SceneOwner};
    TGLCamera* Camera = new TGLCamera(nullptr); // owned by the camera root
};

// The calls for untouched settings. Linear mode sends no density, which leaves two glFogf calls,
// for start and end; the end comes last, and a test below relies on that.
Lines DefaultFog() {
    return {Call("glFogi", GL_FOG_MODE, GL_LINEAR), Call("glFogfv", GL_FOG_COLOR, Values{0, 0, 0, 1}),
            Call("glFogf", GL_FOG_START, 10), Call("glFogf", GL_FOG_END, 1000)};
}

} // namespace

TEST_F(SceneBufferFrameTest, FogEnabledWithDefaultSettingsReachesEveryNewContext) {
    Buffer.SetFogEnable(true);
    Buffer.OpenContext(nullptr);
    Gl.ClearLog();
    Buffer.RenderFrame();
    EXPECT_EQ(Gl.Log("glFog*"), DefaultFog()) << "a new context gets the documented linear fog";
    Gl.ClearLog();
    Buffer.RenderFrame();
    EXPECT_EQ(Gl.Count("glFog*"), 0) << "a context that has the settings is not sent them again";
    Buffer.FogEnvironment().SetFogEnd(500);
    Buffer.RenderFrame();
    // Only the end distance changed, yet both glFogf calls appear: one changed setting sends the
    // whole set again.
    EXPECT_EQ(Gl.Count("glFogf"), 2) << "a change is sent";

    // The viewer recreates its window and with it the context: the new context starts from
    // OpenGL's own fog (exponential, density 1) and must be sent the settings again.
    Buffer.DiscardContext();
    Buffer.OpenContext(nullptr);
    Gl.ClearLog();
    Buffer.RenderFrame();
    Lines expected = DefaultFog();
    // The last entry is the fog end. The changed distance belongs to the buffer, not the context,
    // so it survives the discard.
    expected.back() = Call("glFogf", GL_FOG_END, 500);
    EXPECT_EQ(Gl.Log("glFog*"), expected);
}

TEST_F(SceneBufferFrameTest, FogSettingsChangedWhileDisabledWaitForTheFrameThatEnablesIt) {
    Buffer.OpenContext(nullptr);
    Buffer.RenderFrame();
    // Fog is disabled, so the change must stay marked without being sent. If a frame cleared the
    // mark here, the start of 60 would never reach the context once fog is enabled.
    Buffer.FogEnvironment().SetFogStart(60);
    Buffer.RenderFrame();
    EXPECT_EQ(Gl.Count("glFog*"), 0);
    Buffer.SetFogEnable(true);
    Gl.ClearLog();
    Buffer.RenderFrame();
    EXPECT_EQ(Gl.Log("glFog*"), (Lines{Call("glFogi", GL_FOG_MODE, GL_LINEAR),
                                       Call("glFogfv", GL_FOG_COLOR, Values{0, 0, 0, 1}),
                                       Call("glFogf", GL_FOG_START, 60), Call("glFogf", GL_FOG_END, 1000)}));
}

TEST_F(SceneBufferFrameTest, EveryFrameStartsWithTextureCoordinatesMapped) {
    // The last material of a frame may leave texture coordinates switched off (an untextured
    // material does); the next frame must not start in that mode.
    Buffer.BeforeRender = [](TObject*) { EmitTexCoord2f(0.25f, 0.75f); };
    // The callback above emits through the mapping mode, so a glTexCoord2f call shows up only if
    // coordinates are mapped by the time it runs.
    Buffer.OpenContext(nullptr);
    {
        // The mode belongs to the context: leave it off there.
        test::TActiveContext active(*Buffer.Context());
        // The enclosing block ends before the frame, because RenderFrame makes the context current
        // and releases it by itself.
        MapTexCoordsOff();
    }
    Gl.ClearLog();
    Buffer.RenderFrame();
    EXPECT_EQ(Gl.Log("glTexCoord*"), (Lines{Call("glTexCoord2f", 0.25f, 0.75f)}));
    // The mode is kept per context, so the context has to be active for the question to concern
    // it.
    test::TActiveContext active(*Buffer.Context());
    EXPECT_TRUE(TexCoordsMapped());
}

TEST_F(SceneBufferFrameTest, TwoContextsWithInterleavedFramesAreEachSentTheirOwnFullState) {
    // A second buffer on the same scene, with lighting and culling off where the first has them on: a
    // textured, unlit sprite needs lighting switched off and back on in the first buffer's context only,
    // and its texture bound in both.
    TGLSceneBuffer other(&Owner);
    other.SetLighting(false);
    other.SetFaceCulling(false);
    other.SetCamera(Camera);
    auto* sprite = new TSprite(nullptr); // owned by the object root
    Scene.ObjectRoot()->AppendChild(sprite);
    sprite->Material()->SetMaterialOptions({TMaterialOption::moNoLighting});
    // The texture is enabled and given a small bitmap so that the sprite really binds a texture.
    sprite->Material()->Texture()->SetDisabled(false);
    dynamic_cast<TGLPersistentImage*>(sprite->Material()->Texture()->Image())
        ->Picture()
        ->ReadData(test::PictureData("TBitmap", test::PlaceholderBmp()));
    Buffer.OpenContext(nullptr);
    other.OpenContext(nullptr);
    // Returns the calls of a single frame only, so that frames can be compared as whole lists.
    const auto frame = [this](TGLSceneBuffer& ABuffer) {
        Gl.ClearLog();
        ABuffer.RenderFrame();
        return Gl.Log();
    };
    frame(Buffer); // uploads the texture and compiles the drawing
    const Lines first = frame(Buffer);
    // The second context has its own setup to do, so its first frame is dropped too and the next
    // one serves as the reference.
    frame(other);
    const Lines second = frame(other);
    const Lines bind{Call("glBindTexture", GL_TEXTURE_2D, 1)};
    // Keeps the lines that begin with the prefix. A prefix may reach into the arguments, as in
    // glDisable(GL_LIGHTING, to pick out calls for one capability.
    const auto excerpt = [](const Lines& AFrame, const std::string& APrefix) {
        Lines lines;
        for (const std::string& line : AFrame)
            if (line.rfind(APrefix, 0) == 0)
                lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(excerpt(first, "glBindTexture"), bind);
    EXPECT_EQ(excerpt(second, "glBindTexture"), bind) << "the first context's binding is not the second's";
    EXPECT_EQ(excerpt(first, "glDisable(GL_LIGHTING"), Lines{Call("glDisable", GL_LIGHTING)})
        << "the unlit sprite switches the first context's lighting off";
    EXPECT_EQ(excerpt(second, "glEnable(GL_LIGHTING"), Lines{}) << "the second context never had lighting";
    // Alternating the buffers exposes cached state shared between contexts. Both bind texture 1,
    // so a shared cache would find it already bound after the other's frame and drop the call.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(frame(Buffer), first) << "nothing skipped or added after the other context's frame";
        EXPECT_EQ(frame(other), second);
    }
    // The fixture's destructor detaches only its own buffer, so this local one has to leave the
    // scene and close its context here.
    other.SetCamera(nullptr);
    other.DiscardContext();
}

namespace {

/// A component that publishes a scene buffer, as the viewer does, for reading stored buffer values.
class TBufferHost : public TComponent {
public:
    explicit TBufferHost(TComponent* AOwner) : TComponent(AOwner) {}
    VORLGL_CLASS_NAME(TBufferHost)
    TGLSceneBuffer Buffer{this};
    // Extends the component's table with one object property that yields the address of the
    // member, so a path such as Buffer.FogEnable continues into the buffer's own properties. The
    // table is static and built once, on first use.
    const TPropertyTable& Properties() const override {
        static const TPropertyTable table({&TComponent::StaticProperties()},
                                          {ObjectProperty("Buffer", [](TPersistent& O) -> TPersistent* {
                                              return &As<TBufferHost>(O).Buffer;
                                          })});
        return table;
    }
};

// Wraps the given lines in an object header and footer and reads them into an existing host. It
// adds the line break before the footer, so callers leave out the last one.
void ReadHost(TBufferHost& AHost, const std::string& AProperties) {
    ReadComponentText(&AHost, "object Host: TBufferHost\n" + AProperties + "\nend\n", TClassRegistry());
}

} // namespace

TEST(SceneBufferDescription, FogPropertiesAreReadFromTheDescription) {
    TBufferHost host(nullptr);
    ReadHost(host, R"(  Buffer.FogEnable = True
  Buffer.FogEnvironment.FogColor.Color = {0000803F0000003F0000803E0000803F}
  Buffer.FogEnvironment.FogStart = 60
  Buffer.FogEnvironment.FogEnd = 100.5
  Buffer.FogEnvironment.FogMode = fmExp2
  Buffer.FogEnvironment.FogDistance = fdEyeRadial)");
    const TGLFogEnvironment& fog = host.Buffer.FogEnvironment();
    EXPECT_TRUE(host.Buffer.FogEnable());
    const TFloat4 color = fog.FogColor();
    // The expected numbers are exact in binary floating point, which allows comparison without a
    // tolerance here and for 100.5 below.
    EXPECT_EQ((std::vector<float>{color.X, color.Y, color.Z, color.W}),
              (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(fog.FogStart(), 60.0f);
    EXPECT_EQ(fog.FogEnd(), 100.5f);
    EXPECT_EQ(fog.FogMode(), TFogMode::fmExp2);
    EXPECT_EQ(fog.FogDistance(), TFogDistance::fdEyeRadial);
}

TEST(SceneBufferDescription, AnUnknownFogModeNamesTheProperty) {
    TBufferHost host(nullptr);
    try {
        ReadHost(host, "  Buffer.FogEnvironment.FogMode = fmCloudy");
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        // Both the full property path and the rejected value must be in the message, so that the
        // faulty entry can be found in a long description.
        EXPECT_NE(e.Message().find("Buffer.FogEnvironment.FogMode"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("fmCloudy"), std::string::npos) << e.Message();
    }
}

namespace {

// The stored text may contain $ or a minus sign, which test names do not allow, hence the separate
// name.
struct TStoredColorCase {
    const char* Name;
    const char* Stored;
    // Signed, so system colours are negative: 0xFF00000F is -16777216 + 15 = -16777201.
    // Hexadecimal literals that large are unsigned, and the table casts them because braces forbid
    // narrowing.
    TColor Expected;
};

// The named colours are the classic Windows colour constants (red in the low byte); system colours
// are 0xFF000000 plus the system colour index; integers are taken as their 32 bits.
const TStoredColorCase kStoredColors[] = {
    {"Black", "clBlack", 0x000000},
    {"Maroon", "clMaroon", 0x000080},
    {"Green", "clGreen", 0x008000},
    {"Olive", "clOlive", 0x008080},
    {"Navy", "clNavy", 0x800000},
    {"Purple", "clPurple", 0x800080},
    {"Teal", "clTeal", 0x808000},
    {"Gray", "clGray", 0x808080},
    {"Silver", "clSilver", 0xC0C0C0},
    {"Red", "clRed", 0x0000FF},
    {"Lime", "clLime", 0x00FF00},
    {"Yellow", "clYellow", 0x00FFFF},
    {"Blue", "clBlue", 0xFF0000},
    {"Fuchsia", "clFuchsia", 0xFF00FF},
    {"Aqua", "clAqua", 0xFFFF00},
    {"LtGray", "clLtGray", 0xC0C0C0},
    {"DkGray", "clDkGray", 0x808080},
    {"White", "clWhite", 0xFFFFFF},
    {"MoneyGreen", "clMoneyGreen", 0xC0DCC0},
    {"SkyBlue", "clSkyBlue", 0xF0CAA6},
    {"Cream", "clCream", 0xF0FBFF},
    {"MedGray", "clMedGray", 0xA4A0A0},
    {"None", "clNone", 0x1FFFFFFF},
    {"Default", "clDefault", 0x20000000},
    {"ScrollBar", "clScrollBar", static_cast<TColor>(0xFF000000)},
    {"Background", "clBackground", static_cast<TColor>(0xFF000001)},
    {"ActiveCaption", "clActiveCaption", static_cast<TColor>(0xFF000002)},
    {"Window", "clWindow", static_cast<TColor>(0xFF000005)},
    {"WindowText", "clWindowText", static_cast<TColor>(0xFF000008)},
    {"Highlight", "clHighlight", static_cast<TColor>(0xFF00000D)},
    {"BtnFace", "clBtnFace", -16777201},
    {"BtnShadow", "clBtnShadow", static_cast<TColor>(0xFF000010)},
    {"GrayText", "clGrayText", static_cast<TColor>(0xFF000011)},
    {"BtnText", "clBtnText", static_cast<TColor>(0xFF000012)},
    {"BtnHighlight", "clBtnHighlight", static_cast<TColor>(0xFF000014)},
    {"DkShadow3D", "cl3DDkShadow", static_cast<TColor>(0xFF000015)},
    {"Light3D", "cl3DLight", static_cast<TColor>(0xFF000016)},
    {"InfoText", "clInfoText", static_cast<TColor>(0xFF000017)},
    {"InfoBk", "clInfoBk", static_cast<TColor>(0xFF000018)},
    {"HotLight", "clHotLight", static_cast<TColor>(0xFF00001A)},
    {"GradientInactiveCaption", "clGradientInactiveCaption", static_cast<TColor>(0xFF00001C)},
    {"MenuHighlight", "clMenuHighlight", static_cast<TColor>(0xFF00001D)},
    {"MenuBar", "clMenuBar", static_cast<TColor>(0xFF00001E)},
    {"Decimal", "8388608", 0x800000},
    {"Hex", "$00C0DCC0", 0xC0DCC0},
    {"NegativeSystemColour", "-16777211", static_cast<TColor>(0xFF000005)},
    {"HexSystemColour", "$FF00000F", -16777201},
    {"OldStyleSystemColour", "$8000000F", static_cast<TColor>(0x8000000F)},
};

class SceneBufferStoredColor : public ::testing::TestWithParam<TStoredColorCase> {};

} // namespace

// Names, decimals and $ hexadecimals must all end in the same 32 bits: -16777211 is 0xFF000005,
// the value of clWindow. $8000000F is kept as it stands and not turned into 0xFF00000F.
TEST_P(SceneBufferStoredColor, BackgroundColorReadsEveryStoredColourForm) {
    const TStoredColorCase& c = GetParam();
    TBufferHost host(nullptr);
    ReadHost(host, std::string("  Buffer.BackgroundColor = ") + c.Stored);
    EXPECT_EQ(host.Buffer.BackgroundColor(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Colours, SceneBufferStoredColor, ::testing::ValuesIn(kStoredColors),
                         [](const ::testing::TestParamInfo<TStoredColorCase>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

TEST(SceneBufferDescription, ColourValuesThatAreNoColourAreRefused) {
    // In order: an unknown name, 2^32 as the first value too wide for 32 bits, one below the
    // lowest signed 32-bit value, a quoted string in place of a name, and a fraction.
    for (const char* stored : {"clPlaid", "$100000000", "-2147483649", "'clRed'", "1.5"}) {
        // Each value gets a fresh host, so a read that was broken off cannot affect the next one.
        TBufferHost host(nullptr);
        try {
            ReadHost(host, std::string("  Buffer.BackgroundColor = ") + stored);
            ADD_FAILURE() << stored << " was taken";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("Buffer.BackgroundColor"), std::string::npos) << e.Message();
        }
    }
}

// A form frees its components in creation order, so the scene may go before the viewer's buffer.
TEST_F(SceneBufferTest, ASceneFreedFirstLeavesTheBufferWithoutSceneOrCamera) {
    // The scene is on the heap under its own owner, so the test can free it while Buffer is still
    // alive.
    auto sceneOwner = std::make_unique<TComponent>(nullptr);
    auto* scene = new TGLScene(sceneOwner.get());
    auto* camera = new TGLCamera(nullptr);
    scene->CameraRoot()->AppendChild(camera);
    Buffer.SetCamera(camera);
    Buffer.OpenContext(nullptr);
    Buffer.RenderFrame(); // attaches the buffer to the scene
    // Frees the scene, and with it the camera its root owns. The buffer must drop its pointers
    // during this, or the next frame would follow them into freed memory.
    sceneOwner.reset();
    EXPECT_EQ(Buffer.Camera(), nullptr);
    Gl.ClearLog();
    Buffer.RenderFrame(); // a frame without a camera, touching nothing freed
    // The context is still open, so the frame must really run and clear the window, not just
    // return early.
    EXPECT_GT(Gl.Count("glClear"), 0);
    Buffer.DiscardContext();
}
