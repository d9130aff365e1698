// The viewer on the X display with Mesa: a full-window viewer showing a lit cube, driven by two
// cadencers, rendering only on paint.
#include <gtest/gtest.h>

#include "base/application.h"
#include "display/display_helpers.h"
#include "display/saver_process.h"
#include "display/viewer_fixture.h"
#include "platform/native_windows.h"
#include "platform/x11/glx_context.h"
#include "scene/light.h"
#include "scene/scene_object.h"
#include "timing/cadencer.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

/// A lit untextured cube of edge 2 centred on the node.
class TTestCube : public TGLSceneObject {
public:
    explicit TTestCube(TComponent* AOwner) : TGLSceneObject(AOwner) {}

protected:
    // Each face is built from its normal alone: the face centre is the normal itself, and the
    // corners lie one unit along u and v to either side, which gives the edge length of 2. The
    // normal goes to GL once per face, so all four corners are lit alike and a turn of the cube
    // changes a whole face's shade.
    void DrawGeometry(TRenderContextInfo&) override {
        static const float faces[6][3] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},
                                          {-1, 0, 0}, {0, 1, 0},  {0, -1, 0}};
        glBegin(GL_QUADS);
        for (const auto& n : faces) {
            // Two axes perpendicular to the normal, counter-clockwise seen from outside.
            const float u[3] = {n[1] != 0 ? 1.0f : 0.0f, n[1] == 0 ? 1.0f : 0.0f, 0};
            // v is the cross product n × u, so u × v gives n back and the corner order runs
            // counter-clockwise from outside. For n = (0, 0, 1), u is (0, 1, 0) and v is (-1, 0,
            // 0); the corners come out as (1, -1, 1), (1, 1, 1), (-1, 1, 1), (-1, -1, 1). Swapping
            // the factors would reverse the winding of the faces.
            float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
            glNormal3f(n[0], n[1], n[2]);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners)
                glVertex3f(n[0] + c[0] * u[0] + c[1] * v[0], n[1] + c[0] * u[1] + c[1] * v[1],
                           n[2] + c[0] * u[2] + c[1] * v[2]);
        }
        glEnd();
    }
};

// The colour at the viewer's centre in one frame. Alpha is dropped, so two probes differ when red,
// green or blue does.
struct TProbe {
    GLubyte R, G, B;
    bool operator!=(const TProbe& A) const { return R != A.R || G != A.G || B != A.B; }
};

// Records what the viewer does through two hooks: PostRender samples the rendered view into Probes
// and LastViewport, AfterRender counts the frame in Frames and FrameTimes. They are kept apart
// because a frame without a camera still counts while no view is sampled. Tests compare against
// values taken beforehand, since set-up has already rendered at least one frame.
class SceneViewerTest : public testing::ViewerFixture {
protected:
    void SetUp() override {
        // A fatal assertion inside MakeForm returns from MakeForm alone; the macro ends SetUp here
        // too, before a viewer is made on a form that failed.
        ASSERT_NO_FATAL_FAILURE(MakeForm(160, 120));
        MakeViewer(clBlack);
        MakeScene();
        Cube = new TTestCube(nullptr);
        Scene->ObjectRoot()->AppendChild(Cube);
        auto* light = new TGLLightSource(nullptr);
        Scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetPoint3(3, 4, 6);
        Camera->Position()->SetPoint3(0, 0, 6);
        Camera->SetTargetObject(Cube);
        // The sample has to be taken inside the render, with the viewer's context current and the
        // back buffer still holding this frame; after a buffer swap its contents are undefined.
        Viewer->PostRender() = [this](TObject*) {
            GLubyte pixel[4] = {0, 0, 0, 0};
            glReadBuffer(GL_BACK);
            glReadPixels(Viewer->Width() / 2, Viewer->Height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            Probes.push_back({pixel[0], pixel[1], pixel[2]});
            // GL fills in x, y, width and height, so a test finds the size in elements 2 and 3.
            glGetIntegerv(GL_VIEWPORT, LastViewport);
            // Lets a test run its own code in the middle of a frame. It is empty unless the test
            // sets it, hence the check.
            if (OnPostRender)
                OnPostRender();
        };
        Viewer->AfterRender() = [this](TObject*) {
            ++Frames;
            FrameTimes.push_back(std::chrono::steady_clock::now());
        };
        // Waits for the first frame, so each test starts with a window that is shown and a context
        // that exists.
        ShowUntil([&] { return Frames > 0; });
    }
    // The form is the cadencer's owner, so tests do not delete the result. The handler set here
    // logs the name at each step; a test that assigns its own OnProgress replaces it and must log
    // for itself if it reads Log.
    TGLCadencer* AddCadencer(double AMultiplier, const std::string& AName) {
        auto* cadencer = new TGLCadencer(Form.get());
        cadencer->SetTimeMultiplier(AMultiplier);
        cadencer->OnProgress = [this, AName](TObject*, double, double) { Log.push_back(AName); };
        cadencer->SetScene(Scene);
        return cadencer;
    }

    TTestCube* Cube = nullptr;
    int Frames = 0;
    std::vector<std::chrono::steady_clock::time_point> FrameTimes;
    std::vector<TProbe> Probes;
    std::vector<std::string> Log;
    GLint LastViewport[4] = {0, 0, 0, 0};
    std::function<void()> OnPostRender;
};

} // namespace

