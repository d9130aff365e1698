// The real program run as an XScreenSaver hack: a stand-in daemon hands it a window and a
// screenshot, XScreenSaver's own image helper paints the picture the user's settings allow; the hack
// draws there, leaves keys, clicks and the pointer alone, follows resizes, and ends by the signal
// that stops it. Also the hack's window of its own, the frame-rate display, and the command line's
// exits.

#include <gtest/gtest.h>

#include "display/display_helpers.h"
#include "display/fps_overlay_check.h"
#include "display/saver_process.h"
#include "platform/x11_display.h"
#include "support/prerequisite.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace vorlgl;
using namespace vorlgl::testing;

namespace {

/// Polls ACondition every 100 ms for up to AMs milliseconds, while the saver runs.
bool WaitFor(TSaverProcess& ASaver, const std::function<bool()>& ACondition, int AMs) {
    for (int waited = 0; waited < AMs && ASaver.Running(); waited += 100) {
        if (ACondition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ACondition();
}

bool IsDark(const TRgb& AColor) {
    return AColor.R + AColor.G + AColor.B < 60;
}

/// Pixels of the rectangle (every one, text strokes are thin) that are nearly white.
int WhitePixels(Window AWindow, int ALeft, int ATop, int AWidth, int AHeight) {
    XImage* image =
        XGetImage(XDisplay(), AWindow, ALeft, ATop, unsigned(AWidth), unsigned(AHeight), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int count = 0;
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            count += ((p >> 16) & 255) > 200 && ((p >> 8) & 255) > 200 && (p & 255) > 200;
        }
    XDestroyImage(image);
    return count;
}

/// The daemon's picture on the quad, upright and cropped to the window: red top left, green top
/// right, at the places the standalone saver shows them on a screen of the window's size.
void ExpectPictureOnTheQuad(Window AWindow, int AWidth, int AHeight) {
    const TRgb topLeft = WindowPixel(AWindow, AWidth * 16 / 100, AHeight * 16 / 100);
    EXPECT_GT(topLeft.R, 150) << "top left " << topLeft.R << "," << topLeft.G << "," << topLeft.B;
    EXPECT_LT(topLeft.G, 120);
    EXPECT_LT(topLeft.B, 120);
    const TRgb topRight = WindowPixel(AWindow, AWidth * 84 / 100, AHeight * 16 / 100);
    EXPECT_GT(topRight.G, 150) << "top right " << topRight.R << "," << topRight.G << "," << topRight.B;
    EXPECT_LT(topRight.B, 120);
}

/// Where XScreenSaver keeps the helpers of its hacks; the daemon puts it on their PATH.
constexpr const char* kHackDir = "/usr/libexec/xscreensaver";

/// What the image helper may paint, as a user sets it in ~/.xscreensaver.
enum class TImageSettings {
    isDesktop,  ///< grabDesktopImages: True
    isNothing,  ///< everything False (Debian's default): colour bars
    isNoHelper, ///< the helper is not installed
};

/// The desktop's quadrants on the quad: red top left and green top right.
bool DesktopOnTheQuad(Window AWindow, int AWidth, int AHeight) {
    const TRgb topLeft = WindowPixel(AWindow, AWidth * 16 / 100, AHeight * 16 / 100);
    const TRgb topRight = WindowPixel(AWindow, AWidth * 84 / 100, AHeight * 16 / 100);
    return topLeft.R > 150 && topLeft.G < 120 && topLeft.B < 120 && topRight.G > 150 && topRight.B < 120;
}

class HackSaver : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenX11Display(error)) << error;
        FWidth = DisplayWidth(XDisplay(), XScreen());
        FHeight = DisplayHeight(XDisplay(), XScreen());
        // The desktop's picture twice: on the root, where the helper grabs it from beneath a window
        // that is not the daemon's, and in the screenshot the daemon leaves on its own window.
        SetRootBackground(0, 0, FWidth, FHeight);
        XAtom("WM_STATE"); // a window manager's atom; the stock helper fails where it is unknown
        // As the daemon does: one window covering the screen, the desktop's picture left on it.
        FDaemon = std::make_unique<TDaemonStandIn>(0, 0, FWidth, FHeight);
        ASSERT_NE(FDaemon->XDisplay(), nullptr);
        FDaemon->LeaveScreenshot();
        SetImageSettings(TImageSettings::isDesktop);
    }

    void TearDown() override {
        FSaver.Signal(SIGKILL);
        FSaver.WaitExit(2000);
        ClearRootBackground();
        EXPECT_TRUE(FDir.TmpEntries().empty()) << "left behind: " << FDir.TmpEntries().front();
    }

