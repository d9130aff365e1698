// A viewer drawing on a window another client made, as a screen-saver daemon hands one to a hack:
// the window's own visual, its size and resizes, input left to its maker, the window handed back
// untouched.
#include <gtest/gtest.h>

#include "base/application.h"
#include "base/exceptions.h"
#include "display/display_helpers.h"
#include "display/saver_process.h"
#include "platform/daemon_window.h"
#include "platform/glx_context.h"
#include "platform/scene_viewer.h"
#include "platform/x11_display.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include <X11/Xatom.h>

#include <memory>

namespace vorlgl {
namespace {

constexpr long kDaemonInput = testing::TDaemonStandIn::kInputMask;

class AdoptedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        Application->ResetTerminated();
        ASSERT_NE(Daemon.XDisplay(), nullptr);
        Holder = std::make_unique<TComponent>(nullptr);
        Viewer = new TGLSceneViewer(Holder.get());
        Viewer->Buffer().SetBackgroundColor(0xFF0000); // blue, as a Windows colour value
        Viewer->SetCursor(crNone);
        // Made after the viewer, so freed before it: the viewer outlives its camera, as it does on a
        // host window, where no form frees its controls first.
        auto* scene = new TGLScene(Holder.get());
        auto* camera = new TGLCamera(nullptr);
        scene->CameraRoot()->AppendChild(camera);
        Viewer->SetCamera(camera);
        Viewer->AfterRender() = [this](TObject*) { ++Frames; };
        Viewer->OnAdoptedWindowLost = [this](TObject*) { ++Losses; };
    }
    void TearDown() override {
        Holder.reset();
        EXPECT_EQ(TrackedWindowCount(), 0);
        Application->ResetTerminated();
    }

    testing::TDaemonStandIn Daemon{40, 30, 200, 150};
    std::unique_ptr<TComponent> Holder;
    TGLSceneViewer* Viewer = nullptr;
    int Frames = 0;
    int Losses = 0;
};

} // namespace

TEST_F(AdoptedWindowTest, DrawsWithTheWindowsVisualFollowsItsSizeAndHandsItBackUntouched) {
    const Window window = Daemon.XWindow();
    Viewer->AdoptWindow(window);
    Viewer->HandleNeeded();
    ASSERT_EQ(Viewer->Handle(), window);
    EXPECT_EQ(Viewer->Width(), 200);
    EXPECT_EQ(Viewer->Height(), 150);
    auto* context = dynamic_cast<TGLXContext*>(Viewer->Buffer().Context());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->ChosenVisual(), XVisualIDFromVisual(Daemon.Attributes().visual));
    ASSERT_TRUE(testing::PumpUntil([&] { return Frames > 0; })) << "the adopted window is painted at once";
    const testing::TRgb centre = testing::WindowPixel(window, 100, 75);
    EXPECT_EQ(centre.B, 255) << "the frame is on the daemon's window";
    EXPECT_EQ(centre.R + centre.G, 0);

    // Only the structure and visibility events are ours (the second tell when nobody sees the
    // frames); keys and clicks stay the daemon's.
    const XWindowAttributes shared = Daemon.Attributes();
    EXPECT_EQ(shared.your_event_mask, kDaemonInput);
    EXPECT_EQ(shared.all_event_masks & ~kDaemonInput, StructureNotifyMask | VisibilityChangeMask);

    // The daemon resizes; the viewer follows and never moves or sizes the window itself.
    XResizeWindow(Daemon.XDisplay(), window, 320, 100);
    XSync(Daemon.XDisplay(), False);
    ASSERT_TRUE(testing::PumpUntil([&] { return Viewer->Width() == 320; }));
    EXPECT_EQ(Viewer->Height(), 100);
    EXPECT_EQ(Viewer->Buffer().ViewportRect().Width, 320);
    EXPECT_EQ(Viewer->Buffer().ViewportRect().Height, 100);
    Viewer->SetBounds(0, 0, 10, 10);
    Viewer->Hide();
    XSync(XDisplay(), False);
    const XWindowAttributes after = Daemon.Attributes();
    EXPECT_EQ(after.width, 320);
    EXPECT_EQ(after.x, 40);
    EXPECT_EQ(after.map_state, IsViewable);
    EXPECT_EQ(Viewer->Width(), 320);

    Holder.reset();
    XSync(XDisplay(), False);
    const XWindowAttributes handedBack = Daemon.Attributes();
    EXPECT_EQ(handedBack.map_state, IsViewable) << "the window outlives the viewer";
    EXPECT_EQ(handedBack.all_event_masks, kDaemonInput) << "we stopped listening";
}