// The cadencers are expected to step in the reverse of their creation order, which Log shows as
// the repeating pair "second", "first".
TEST_F(SceneViewerTest, CadencersStepSecondThenFirstAndEachStepTurnsTheCubeOnScreen) {
    TGLCadencer* first = AddCadencer(2, "first");
    AddCadencer(10, "second");
    // This replaces the handler from AddCadencer, so it repeats the logging; without that line Log
    // would hold "second" alone and the pair check below would fail.
    first->OnProgress = [this](TObject*, double, double) {
        Log.push_back("first");
        Cube->SetPitchAngle(Cube->PitchAngle() + 3);
        Cube->SetRollAngle(Cube->RollAngle() + 2);
    };
    Probes.clear();
    const int framesBefore = Frames;
    for (int i = 0; i < 40; ++i)
        Application->HandleMessage();
    ASSERT_GE(Log.size(), 20u);
    // Walks Log in pairs. The bound i + 1 < size leaves out a last entry whose partner has not
    // stepped yet: with 21 entries the last pair checked is 18 and 19.
    for (size_t i = 0; i + 1 < Log.size(); i += 2) {
        EXPECT_EQ(Log[i], "second");
        EXPECT_EQ(Log[i + 1], "first");
    }
    EXPECT_GT(Frames, framesBefore + 10) << "every turn asks for a frame, rendered by the next step's pump";
    ASSERT_GE(Probes.size(), 10u);
    int changes = 0;
    for (size_t i = 1; i < Probes.size(); ++i)
        changes += Probes[i] != Probes[i - 1];
    EXPECT_GT(changes, 5) << "the centre of the turning cube changes its shade";
    const TProbe centre = Probes.back();
    EXPECT_GT(centre.R + centre.G + centre.B, 0) << "the lit cube covers the centre";
}

TEST_F(SceneViewerTest, FramesComeOnlyOnPaintAndOneInvalidationBatchGivesOneFrame) {
    const int before = Frames;
    // An idle stretch first: it shows that no frame comes unasked, and it makes sure that a
    // leftover paint is not counted in the checks that follow.
    testing::PumpFor(150);
    EXPECT_EQ(Frames, before) << "nothing changed: no frame";
    // Three requests in a row, two turns and an explicit Invalidate, must merge into the single
    // frame checked below.
    Cube->SetPitchAngle(10);
    Cube->SetRollAngle(20);
    Viewer->Invalidate();
    EXPECT_TRUE(Application->PaintPending(Viewer));
    testing::PumpFor(100);
    EXPECT_EQ(Frames, before + 1);
    // A change made while the frame renders asks for no further frame.
    OnPostRender = [this] { Cube->SetRollAngle(Cube->RollAngle() + 5); };
    // The frame asked for here turns the cube while it renders. If that turn requested another
    // frame, each frame would cause the next one and the count would run past before + 2.
    Viewer->Invalidate();
    testing::PumpFor(100);
    EXPECT_EQ(Frames, before + 2);
    EXPECT_FALSE(Application->PaintPending(Viewer));
}

