#pragma once
// What a display test checks of the -fps panel, over any picture: white text in two lines, the size
// of the stock XScreenSaver display (about 160 x 52 pixels with its backing), and text that stands
// out from what is right behind it. Reads a bottom-left corner through a pixel function, so it
// serves a frame read back from OpenGL and a window read from the X server alike.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vorlgl::testing {

/// What MeasureFpsOverlay found in the corner.
struct TFpsOverlayMeasure {
    int TextPixels = 0;               ///< nearly white pixels of thin strokes on dark
    int TextLeft = 0, TextBottom = 0; ///< their bounding box, from the corner
    int TextWidth = 0, TextHeight = 0;
    int TextLines = 0;                   ///< bands of rows with text, apart by a gap
    int PanelWidth = 0, PanelHeight = 0; ///< bounding box of dark pixels (see MeasureFpsOverlay)
    double TextLuma = 0;                 ///< mean luma of the text pixels
    double BackingLuma = 0;              ///< mean luma of the panel around the text

    std::string Describe() const {
        std::ostringstream out;
        out << TextPixels << " text pixels in " << TextLines << " lines, text " << TextWidth << " x "
            << TextHeight << " at " << TextLeft << "," << TextBottom << ", dark panel " << PanelWidth << " x "
            << PanelHeight << ", luma text " << TextLuma << " backing " << BackingLuma;
        return out.str();
    }
};

/// Measures the panel in the AWidth x AHeight corner; APixel(x, y) gives red, green and blue of the
/// pixel x to the right of and y above the corner's bottom-left pixel. The dark panel's box is only
/// meaningful over a bright picture: over black, everything is dark.
inline TFpsOverlayMeasure MeasureFpsOverlay(const std::function<void(int, int, int[3])>& APixel, int AWidth,
                                            int AHeight) {
    auto luma = [](const int* c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; };
    const size_t count = static_cast<size_t>(AWidth * AHeight);
    std::vector<double> lumas(count);
    std::vector<bool> bright(count), dark(count), white(count);
    int rgb[3];
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x) {
            APixel(x, y, rgb);
            const size_t i = static_cast<size_t>(y * AWidth + x);
            lumas[i] = luma(rgb);
            bright[i] = rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200;
            dark[i] = lumas[i] < 100;
        }
    auto darkAt = [&](int AX, int AY) {
        return AX >= 0 && AY >= 0 && AX < AWidth && AY < AHeight &&
               dark[static_cast<size_t>(AY * AWidth + AX)];
    };
    // A text pixel is a white one in a thin stroke: dark within three pixels on both sides across it.
    // A white picture around the panel is not text: its pixels have dark on one side at most.
    auto darkWithin = [&](int AX, int AY, int ADx, int ADy) {
        for (int k = 1; k <= 3; ++k)
            if (darkAt(AX + k * ADx, AY + k * ADy))
                return true;
        return false;
    };
    TFpsOverlayMeasure m;
    int left = AWidth, right = -1, bottom = AHeight, top = -1;
    int darkLeft = AWidth, darkRight = -1, darkBottom = AHeight, darkTop = -1;
    std::vector<bool> rowHasText(static_cast<size_t>(AHeight));
    double textSum = 0;
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x) {
            const size_t i = static_cast<size_t>(y * AWidth + x);
            if (bright[i] && ((darkWithin(x, y, -1, 0) && darkWithin(x, y, 1, 0)) ||
                              (darkWithin(x, y, 0, -1) && darkWithin(x, y, 0, 1)))) {
                white[i] = true;
                ++m.TextPixels;
                textSum += lumas[i];
                left = std::min(left, x), right = std::max(right, x);
                bottom = std::min(bottom, y), top = std::max(top, y);
                rowHasText[static_cast<size_t>(y)] = true;
            } else if (dark[i]) {
                darkLeft = std::min(darkLeft, x), darkRight = std::max(darkRight, x);
                darkBottom = std::min(darkBottom, y), darkTop = std::max(darkTop, y);
            }
        }
    if (m.TextPixels == 0)
        return m;
    m.TextLeft = left, m.TextBottom = bottom;
    m.TextWidth = right - left + 1, m.TextHeight = top - bottom + 1;
    m.PanelWidth = darkRight - darkLeft + 1, m.PanelHeight = darkTop - darkBottom + 1;
    m.TextLuma = textSum / m.TextPixels;
    for (int y = bottom, gap = 2; y <= top; ++y) {
        if (rowHasText[static_cast<size_t>(y)] && gap >= 2)
            ++m.TextLines;
        gap = rowHasText[static_cast<size_t>(y)] ? 0 : gap + 1;
    }
    // The backing: pixels of the text's box two or more pixels from any text pixel (clear of the
    // strokes and their shadow).
    double backingSum = 0;
    int backing = 0;
    for (int y = bottom; y <= top; ++y)
        for (int x = left; x <= right; ++x) {
            bool nearText = false;
            for (int dy = -2; dy <= 2 && !nearText; ++dy)
                for (int dx = -2; dx <= 2 && !nearText; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    nearText = nx >= 0 && ny >= 0 && nx < AWidth && ny < AHeight &&
                               white[static_cast<size_t>(ny * AWidth + nx)];
                }
            if (!nearText) {
                backingSum += lumas[static_cast<size_t>(y * AWidth + x)];
                ++backing;
            }
        }
    m.BackingLuma = backing ? backingSum / backing : 0;
    return m;
}

/// Measures the panel in the bottom-left AWidth x AHeight pixels of a window of height
/// AWindowHeight, as the X server shows it.
inline TFpsOverlayMeasure MeasureFpsOverlayOnWindow(Display* ADisplay, Window AWindow, int AWindowHeight,
                                                    int AWidth = 240, int AHeight = 100) {
    XImage* image = XGetImage(ADisplay, AWindow, 0, AWindowHeight - AHeight, unsigned(AWidth),
                              unsigned(AHeight), AllPlanes, ZPixmap);
    if (!image)
        return {};
    const TFpsOverlayMeasure m = MeasureFpsOverlay(
        [&](int AX, int AY, int ARgb[3]) {
            const unsigned long p = XGetPixel(image, AX, AHeight - 1 - AY);
            ARgb[0] = int((p >> 16) & 255), ARgb[1] = int((p >> 8) & 255), ARgb[2] = int(p & 255);
        },
        AWidth, AHeight);
    XDestroyImage(image);
    return m;
}

/// The panel is there and legible: two lines of text whose extent fits a panel of about 160 x 52
/// pixels (the stock display's size), and text far brighter than the backing right behind it.
inline ::testing::AssertionResult FpsOverlayLegible(const TFpsOverlayMeasure& AMeasure) {
    // "FPS: 9.9" over "Load: 0.0%" is the narrowest text, "Load: 100.0%" the widest.
    const bool ok = AMeasure.TextLines == 2 && AMeasure.TextLeft <= 20 && AMeasure.TextBottom <= 20 &&
                    AMeasure.TextWidth >= 100 && AMeasure.TextWidth <= 160 && AMeasure.TextHeight >= 28 &&
                    AMeasure.TextHeight <= 52 && AMeasure.TextLuma - AMeasure.BackingLuma >= 150;
    return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << AMeasure.Describe();
}

} // namespace vorlgl::testing