    /// Writes the user's settings in the scratch folder, which is the saver's HOME, and puts the
    /// image helper on its PATH unless the case is that there is none.
    void SetImageSettings(TImageSettings ASettings) {
        std::ofstream(FDir.Path() + "/.xscreensaver")
            << "grabDesktopImages: " << (ASettings == TImageSettings::isDesktop ? "True" : "False") << "\n"
            << "grabVideoFrames: False\nchooseRandomImages: False\n";
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        FPath = ASettings == TImageSettings::isNoHelper ? path : std::string(kHackDir) + ":" + path;
    }

    std::string WindowHex() const {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", FDaemon->XWindow());
        return text;
    }

    /// Starts the saver and waits until it has painted over the daemon's grey window, then lets the
    /// fire build up.
    void StartAndWaitForTheScene(const std::vector<std::string>& AArgs,
                                 const std::string& AScreenSaverWindow) {
        FSaver.Start(SaverPath(), AArgs, FDir.Path(),
                     {{"TMPDIR", FDir.TmpDir()},
                      {"XSCREENSAVER_WINDOW", AScreenSaverWindow},
                      {"HOME", FDir.Path()},
                      {"PATH", FPath}});
        const Window window = FDaemon->XWindow();
        const bool covered = WaitFor(
            FSaver, [&] { return IsDark(WindowPixel(window, 5, 5)); }, 30000);
        ASSERT_TRUE(FSaver.Running()) << "the saver ended early: " << FSaver.Output();
        ASSERT_TRUE(covered) << "the saver did not draw on the daemon's window within 30 seconds";
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    /// The saver cleans up, then ends by the signal itself, as a program stopped by it does.
    void ExpectCleanExitOn(int ASignal) {
        FSaver.Signal(ASignal);
        ASSERT_TRUE(FSaver.WaitExit(kEndWithinMs)) << "the signal did not end the saver in time";
        EXPECT_EQ(FSaver.TermSignal(), ASignal)
            << "exit status " << FSaver.ExitStatus() << ": " << FSaver.Output();
        EXPECT_EQ(FSaver.Output(), "");
    }

    std::string FPath;
    TScratchDir FDir;
    TSaverProcess FSaver;
    std::unique_ptr<TDaemonStandIn> FDaemon;
    int FWidth = 0, FHeight = 0;
};

struct THackCase {
    const char* Name;
    bool ByEnvironment; ///< -root with XSCREENSAVER_WINDOW, or -window-id (winning over -root)
};

class HackSaverOnTheDaemonsWindow : public HackSaver, public ::testing::WithParamInterface<THackCase> {};

TEST_P(HackSaverOnTheDaemonsWindow, DrawsThereLeavesInputAloneFollowsResizesAndEndsOnSIGTERM) {
    if (GetParam().ByEnvironment)
        StartAndWaitForTheScene({"--root"}, WindowHex());
    else // as the settings preview passes both; the variable names no window at all
        StartAndWaitForTheScene({"-root", "-window-id", std::to_string(FDaemon->XWindow())}, "0x1ffffff0");
    const Window window = FDaemon->XWindow();
    const int w = FWidth, h = FHeight;
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{w - 6, 5}})
        EXPECT_TRUE(IsDark(WindowPixel(window, x, y))) << "the frame around the quad at " << x << "," << y;
    ExpectPictureOnTheQuad(window, w, h);
    EXPECT_GT(CountPixels(window, w / 4, h * 15 / 100, w / 2, h * 35 / 100, IsBronze), 30)
        << "no ring or bar";
    EXPECT_GT(CountPixels(window, w / 5, h * 88 / 100, w * 3 / 5, h * 12 / 100, IsFlame), 30) << "no fire";
    EXPECT_EQ(WhitePixels(window, 0, h - 30, 160, 30), 0) << "no frame rate without -fps";

    // Keys, clicks and the pointer are the daemon's.
    FakeMotion(w / 2, h / 2);
    FakeKey(XK_a);
    FakeButton(1, true);
    FakeButton(1, false);
    EXPECT_FALSE(FSaver.WaitExit(700)) << "a key or a click ended the hack: " << FSaver.Output();
    EXPECT_TRUE(PointerVisible());
    EXPECT_EQ(FDaemon->InputEvents(), 3) << "the daemon's window did not get the key and the click";

    // The daemon shrinks the window: the scene is drawn to the new size, the same picture centred.
    FDaemon->MoveResize(0, 0, w / 2, h / 2);
    WaitFor(
        FSaver, [&] { return WindowPixel(window, w / 2 * 84 / 100, h / 2 * 16 / 100).G > 150; }, 3000);
    ExpectPictureOnTheQuad(window, w / 2, h / 2);

    ExpectCleanExitOn(SIGTERM);
    EXPECT_EQ(FDaemon->Attributes().map_state, IsViewable) << "the daemon's window was handed back";
}