TEST_F(AdoptedWindowTest, TheDaemonDestroyingTheWindowClosesTheContextAndTellsTheOwner) {
    Viewer->AdoptWindow(Daemon.XWindow());
    Viewer->HandleNeeded();
    ASSERT_TRUE(testing::PumpUntil([&] { return Frames > 0; }));
    XDestroyWindow(Daemon.XDisplay(), Daemon.XWindow());
    XSync(Daemon.XDisplay(), False);
    ASSERT_TRUE(testing::PumpUntil([&] { return Losses > 0; }));
    EXPECT_FALSE(Viewer->HandleAllocated());
    EXPECT_EQ(Viewer->Buffer().Context(), nullptr);
    EXPECT_EQ(TrackedWindowCount(), 0);
}

/// When the daemon's window goes, as seen from the frames the saver still draws.
enum class TLossMoment {
    BetweenFrames, ///< gone before a frame starts: its first call finds no window
    InAFrame,      ///< gone while the frame draws: its buffer swap finds no window
};

class AdoptedWindowLossTest : public AdoptedWindowTest, public ::testing::WithParamInterface<TLossMoment> {};

// The daemon may destroy its window whenever it likes, and the viewer reads of it only with the next
// events; the frames drawn before then reach the driver with a window that no longer exists. They
// must go to the context's own stand-in without an error, and the loss must still end the viewer.
// A window each round, one after the other on the same viewer, as a preview pane makes them. (The
// real program's crash, which needs its timing, is caught by the hack tests.)
TEST_P(AdoptedWindowLossTest, FramesDrawnAfterTheWindowWentAreHarmlessAndTheLossEndsTheViewer) {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        testing::TDaemonStandIn daemon{0, 0, 640, 480};
        ASSERT_NE(daemon.XDisplay(), nullptr);
        bool destroyed = false;
        const auto destroy = [&] {
            if (destroyed)
                return;
            destroyed = true;
            XDestroyWindow(daemon.XDisplay(), daemon.XWindow());
            XSync(daemon.XDisplay(), False);
        };
        Viewer->BeforeRender() = [&](TObject*) {
            if (GetParam() == TLossMoment::InAFrame && Frames > 0)
                destroy();
        };
        Frames = 0;
        Viewer->AdoptWindow(daemon.XWindow());
        Viewer->HandleNeeded();
        ASSERT_TRUE(testing::PumpUntil([&] { return Frames > 0; }));
        if (GetParam() == TLossMoment::BetweenFrames)
            destroy();
        // Straight on, as the loop paints before it reads the DestroyNotify that is on its way.
        const int before = Frames;
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_NO_THROW(Viewer->Buffer().RenderFrame());
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(Frames, before + 4);
        auto* context = dynamic_cast<TGLXContext*>(Viewer->Buffer().Context());
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(context->DrawableLost()) << "the frames went on at the window that is gone";
        ASSERT_TRUE(testing::PumpUntil([&] { return Losses == round + 1; })) << "the loss was not noticed";
        EXPECT_FALSE(Viewer->HandleAllocated());
        EXPECT_EQ(Viewer->Buffer().Context(), nullptr);
        EXPECT_EQ(TrackedWindowCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, AdoptedWindowLossTest,
                         ::testing::Values(TLossMoment::BetweenFrames, TLossMoment::InAFrame),
                         [](const auto& AInfo) {
                             return AInfo.param == TLossMoment::BetweenFrames ? "BetweenFrames" : "InAFrame";
                         });

TEST_F(AdoptedWindowTest, AWindowThatDoesNotExistIsAClearError) {
    Viewer->AdoptWindow(0x1ffffff0);
    try {
        Viewer->HandleNeeded();
        FAIL() << "no error";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "Cannot draw on the window 0x1ffffff0: there is no such window");
    }
    EXPECT_FALSE(Viewer->HandleAllocated());
}

} // namespace vorlgl