TEST_F(SceneViewerTest, ADestroyedCameraLeavesTheViewerWithoutOneAndFramesShowTheBackground) {
    Probes.clear();
    Viewer->Invalidate();
    int before = Frames;
    ASSERT_TRUE(testing::PumpUntil([&] { return Frames > before; }));
    ASSERT_FALSE(Probes.empty());
    EXPECT_GT(Probes.back().R + Probes.back().G + Probes.back().B, 0) << "the lit cube covers the centre";
    // Its removal notice reaches the viewer from the camera's component destructor.
    delete Camera;
    // The fixture's own pointer would otherwise dangle after the delete.
    Camera = nullptr;
    EXPECT_EQ(Viewer->Camera(), nullptr);
    // From here the two hooks must part: Frames has to grow while the number of probes stays the
    // same.
    const size_t probes = Probes.size();
    Viewer->Invalidate();
    before = Frames;
    ASSERT_TRUE(testing::PumpUntil([&] { return Frames > before; }));
    EXPECT_EQ(Probes.size(), probes) << "no view is rendered without a camera";
    // The server must have worked through the requests sent so far before the pixel is read from
    // the window. Probes cannot serve here, as no view was rendered to sample.
    XSync(XDisplay(), False);
    const testing::TRgb centre =
        testing::WindowPixel(Viewer->Handle(), Viewer->Width() / 2, Viewer->Height() / 2);
    EXPECT_EQ(centre.R + centre.G + centre.B, 0) << "only the black background is shown";
}

TEST_F(SceneViewerTest, ResizingChangesTheViewportAndKeepsTheContext) {
    TGLContext* context = Viewer->Buffer().Context();
    ASSERT_NE(context, nullptr);
    const TWindowHandle window = Viewer->Handle();
    Form->SetBounds(0, 0, 200, 90);
    // The buffer's rectangle follows the resize at once, before any frame; GL's own viewport is
    // checked further down, after a frame has been rendered with it.
    EXPECT_EQ(Viewer->Buffer().ViewportRect().Width, 200);
    EXPECT_EQ(Viewer->Buffer().ViewportRect().Height, 90);
    Viewer->Invalidate();
    const int before = Frames;
    ASSERT_TRUE(testing::PumpUntil([&] { return Frames > before; }));
    EXPECT_EQ(LastViewport[2], 200);
    EXPECT_EQ(LastViewport[3], 90);
    EXPECT_EQ(Viewer->Buffer().Context(), context);
    EXPECT_EQ(Viewer->Handle(), window);
    // An empty form is the edge case: the viewport's width is held at 1 instead of following the
    // window down to 0.
    Form->SetBounds(0, 0, 0, 0);
    EXPECT_EQ(Viewer->Buffer().ViewportRect().Width, 1) << "a window of width 0 gives a viewport 1 wide";
}

TEST_F(SceneViewerTest, ContextOptionsRecreateWindowAndContextWhileTheBackgroundOnlyRepaints) {
    const TWindowHandle window = Viewer->Handle();
    TGLContext* context = Viewer->Buffer().Context();
    // Lets outstanding paints finish, so that the pending paint found below comes from the
    // background change.
    testing::PumpFor(50);
    Viewer->Buffer().SetBackgroundColor(0x0000FF);
    EXPECT_EQ(Viewer->Handle(), window);
    EXPECT_EQ(Viewer->Buffer().Context(), context);
    EXPECT_TRUE(Application->PaintPending(Viewer));

    // Adds the stencil buffer to the options already set. A GLX context is bound to a framebuffer
    // configuration chosen at creation, so this option needs a new context, and here a new window
    // with it.
    Viewer->Buffer().SetContextOptions(Viewer->Buffer().ContextOptions() +
                                       TContextOptions{TContextOption::roStencilBuffer});
    EXPECT_NE(Viewer->Handle(), window);
    ASSERT_NE(Viewer->Buffer().Context(), nullptr);
    auto* glx = static_cast<TGLXContext*>(Viewer->Buffer().Context());
    int stencil = 0;
    // The stencil size is read from the configuration the context was really made with, not from
    // the options requested. A driver may give more bits than asked for, hence the lower bound.
    ASSERT_NE(glx->FBConfig(), nullptr);
    glXGetFBConfigAttrib(XDisplay(), glx->FBConfig(), GLX_STENCIL_SIZE, &stencil);
    EXPECT_GE(stencil, 8);
    EXPECT_EQ(TrackedWindowCount(), 1) << "the old context went with the old window";
    Probes.clear();
    Viewer->Invalidate();
    ASSERT_TRUE(testing::PumpUntil([&] { return !Probes.empty(); }));
}

