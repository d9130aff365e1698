#include "base/exceptions.h"
#include "render/scene_buffer.h"
#include "support/gl_recorder.h"
#include "support/recording_context.h"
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
    SceneBufferTest() {
        SavedClasses = TGLContextManager::ContextClassNames();
        for (const std::string& name : SavedClasses)
            TGLContextManager::UnregisterContextClass(name);
        TGLContextManager::RegisterContextClass("TRecordingContext",
                                                [this] { return new TRecordingContext("C", Log); });
        GL_VERSION_1_1 = true;
        Gl.SetValue(GL_RED_BITS, {8});
        Buffer.OnChange = [this](TObject*) { Signals.push_back("change"); };
        Buffer.OnStructuralChange = [this](TObject*) { Signals.push_back("structural"); };
        Buffer.AfterRender = [this](TObject*) { Signals.push_back("after"); };
        Buffer.BeforeRender = [this](TObject*) { Signals.push_back("before"); };
        Buffer.PostRender = [this](TObject*) { Signals.push_back("post"); };
    }
    ~SceneBufferTest() override { TGLContextManager::UnregisterContextClass("TRecordingContext"); }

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
    EXPECT_EQ(Buffer.ContextOptions().Bits(), 5u) << "the stored value";
    EXPECT_TRUE(Buffer.DepthTest());
    EXPECT_FALSE(Buffer.FogEnable());
    EXPECT_EQ(Buffer.FogEnvironment().FogStart(), 10.0f);
    EXPECT_FALSE(Buffer.FogEnvironment().FogDirty());
    Buffer.SetDepthTest(true);
    Buffer.SetColorDepth(TGLColorDepth::cdDefault);
    EXPECT_TRUE(Signals.empty()) << "unchanged values call nothing";
    Buffer.SetColorDepth(TGLColorDepth::cd16bits);
    EXPECT_EQ(Signals, (Lines{"structural"}));
    Signals.clear();
    for (auto change : std::vector<std::function<void()>>{
             [&] { Buffer.SetBackgroundColor(clBlack); }, [&] { Buffer.SetDepthTest(false); },
             [&] { Buffer.SetFaceCulling(false); }, [&] { Buffer.SetFogEnable(true); },
             [&] { Buffer.SetLighting(false); }, [&] { Buffer.SetShadeModel(TGLShadeModel::smFlat); },
             [&] { Buffer.SetFogEnvironment(&Buffer.FogEnvironment()); }})
        change();
    EXPECT_EQ(Signals, Lines(7, "change"));
    Signals.clear();
    Buffer.SetAntiAliasing(TGLAntiAliasing::aa4x);
    Buffer.SetDepthPrecision(TGLDepthPrecision::dp16bits);
    Buffer.SetContextOptions({TContextOption::roStencilBuffer});
    EXPECT_EQ(Signals, Lines(3, "structural"));
}

struct TRequestCase {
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
    Buffer.SetContextOptions(c.Options);
    Buffer.SetColorDepth(c.ColorDepth);
    Buffer.SetDepthPrecision(c.Depth);
    Buffer.SetAntiAliasing(TGLAntiAliasing::aa2x);
    Buffer.OpenContext(nullptr);
    TGLContext* context = Buffer.Context();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->HasContext());
    EXPECT_FALSE(context->IsActive());
    EXPECT_EQ(context->Flags().Contains(TContextFlag::cfDoubleBuffer), c.DoubleBuffer);
    EXPECT_EQ(context->ColorBitCount(), c.Color);
    EXPECT_EQ(context->DepthBitCount(), c.DepthBits);
    EXPECT_EQ(context->StencilBitCount(), c.Stencil);
    EXPECT_EQ(context->AlphaBitCount(), c.Alpha);
    EXPECT_EQ(context->AntiAliasingMode(), TGLAntiAliasing::aa2x);
    EXPECT_FALSE(Buffer.IsRendering());
}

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
    Buffer.SetViewportSize(0, 50);
    EXPECT_EQ(Buffer.ViewportRect().Width, 1) << "a window of width 0 gives a viewport 1 pixel wide";
    Buffer.SetViewportSize(320, 200);
    Buffer.SetBackgroundColor(clBlack);
    Buffer.OpenContext(nullptr);
    EXPECT_EQ(
        Gl.Log(),
        (Lines{Call("glViewport", 0, 0, 320, 200), Call("glLightModeli", GL_LIGHT_MODEL_TWO_SIDE, 0),
               Call("glEnable", GL_NORMALIZE), Call("glEnable", GL_DEPTH_TEST),
               Call("glEnable", GL_CULL_FACE), Call("glEnable", GL_LIGHTING), Call("glDisable", GL_FOG),
               Call("glGetIntegerv", GL_RED_BITS, Ptr), Call("glDisable", GL_DITHER),
               Call("glDepthFunc", GL_LEQUAL), Call("glHint", GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST),
               Call("glShadeModel", GL_SMOOTH), Call("glClearColor", 0, 0, 0, 1)}));
    EXPECT_EQ(Log, (Lines{"C:create", "C:make current", "C:release current"}));
    GLFeatureSet features = Buffer.EnabledFeatures();
    EXPECT_TRUE(features.Contains(gfNormalize));
    EXPECT_FALSE(features.Contains(gfFog));
    Gl.ClearLog();
    Buffer.SetViewportSize(64, 32);
    EXPECT_EQ(Gl.Log(), (Lines{Call("glViewport", 0, 0, 64, 32)}));
}

