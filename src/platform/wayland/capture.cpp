#include "platform/wayland/capture.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/portal_capture.h"
#include "platform/wayland/screencopy.h"
#include "texture/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vorlgl {

namespace {

/// ABitmap (32 bits a pixel) cut down to APart, which lies inside it.
void CutTo(TBitmap& ABitmap, const TScreenArea& APart) {
    TBitmap part;
    part.SetPixelFormat(TPixelFormat::pf32bit);
    part.SetSize(APart.Width, APart.Height);
    for (int row = 0; row < APart.Height; ++row)
        std::memcpy(part.WritableScanLine(row), ABitmap.ScanLine(APart.Top + row) + size_t(APart.Left) * 4,
                    size_t(APart.Width) * 4);
    part.Changed();
    ABitmap.Assign(&part);
}

} // namespace

TScreenArea OutputPartOfDesktop(const std::vector<TScreenArea>& ALayout, size_t AOutput, int APictureWidth,
                                int APictureHeight) {
    const TScreenArea whole{0, 0, APictureWidth, APictureHeight};
    if (AOutput >= ALayout.size() || ALayout.size() < 2 || APictureWidth <= 0 || APictureHeight <= 0)
        return whole;
    int left = ALayout[0].Left, top = ALayout[0].Top, right = left, bottom = top;
    for (const TScreenArea& area : ALayout) {
        left = std::min(left, area.Left);
        top = std::min(top, area.Top);
        right = std::max(right, area.Left + area.Width);
        bottom = std::max(bottom, area.Top + area.Height);
    }
    const TScreenArea& output = ALayout[AOutput];
    const double width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0 || (output.Width == width && output.Height == height))
        return whole;
    // The picture may be at another resolution than the layout (scaled outputs), but it shows the
    // whole layout only with the same proportions (a pixel or so of rounding aside).
    const double fx = APictureWidth / width, fy = APictureHeight / height;
    if (std::abs(fx - fy) * std::max(width, height) > 2)
        return whole;
    TScreenArea part;
    part.Left = std::clamp(static_cast<int>((output.Left - left) * fx + 0.5), 0, APictureWidth - 1);
    part.Top = std::clamp(static_cast<int>((output.Top - top) * fy + 0.5), 0, APictureHeight - 1);
    part.Width = std::clamp(static_cast<int>(output.Width * fx + 0.5), 1, APictureWidth - part.Left);
    part.Height = std::clamp(static_cast<int>(output.Height * fy + 0.5), 1, APictureHeight - part.Top);
    return part;
}

void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                           const std::function<bool()>& AStopRequested) {
    if (AConnection.Screencopy() && !PortalCaptureForced())
        return CaptureByScreencopy(AConnection, AOutput, ABitmap, ScreencopyTimeoutMs, AStopRequested);
    // The portal photographs the whole desktop, every output.
    uint64_t desktopPixels = 0;
    for (const TWaylandOutput& output : AConnection.Outputs())
        desktopPixels +=
            uint64_t(std::max(output.PixelWidth(), 0)) * uint64_t(std::max(output.PixelHeight(), 0));
    CaptureThroughPortal(ABitmap, AConnection.Screencopy() != nullptr, desktopPixels, AStopRequested);
    std::vector<TScreenArea> layout;
    size_t index = 0;
    for (const TWaylandOutput& output : AConnection.Outputs()) {
        if (output.Output == AOutput)
            index = layout.size();
        TScreenArea& area = layout.emplace_back();
        output.LogicalArea(area.Left, area.Top, area.Width, area.Height);
    }
    const TScreenArea part = OutputPartOfDesktop(layout, index, ABitmap.Width(), ABitmap.Height());
    if (ABitmap.PixelFormat() == TPixelFormat::pf32bit &&
        (part.Width != ABitmap.Width() || part.Height != ABitmap.Height()))
        CutTo(ABitmap, part);
}

} // namespace vorlgl