TEST_F(SceneViewerTest, FrameRateOverARunMatchesTheFramesCounted) {
    AddCadencer(2, "first")->OnProgress = [this](TObject*, double, double) {
        Cube->SetRollAngle(Cube->RollAngle() + 2);
    };
    // The viewer's counter and the test's list start over together, so that both rates cover the
    // same run of frames.
    Viewer->Buffer().ResetFrameRate();
    FrameTimes.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < end)
        Application->HandleMessage();
    ASSERT_GE(FrameTimes.size(), 20u);
    const double seconds = std::chrono::duration<double>(FrameTimes.back() - FrameTimes.front()).count();
    // N timestamps enclose N - 1 intervals: 21 frames whose first and last lie 1 s apart are 20
    // frames per second, not 21.
    const double counted = static_cast<double>(FrameTimes.size() - 1) / seconds;
    EXPECT_NEAR(Viewer->Buffer().FrameRate(), counted, counted * 0.05)
        << FrameTimes.size() << " frames in " << seconds << " s";
}

TEST_F(SceneViewerTest, TwoCadencersAtADelayGiveOneFrameADelayNotOneACycle) {
    // As the saver runs: two cadencers, each cycle turning the cube twice; the delay is per frame.
    for (const char* name : {"first", "second"})
        AddCadencer(2, name)->OnProgress = [this](TObject*, double, double) {
            Cube->SetRollAngle(Cube->RollAngle() + 2);
        };
    // The delay is in microseconds: 50000 is the 50 ms used in the bounds below. Over 1.5 s these
    // allow at most 1.5 / 0.05 + 1 = 31 frames and ask for at least 0.6 * 30 = 18.
    Viewer->FramePacer().SetDelay(50000);
    FrameTimes.clear();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500))
        Application->HandleMessage();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Frames start 50 ms apart at the closest: at most one more than the whole delays that fit.
    EXPECT_LE(static_cast<double>(FrameTimes.size()), seconds / 0.05 + 1);
    // Loosely from below, so that a busy machine does not fail it: a small frame takes far less than 50 ms.
    EXPECT_GE(static_cast<double>(FrameTimes.size()), 0.6 * seconds / 0.05) << "paced slower than the delay";
}

TEST_F(SceneViewerTest, VSyncSetsTheSwapIntervalBeforeTheFrameWhenTheDriverOffersSwapControl) {
    int interval = -1;
    // The interval is queried during the frame, where the context is current; read there, it also
    // proves that the value was set before the frame ended. -1 means not read yet, or no such
    // function in the driver.
    OnPostRender = [&] { interval = wglGetSwapIntervalEXT ? wglGetSwapIntervalEXT() : -1; };
    Viewer->SetVSync(TVSyncMode::vsmSync);
    Viewer->Invalidate();
    // Without swap control the interval would stay at -1, so the second condition ends the wait
    // and leads to the skip instead of a timeout.
    ASSERT_TRUE(testing::PumpUntil([&] { return interval != -1 || !WGL_EXT_swap_control; }));
    if (!WGL_EXT_swap_control)
        GTEST_SKIP() << "the driver offers no swap control";
    EXPECT_EQ(interval, 1);
    Viewer->SetVSync(TVSyncMode::vsmNoSync);
    // Back to "not read yet"; otherwise the 1 from the first half would satisfy the wait before a
    // new frame had been rendered.
    interval = -1;
    Viewer->Invalidate();
    ASSERT_TRUE(testing::PumpUntil([&] { return interval != -1; }));
    EXPECT_EQ(interval, 0);
}

