/*
 * Paints known colours straight onto the X root window, reads the screen back into a bitmap and
 * compares pixels. The tests open the display first, because the monitor rectangle and the
 * painting both go through that shared connection. Two of them capture the whole primary monitor;
 * the third passes its own drawable and rectangle, to reach past the screen edge and to fail on a
 * bad id.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "display/saver_process.h"
#include "platform/x11/capture.h"
#include "platform/x11/connection.h"
#include "platform/x11/monitors.h"

#include <X11/Xlib.h>

using namespace vorlgl;

namespace {

void PaintRootQuadrants(const TMonitorRect& ARect) {
    vorlgl::testing::PaintQuadrants(RootWindow(XDisplay(), XScreen()), ARect.Left, ARect.Top, ARect.Width,
                                    ARect.Height);
}

TEST(DesktopCapture, PrimaryMonitorIsCopiedUprightInDisplayFormat) {
    std::string error;
    ASSERT_TRUE(OpenX11Display(error)) << error;
    const TMonitorRect rect = PrimaryMonitorRect();
    PaintRootQuadrants(rect);

    TBitmap bitmap;
    CaptureDesktop(bitmap);
    ASSERT_EQ(bitmap.Width(), rect.Width);
    ASSERT_EQ(bitmap.Height(), rect.Height);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);

    struct Probe {
        int X, Y;
        TColorRGB Expected;
    };
    const int w = rect.Width, h = rect.Height;
    // The probes sit in the middle of the quadrants, away from the seams. With four different
    // colours, an upside-down picture shows blue where red belongs and a mirrored one shows green
    // there.
    const Probe probes[] = {{w / 4, h / 4, {255, 0, 0}},
                            {3 * w / 4, h / 4, {0, 255, 0}},
                            {w / 4, 3 * h / 4, {0, 0, 255}},
                            {3 * w / 4, 3 * h / 4, {255, 255, 255}}};
    for (const Probe& p : probes) {
        const TColorRGB seen = bitmap.Pixel(p.X, p.Y);
        EXPECT_EQ(seen, p.Expected) << "at (" << p.X << ", " << p.Y << "): saw " << int(seen.Red) << ", "
                                    << int(seen.Green) << ", " << int(seen.Blue);
    }
}

// The screen comes over in bands of rows through one shared buffer: every row must land in its place,
// across the bands' edges too.
TEST(DesktopCapture, EveryRowLandsInItsPlaceAcrossTheBands) {
    std::string error;
    ASSERT_TRUE(OpenX11Display(error)) << error;
    const TMonitorRect rect = PrimaryMonitorRect();
    Display* d = XDisplay();
    const Window root = RootWindow(d, XScreen());
    // Row 1 gives 0x9E3779 and row 2 gives 0x3C6EF3: the product wraps at 32 bits, so neighbouring
    // rows get far-apart colours and a row landing one place off is noticed.
    const auto rowColour = [](int ARow) {
        return (static_cast<uint32_t>(ARow) * 2654435761u >> 8) & 0xFFFFFFu;
    };
    GC gc = XCreateGC(d, root, 0, nullptr);
    for (int y = 0; y < rect.Height; ++y) {
        XSetForeground(d, gc, rowColour(y));
        XFillRectangle(d, root, gc, rect.Left, rect.Top + y, unsigned(rect.Width), 1);
    }
    XFreeGC(d, gc);
    XSync(d, False);

    TBitmap bitmap;
    CaptureDesktop(bitmap);
    ASSERT_EQ(bitmap.Height(), rect.Height);
    int wrong = 0;
    for (int y = 0; y < rect.Height; ++y) {
        const uint32_t c = rowColour(y);
        const TColorRGB want{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        // Counting goes on past five, but only the first five mismatches are printed.
        for (const int x : {0, rect.Width / 2, rect.Width - 1})
            if (bitmap.Pixel(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "row " << y << ", column " << x;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(DesktopCapture, RectanglePartlyOutsideIsBlackThereAndBadDrawableRaises) {
    std::string error;
    ASSERT_TRUE(OpenX11Display(error)) << error;
    const TMonitorRect rect = PrimaryMonitorRect();
    PaintRootQuadrants(rect);
    const Window root = RootWindow(XDisplay(), XScreen());
    const int screenWidth = DisplayWidth(XDisplay(), XScreen());

    TBitmap bitmap;
    // Columns 0 to 9 lie on the screen, 10 to 19 beyond its right edge. Column 5 is green only if
    // the primary monitor reaches the screen's top right corner.
    CaptureDrawable(root, screenWidth - 10, 0, 20, 10, bitmap);
    EXPECT_EQ(bitmap.Pixel(5, 5), (TColorRGB{0, 255, 0}));
    EXPECT_EQ(bitmap.Pixel(15, 5), (TColorRGB{0, 0, 0}));

    EXPECT_THROW(CaptureDrawable(0x1FFFFFF0, 0, 0, 4, 4, bitmap), EOSError);
}

} // namespace
