// A viewer drawing on a window another client made, as a screen-saver daemon hands one to a hack:
// the window's own visual, its size and resizes, input left to its maker, the window handed back
// untouched, and the picture the daemon leaves on it.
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

    // Only the structure events are ours; keys and clicks stay the daemon's.
    const XWindowAttributes shared = Daemon.Attributes();
    EXPECT_EQ(shared.your_event_mask, kDaemonInput);
    EXPECT_EQ(shared.all_event_masks & ~kDaemonInput, StructureNotifyMask);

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

TEST(DaemonScreenshotTest, CropsThePixmapToTheWindowsPlaceOnTheRoot) {
    std::string error;
    ASSERT_TRUE(TryInitializePlatform(error)) << error;
    Display* display = XDisplay();
    const Window root = RootWindowHandle();
    // A window nested in another, so that only the translation to the root finds its place: 37, 21.
    testing::TDaemonStandIn daemon(30, 10, 300, 200);
    ASSERT_NE(daemon.XDisplay(), nullptr);
    const Window window = XCreateSimpleWindow(daemon.XDisplay(), daemon.XWindow(), 7, 11, 160, 120, 0, 0, 0);
    XMapWindow(daemon.XDisplay(), window);
    XSync(daemon.XDisplay(), False);
    const Pixmap pixmap = XCreatePixmap(display, root, 400, 300, unsigned(DefaultDepth(display, XScreen())));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XFillRectangle(display, pixmap, gc, 0, 0, 400, 300); // black around the window's place
    XFreeGC(display, gc);
    testing::PaintQuadrants(pixmap, 37, 21, 160, 120);

    const Atom property = XAtom("_SCREENSAVER_SCREENSHOT");
    TBitmap bitmap;
    bitmap.SetSize(3, 3);
    EXPECT_FALSE(ReadDaemonScreenshot(window, bitmap)) << "no property: no picture";
    const long wrongType = 5;
    XChangeProperty(display, window, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&wrongType), 1);
    EXPECT_FALSE(ReadDaemonScreenshot(window, bitmap)) << "a property of another type is no picture";
    EXPECT_EQ(bitmap.Width(), 3);

    const unsigned long id = pixmap;
    XChangeProperty(display, window, property, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&id), 1);
    ASSERT_TRUE(ReadDaemonScreenshot(window, bitmap));
    ASSERT_EQ(bitmap.Width(), 160);
    ASSERT_EQ(bitmap.Height(), 120);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    struct Probe {
        int X, Y;
        uint8_t B, G, R;
    };
    for (const Probe& p : {Probe{0, 0, 0, 0, 255}, Probe{159, 0, 0, 255, 0}, Probe{0, 119, 255, 0, 0},
                           Probe{159, 119, 255, 255, 255}}) {
        const uint8_t* pixel = bitmap.ScanLine(p.Y) + p.X * 4;
        EXPECT_EQ(pixel[0], p.B) << p.X << "," << p.Y;
        EXPECT_EQ(pixel[1], p.G) << p.X << "," << p.Y;
        EXPECT_EQ(pixel[2], p.R) << p.X << "," << p.Y;
    }
    XFreePixmap(display, pixmap);
}

} // namespace vorlgl