TEST(SceneViewerLifetime, CreatingAndDestroyingTheViewerRepeatedlyLeavesNothingBehind) {
    std::string error;
    ASSERT_TRUE(TryInitializePlatform(error)) << error;
    // Contexts that exist already are taken as the baseline, so the test checks for growth and not
    // for an absolute count.
    const int contexts = GLContextManager()->ContextCount();
    for (int i = 0; i < 4; ++i) {
        auto form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 64, 48);
        auto* viewer = new TGLSceneViewer(form.get());
        viewer->SetParent(form.get());
        viewer->SetAlign(TAlign::alClient);
        form->Show();
        testing::PumpFor(20);
        ASSERT_NE(viewer->Buffer().Context(), nullptr);
        EXPECT_TRUE(viewer->Buffer().Context()->HasContext());
        // Odd rounds delete the viewer while its form still lives, even rounds leave it to the
        // form that owns it. Both orders must release the window and the context, and the first
        // must not lead to a second delete.
        if (i % 2)
            delete viewer; // the viewer first, then its form
        form.reset();
        EXPECT_EQ(TrackedWindowCount(), 0);
        EXPECT_EQ(GLContextManager()->ContextCount(), contexts);
    }
    // X reports errors asynchronously, so a bad request made during destruction may show up only
    // after a round trip to the server.
    EXPECT_EQ(SyncAndGetXError(), 0u);
}

} // namespace vorlgl

namespace vorlgl {
namespace {

/// The X11 window system as it is, but for the monitors' power, which the test decides: Xvfb has no
/// DPMS to power them down.
class TMonitorsOffWindows : public TNativeWindows {
public:
    // Keeps a reference without owning it: the real backend must outlive this object, since the
    // other calls are passed on to it.
    explicit TMonitorsOffWindows(TNativeWindows& AReal) : FReal(AReal) {}
    bool Off = false;
    int Asked = 0;

