#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "display/saver_process.h"
#include "platform/desktop_capture.h"
#include "platform/x11_display.h"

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

TEST(DesktopCapture, RectanglePartlyOutsideIsBlackThereAndBadDrawableRaises) {
    std::string error;
    ASSERT_TRUE(OpenX11Display(error)) << error;
    const TMonitorRect rect = PrimaryMonitorRect();
    PaintRootQuadrants(rect);
    const Window root = RootWindow(XDisplay(), XScreen());
    const int screenWidth = DisplayWidth(XDisplay(), XScreen());

    TBitmap bitmap;
    CaptureDrawable(root, screenWidth - 10, 0, 20, 10, bitmap);
    EXPECT_EQ(bitmap.Pixel(5, 5), (TColorRGB{0, 255, 0}));
    EXPECT_EQ(bitmap.Pixel(15, 5), (TColorRGB{0, 0, 0}));

    EXPECT_THROW(CaptureDrawable(0x1FFFFFF0, 0, 0, 4, 4, bitmap), EOSError);
}

} // namespace