TEST_F(SceneBufferTest, OpenContextFailuresLeaveTheirMessages) {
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
    ASSERT_NE(Buffer.Context(), nullptr) << "the context exists but is left inactive";
    EXPECT_FALSE(Buffer.Context()->IsActive());
    EXPECT_FALSE(Buffer.IsRendering());
}

TEST_F(SceneBufferTest, FrameWithoutCameraClearsPresentsAndCallsOnlyAfterRender) {
    Buffer.SetContextOptions(Buffer.ContextOptions() + TContextOptions{TContextOption::roStencilBuffer});
    Buffer.OpenContext(nullptr);
    Gl.ClearLog();
    Log.clear();
    Signals.clear();
    Buffer.RenderFrame();
    EXPECT_EQ(Signals, (Lines{"after"}));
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
    Gl.PushError(GL_INVALID_ENUM);
    EXPECT_THROW(Buffer.RenderFrame(), EOpenGLError);
    EXPECT_TRUE(Signals.empty()) << "no AfterRender";
    EXPECT_FALSE(Buffer.IsRendering());
    EXPECT_FALSE(Buffer.Context()->IsActive());
    Buffer.RenderFrame();
    EXPECT_EQ(Signals, (Lines{"after"})) << "the next paint tries again";
}

TEST_F(SceneBufferTest, FrameRateAfterTwoFramesIsTheRateOfTheSecond) {
    int64_t counter = 5000;
    TCadencerClock clock{[&] { return counter; }, 1000, [] { return 0.0; }};
    const TCadencerClock* previous = SetCadencerClock(&clock);
    Buffer.OpenContext(nullptr);
    Buffer.RenderFrame();
    EXPECT_EQ(Buffer.FrameRate(), 0.0f);
    counter += 40; // 40 ms
    Buffer.RenderFrame();
    EXPECT_FLOAT_EQ(Buffer.FrameRate(), 25.0f);
    counter += 10;
    Buffer.RenderFrame();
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
    for (int frame = 0; frame < 601; ++frame) { // ten seconds at 60 frames a second
        Buffer.RenderFrame();
        counter += 1000000000 / 60;
    }
    EXPECT_NEAR(Buffer.FrameRate(), 60.0f, 0.1f);
    SetCadencerClock(previous);
}

TEST_F(SceneBufferTest, FogIsSentOnlyWhenDirtyAndWithItsDensityForExponentialModes) {
    Buffer.OpenContext(nullptr);
    Buffer.ApplyFog();
    Gl.ClearLog();
    Buffer.ApplyFog();
    EXPECT_EQ(Gl.Count("glFog*"), 0) << "not dirty";
    Buffer.FogEnvironment().SetFogMode(TFogMode::fmExp2);
    Buffer.FogEnvironment().SetFogColor({0.25f, 0.5f, 0.75f, 0.125f});
    EXPECT_TRUE(Buffer.FogEnvironment().FogDirty());
    Buffer.ApplyFog();
    EXPECT_EQ(Gl.Log("glFog*"),
              (Lines{Call("glFogi", GL_FOG_MODE, GL_EXP2), Call("glFogf", GL_FOG_DENSITY, 0.125f),
                     Call("glFogfv", GL_FOG_COLOR, Values{0.25, 0.5, 0.75, 0.125}),
                     Call("glFogf", GL_FOG_START, 10), Call("glFogf", GL_FOG_END, 1000)}));
    EXPECT_FALSE(Buffer.FogEnvironment().FogDirty());
}

TEST_F(SceneBufferTest, DiscardingTheContextClosesAndFreesIt) {
    Buffer.OpenContext(nullptr);
    Log.clear();
    Buffer.DiscardContext();
    EXPECT_EQ(Buffer.Context(), nullptr);
    EXPECT_EQ(Log, (Lines{"C:make current", "C:release current", "C:delete"}));
    Buffer.RenderFrame(); // without a context: nothing
    EXPECT_EQ(Gl.Count("glClear"), 0);
}