    // The one answer not taken from the real backend. Counting the calls lets the test see that
    // the viewer goes on polling while it draws nothing.
    bool OutputsOff() override {
        ++Asked;
        return Off;
    }
    TWindowSystem Kind() const override { return FReal.Kind(); }
    TWindowHandle CreateWindow(const TCreateParams& AParams, TWindowHandle AParent, int AX, int AY,
                               int AWidth, int AHeight, std::string& AError) override {
        return FReal.CreateWindow(AParams, AParent, AX, AY, AWidth, AHeight, AError);
    }
    void DestroyWindow(TWindowHandle AWindow) override { FReal.DestroyWindow(AWindow); }
    void ForgetWindow(TWindowHandle AWindow) override { FReal.ForgetWindow(AWindow); }
    void MoveResizeWindow(TWindowHandle AWindow, int AX, int AY, int AWidth, int AHeight) override {
        FReal.MoveResizeWindow(AWindow, AX, AY, AWidth, AHeight);
    }
    bool IsWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow) override {
        return FReal.IsWindowOrDescendant(AAncestor, AWindow);
    }
    void MapWindow(TWindowHandle AWindow, bool ATopLevel) override { FReal.MapWindow(AWindow, ATopLevel); }
    void UnmapWindow(TWindowHandle AWindow) override { FReal.UnmapWindow(AWindow); }
    void SetCursorHidden(TWindowHandle AWindow, bool AHidden) override {
        FReal.SetCursorHidden(AWindow, AHidden);
    }
    TWindowHandle TopLevelParent() override { return FReal.TopLevelParent(); }
    TScreenArea PrimaryScreen() override { return FReal.PrimaryScreen(); }
    void DescribeTopLevel(TWindowHandle AWindow, const std::string& ACaption, const std::string& AClass,
                          bool AFullScreen, const TScreenArea& APlacement) override {
        FReal.DescribeTopLevel(AWindow, ACaption, AClass, AFullScreen, APlacement);
    }
    bool AdoptWindow(TWindowHandle AWindow, int& AWidth, int& AHeight, bool& AMapped) override {
        return FReal.AdoptWindow(AWindow, AWidth, AHeight, AMapped);
    }
    void ReleaseAdoptedWindow(TWindowHandle AWindow, const std::vector<TWindowHandle>& AChildren) override {
        FReal.ReleaseAdoptedWindow(AWindow, AChildren);
    }
    std::unique_ptr<TGLDevice> NewRenderDevice(TWindowHandle AWindow,
                                               TRenderWindowMaker AMakeWindow) override {
        return FReal.NewRenderDevice(AWindow, std::move(AMakeWindow));
    }
    void TakeFocus(TWindowHandle AWindow) override { FReal.TakeFocus(AWindow); }
    void CaptureScreen(TBitmap& ABitmap, const std::function<bool()>& AStopRequested) override {
        FReal.CaptureScreen(ABitmap, AStopRequested);
    }
    bool CapturesBeforeWindow() const override { return FReal.CapturesBeforeWindow(); }
    int32_t ScreenDpi() override { return FReal.ScreenDpi(); }
    TImageHelperResult LoadHelperImage(TWindowHandle AWindow, TBitmap& ABitmap,
                                       const std::function<bool()>& AStopRequested) override {
        return FReal.LoadHelperImage(AWindow, ABitmap, AStopRequested);
    }
    bool FramesStalled(TWindowHandle AWindow) override { return FReal.FramesStalled(AWindow); }

private:
    TNativeWindows& FReal;
};

class MonitorsOffTest : public SceneViewerTest {
protected:
    void SetUp() override {
        // After the fixture's set-up: opening the window system makes its backend the one in use.
        SceneViewerTest::SetUp();
        // From here the viewer's questions about the monitors reach Windows, which passes
        // everything else on.
        SetNativeWindows(&Windows);
    }
    void TearDown() override {
        SceneViewerTest::TearDown();
        SetNativeWindows(nullptr);
    }
    /// Runs the loop as the program does for AMs milliseconds.
    void Run(int AMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
        while (std::chrono::steady_clock::now() < end)
            Application->HandleMessage();
    }
    TMonitorsOffWindows Windows{NativeWindows()};
};

TEST_F(MonitorsOffTest, PoweredDownTheFramesAndTheCadencersStopUntilThePowerComesBack) {
    AddCadencer(2, "first");
    AddCadencer(10, "second");
    Viewer->FramePacer().SetDelay(20000);
    // A run with the monitors on comes first, to show that polling and stepping work; otherwise
    // the standstill checked later would prove nothing.
    Run(400);
    ASSERT_GT(Windows.Asked, 0) << "the viewer never asked about the monitors";
    ASSERT_FALSE(Log.empty());

    Windows.Off = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The viewer notices the change by asking, not at the moment Off is set, so the loop allows it
    // up to 2 s before the counts are taken.
    while (!Viewer->Unseen() && std::chrono::steady_clock::now() < end)
        Application->HandleMessage();
    ASSERT_TRUE(Viewer->Unseen()) << "monitors off for 2 s and the viewer still draws";
    const int frames = Frames;
    const size_t steps = Log.size();
    const int asked = Windows.Asked;
    Run(1000);
    EXPECT_EQ(Frames, frames) << "frames while the monitors are off";
    EXPECT_EQ(Log.size(), steps) << "cadencer steps while the monitors are off";
    // At least 20 questions in 1000 ms is one every 50 ms on average, which limits how late the
    // viewer learns that the power is back.
    EXPECT_GE(Windows.Asked - asked, 20) << "asked too seldom to wake within a frame";

    Windows.Off = false;
    const auto on = std::chrono::steady_clock::now();
    while (Frames == frames && std::chrono::steady_clock::now() - on < std::chrono::seconds(2))
        Application->HandleMessage();
    EXPECT_GT(Frames, frames) << "no frame once the monitors are on again";
    // Emptied so that the first entries are from after the pause; the four required below make two
    // full rounds of both cadencers.
    Log.clear();
    Run(300);
    ASSERT_GE(Log.size(), 4u);
    EXPECT_EQ(Log[0], "second") << "the tick walk keeps its order after the pause";
    EXPECT_EQ(Log[1], "first");
}

} // namespace
} // namespace vorlgl