INSTANTIATE_TEST_SUITE_P(Modes, HackSaverOnTheDaemonsWindow,
                         ::testing::Values(THackCase{"RootWithTheVariable", true},
                                           THackCase{"WindowId", false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TImageCase {
    const char* Name;
    TImageSettings Settings;
    bool ByEnvironment; ///< the daemon's window named by XSCREENSAVER_WINDOW (the helper then reads
                        ///< the daemon's screenshot), or by -window-id alone (it grabs the screen)
    bool Desktop;       ///< the desktop's picture is on the quad
};

class HackSaverImageSettings : public HackSaver, public ::testing::WithParamInterface<TImageCase> {};

TEST_P(HackSaverImageSettings, ShowTheDesktopOnlyWhenAllowed) {
    SetImageSettings(GetParam().Settings);
    if (GetParam().Settings != TImageSettings::isNoHelper &&
        access((std::string(kHackDir) + "/xscreensaver-getimage").c_str(), X_OK) != 0)
        VORLGL_SKIP_WITHOUT_PREREQUISITE(
            "xscreensaver-getimage is not installed (Debian package xscreensaver-data)");
    if (GetParam().ByEnvironment)
        StartAndWaitForTheScene({"-root"}, WindowHex());
    else
        StartAndWaitForTheScene({"-window-id", WindowHex()}, "");
    const Window window = FDaemon->XWindow();
    // Give a slow machine time to put the picture up before judging that it is not there.
    const bool desktop = WaitFor(
        FSaver, [&] { return DesktopOnTheQuad(window, FWidth, FHeight); }, GetParam().Desktop ? 10000 : 3000);
    EXPECT_EQ(desktop, GetParam().Desktop);
    EXPECT_GT(CountPixels(window, FWidth / 4, FHeight * 15 / 100, FWidth / 2, FHeight * 35 / 100, IsBronze),
              30)
        << "no ring or bar";
    ExpectCleanExitOn(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HackSaverImageSettings,
    ::testing::Values(TImageCase{"DesktopFromTheDaemonsScreenshot", TImageSettings::isDesktop, true, true},
                      TImageCase{"DesktopGrabbed", TImageSettings::isDesktop, false, true},
                      TImageCase{"NothingAllowedWithTheScreenshot", TImageSettings::isNothing, true, false},
                      TImageCase{"NothingAllowed", TImageSettings::isNothing, false, false},
                      TImageCase{"NoHelperWithTheScreenshot", TImageSettings::isNoHelper, true, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(HackSaver, FpsWritesTheFrameRateInTheBottomLeftCorner) {
    StartAndWaitForTheScene({"-window-id", WindowHex(), "-fps"}, "");
    EXPECT_GT(WhitePixels(FDaemon->XWindow(), 0, FHeight - 30, 160, 30), 20) << "no text in the corner";
    EXPECT_TRUE(FpsOverlayLegible(MeasureFpsOverlayOnWindow(XDisplay(), FDaemon->XWindow(), FHeight)));
    ExpectCleanExitOn(SIGINT);
}

// The daemon destroys its window while the hack draws on it (a preview pane closed, the daemon
// ending or killed): the hack ends by itself, at once, status 0, nothing said and nothing left. The
// window goes at moments spread over the first frames; several rounds, because what the OpenGL
// driver makes of a window that vanished under it varies from run to run.
TEST(HackSaverWindowLoss, EndsQuietlyWhenTheDaemonDestroysTheWindowWhileItDraws) {
    std::string error;
    ASSERT_TRUE(OpenX11Display(error)) << error;
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TScratchDir dir;
        TSaverProcess saver;
        TDaemonStandIn daemon{0, 0, 640, 480};
        ASSERT_NE(daemon.XDisplay(), nullptr);
        char window[32];
        std::snprintf(window, sizeof window, "0x%lx", daemon.XWindow());
        saver.Start(SaverPath(), {"-window-id", window}, dir.Path(),
                    {{"TMPDIR", dir.TmpDir()}, {"HOME", dir.Path()}, {"XSCREENSAVER_WINDOW", ""}});
        // The daemon's grey goes with the first frame.
        bool drawn = false;
        for (int waited = 0; waited < 30000 && !drawn && saver.Running(); waited += 5) {
            const TRgb corner = WindowPixel(daemon.XWindow(), 5, 5);
            drawn = corner.R != 0x80 || corner.G != 0x80 || corner.B != 0x80;
            if (!drawn)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(drawn) << "the saver did not draw on the window: " << saver.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + round * 37 % 160));
        XDestroyWindow(daemon.XDisplay(), daemon.XWindow());
        XSync(daemon.XDisplay(), False);
        ASSERT_TRUE(saver.WaitExit(kEndWithinMs)) << "the saver went on without its window";
        EXPECT_EQ(saver.TermSignal(), 0) << "ended by a signal: " << saver.Output();
        EXPECT_EQ(saver.ExitStatus(), 0);
        EXPECT_EQ(saver.Output(), "");
        EXPECT_TRUE(dir.TmpEntries().empty()) << "left behind: " << dir.TmpEntries().front();
    }
}

/// The first top-level window whose class hint names vorlgl, or 0.
Window FindSaverWindow() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(XDisplay(), RootWindow(XDisplay(), XScreen()), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (XGetClassHint(XDisplay(), children[i], &hint)) {
            if (std::string(hint.res_name) == "vorlgl")
                found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children)
        XFree(children);
    return found;
}

TEST(OwnWindowSaver, ADecoratedWindowThatIgnoresInputAndClosesThroughTheWindowManager) {
    std::string error;
    ASSERT_TRUE(OpenX11Display(error)) << error;
    const int screenWidth = DisplayWidth(XDisplay(), XScreen());
    const int screenHeight = DisplayHeight(XDisplay(), XScreen());
    TScratchDir dir;
    TSaverProcess saver;
    saver.Start(SaverPath(), {"-window"}, dir.Path(),
                {{"TMPDIR", dir.TmpDir()}, {"XSCREENSAVER_WINDOW", ""}});
    Window window = 0;
    const auto drawn = [&] {
        window = window ? window : FindSaverWindow();
        return window && CountPixels(window, 0, 0, 400, 400, IsBronze) > 10;
    };
    ASSERT_TRUE(WaitFor(saver, drawn, 30000)) << "no window with the scene: " << saver.Output();
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay(), window, &attributes);
    EXPECT_EQ(attributes.width, std::min(1024, screenWidth));
    EXPECT_EQ(attributes.height, std::min(768, screenHeight));
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(XDisplay(), window, XAtom("_MOTIF_WM_HINTS"), 0, 5, False, AnyPropertyType, &type,
                       &format, &items, &remaining, &data);
    if (data)
        XFree(data);
    EXPECT_EQ(type, static_cast<Atom>(None)) << "a window among others keeps its decorations";

    FakeMotion(attributes.x + 100, attributes.y + 100);
    FakeKey(XK_a);
    FakeButton(1, true);
    FakeButton(1, false);
    EXPECT_FALSE(saver.WaitExit(700)) << "a key or a click ended the hack";
    EXPECT_TRUE(PointerVisible());

    // The window manager's close button.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XAtom("WM_PROTOCOLS");
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XAtom("WM_DELETE_WINDOW"));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(XDisplay(), window, False, NoEventMask, &close);
    XSync(XDisplay(), False);
    ASSERT_TRUE(saver.WaitExit(kEndWithinMs)) << "closing the window did not end the hack";
    EXPECT_EQ(saver.ExitStatus(), 0) << saver.Output();
    EXPECT_EQ(saver.Output(), "");
    EXPECT_TRUE(dir.TmpEntries().empty());
}

struct TCommandLineCase {
    const char* Name;
    std::vector<std::string> Args;
    int ExitStatus;
    const char* Output; ///< a part of what it prints
};

class SaverCommandLine : public ::testing::TestWithParam<TCommandLineCase> {};

TEST_P(SaverCommandLine, ExitsWithItsStatusAndSaysWhy) {
    TScratchDir dir;
    TSaverProcess saver;
    saver.Start(SaverPath(), GetParam().Args, dir.Path(), {{"TMPDIR", dir.TmpDir()}});
    ASSERT_TRUE(saver.WaitExit(10000));
    EXPECT_EQ(saver.ExitStatus(), GetParam().ExitStatus) << saver.Output();
    EXPECT_NE(saver.Output().find(GetParam().Output), std::string::npos) << saver.Output();
    EXPECT_TRUE(dir.TmpEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaverCommandLine,
    ::testing::Values(TCommandLineCase{"Help", {"--help"}, 0, "-window-id"},
                      TCommandLineCase{"UnknownOption", {"--bogus"}, 1, "unknown option '--bogus'\n"},
                      TCommandLineCase{"NoSuchWindow",
                                       {"-window-id", "0x1ffffff0"},
                                       1,
                                       "Cannot draw on the window 0x1ffffff0: there is no such window"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
