// The real program on an X screen of 30 bits (Xvfb at depth 30, as Xorg runs with DefaultDepth 30):
// the configuration ladder ends on the screen's own 10-bit visual, and the screen shows the scene.
// Unlike the Wayland backend it keeps the deeper configuration there: the X server shows every
// visual it offers, and the only 8-bit ones at this depth are 32-bit visuals with alpha, which a
// compositing manager would blend with what lies below.

#include <gtest/gtest.h>

#include "display/private_x_server.h"
#include "display/saver_process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

using namespace vorlgl::testing;

namespace {

/// The deepest first descendant of AWindow: the saver's viewer inside its top-level window.
Window InnermostWindow(Display* ADisplay, Window AWindow) {
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(ADisplay, AWindow, &root, &parent, &children, &count) || count == 0) {
            if (children)
                XFree(children);
            return AWindow;
        }
        AWindow = children[count - 1];
        XFree(children);
    }
}

/// A channel of APixel under AMask, as 8 bits.
int ChannelByte(unsigned long APixel, unsigned long AMask) {
    int shift = 0;
    while (AMask && !((AMask >> shift) & 1))
        ++shift;
    const unsigned long max = AMask >> shift;
    return max ? int(((APixel & AMask) >> shift) * 255 / max) : 0;
}

/// Pixels on an 8-pixel grid over the rectangle of the root window for which APredicate holds, the
/// screen's channels read through its visual's masks.
int CountRootPixels(Display* ADisplay, int ALeft, int ATop, int AWidth, int AHeight,
                    bool (*APredicate)(const TRgb&)) {
    XImage* image = XGetImage(ADisplay, DefaultRootWindow(ADisplay), ALeft, ATop, unsigned(AWidth),
                              unsigned(AHeight), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const Visual* visual = DefaultVisual(ADisplay, DefaultScreen(ADisplay));
    int count = 0;
    for (int y = 0; y < AHeight; y += 8)
        for (int x = 0; x < AWidth; x += 8) {
            const unsigned long p = XGetPixel(image, x, y);
            count += APredicate({ChannelByte(p, visual->red_mask), ChannelByte(p, visual->green_mask),
                                 ChannelByte(p, visual->blue_mask)});
        }
    XDestroyImage(image);
    return count;
}

} // namespace

TEST(SaverDeepScreen, DrawsOnTheScreensTenBitVisualAndTheSceneShows) {
    // A second size of screen 0 overrides the first: the same size at depth 30.
    TPrivateXServer server(true, 1280, 1024, {"-screen", "0", "1280x1024x30"});
    ASSERT_TRUE(server.Ready()) << "no private Xvfb at depth 30";
    Display* display = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), 30);
    TScratchDir dir;
    TSaverProcess saver;
    saver.Start(SaverPath(), {}, dir.Path(),
                {{"DISPLAY", server.Name()},
                 {"WAYLAND_DISPLAY", ""},
                 {"TMPDIR", dir.TmpDir()},
                 {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.Path() + "/no-system-bus"}});

    // The first frames may take a while in a sanitizer build on a busy machine; the fire builds up.
    int bronze = 0, fire = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end && saver.Running() && (bronze <= 30 || fire <= 30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        bronze = CountRootPixels(display, 320, 150, 640, 700, IsBronze);
        fire = CountRootPixels(display, 256, 900, 768, 120, IsFlame);
    }
    EXPECT_GT(bronze, 30) << "no textured ring or bar on the screen";
    EXPECT_GT(fire, 30) << "no fire on the screen";

    ASSERT_TRUE(HasViewableWindow(display)) << saver.Output();
    XWindowAttributes attributes;
    ASSERT_TRUE(
        XGetWindowAttributes(display, InnermostWindow(display, DefaultRootWindow(display)), &attributes));
    EXPECT_EQ(attributes.depth, 30) << "the viewer's visual is not the screen's own";

    saver.Signal(SIGTERM);
    EXPECT_TRUE(saver.WaitExit(kEndWithinMs)) << "the saver did not end on SIGTERM";
    EXPECT_EQ(saver.Output().find("vorlgl:"), std::string::npos) << saver.Output();
    EXPECT_EQ(saver.Output().find("Sanitizer"), std::string::npos) << saver.Output();
    EXPECT_TRUE(dir.TmpEntries().empty()) << "left in its temporary folder";
    XCloseDisplay(display);
}
