#include "platform/wayland/capture.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/kwin_capture.h"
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

/// ABitmap, a picture of the whole desktop, cut down to AOutput's part of it.
void CutToOutput(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap) {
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

/// The portal photographs the whole desktop, every output.
uint64_t DesktopPixels(const TWaylandConnection& AConnection) {
    uint64_t pixels = 0;
    for (const TWaylandOutput& output : AConnection.Outputs())
        pixels += uint64_t(std::max(output.PixelWidth(), 0)) * uint64_t(std::max(output.PixelHeight(), 0));
    return pixels;
}

/// AOutput as KWin places it: its position and its size in pixels over its scale.
TKWinArea KWinAreaOf(const TWaylandOutput& AOutput) {
    const int scale = std::max(AOutput.Scale, 1);
    return {AOutput.X, AOutput.Y, uint32_t(std::max(AOutput.PixelWidth(), 1) / scale),
            uint32_t(std::max(AOutput.PixelHeight(), 1) / scale)};
}

/// After the portal's APortalFailure: AOutput's picture from KWin where KWin is on the session bus
/// (KDE Plasma's portal answers "cancelled" where it would have to save the picture into a folder
/// the user lacks, and KWin serves it to a program whose desktop file is installed); elsewhere, or
/// when KWin fails too, the line says why.
void CaptureThroughKWinAfter(const EPortalCaptureFailed& APortalFailure,
                             const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                             const std::function<bool()>& AStopRequested) {
    const TWaylandOutput* output = &AConnection.Outputs().front();
    for (const TWaylandOutput& candidate : AConnection.Outputs())
        if (candidate.Output == AOutput)
            output = &candidate;
    std::string kwinFailure;
    try {
        const uint64_t pixels =
            uint64_t(std::max(output->PixelWidth(), 0)) * uint64_t(std::max(output->PixelHeight(), 0));
        if (CaptureThroughKWin(ABitmap, KWinAreaOf(*output), ScreenshotSizeLimit(pixels), AStopRequested) !=
            TKWinCapture::kcNotOffered)
            return;
    } catch (const EOSError& e) {
        kwinFailure = e.Message();
    }
    if (kwinFailure.empty())
        throw APortalFailure;
    throw EOSError(Format("%s gave no screenshot (%s), nor did KWin's org.kde.KWin.ScreenShot2 (%s): the "
                          "saver shows its own picture instead of the desktop",
                          AConnection.Screencopy() ? "The desktop portal"
                                                   : "The Wayland compositor offers no screen capture "
                                                     "(zwlr_screencopy_manager_v1), the desktop portal",
                          APortalFailure.Reason().c_str(), kwinFailure.c_str()));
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

std::unique_ptr<TPortalScreenshot> StartWaylandDesktopCapture(const TWaylandConnection& AConnection,
                                                              const std::function<bool()>& AStopRequested) {
    if (AConnection.Screencopy() && !PortalCaptureForced())
        return nullptr;
    return std::make_unique<TPortalScreenshot>(AConnection.Screencopy() != nullptr, AStopRequested);
}

void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                           const std::function<bool()>& AStopRequested,
                           std::unique_ptr<TPortalScreenshot> AStarted) {
    if (AConnection.Screencopy() && !PortalCaptureForced())
        return CaptureByScreencopy(AConnection, AOutput, ABitmap, ScreencopyTimeoutMs, AStopRequested);
    if (!AStarted)
        AStarted = std::make_unique<TPortalScreenshot>(AConnection.Screencopy() != nullptr, AStopRequested);
    try {
        AStarted->Take(ABitmap, DesktopPixels(AConnection));
    } catch (const EPortalCaptureFailed& e) {
        // KWin photographs AOutput's area alone.
        return CaptureThroughKWinAfter(e, AConnection, AOutput, ABitmap, AStopRequested);
    }
    CutToOutput(AConnection, AOutput, ABitmap);
}

bool AllowWaylandDesktopCapture(const TWaylandConnection& AConnection,
                                const std::function<bool()>& AStopRequested, std::string& AReport) {
    if (AConnection.Screencopy() && !PortalCaptureForced()) {
        AReport =
            "The Wayland compositor lets the saver photograph the desktop itself (screencopy): there is "
            "nothing to allow";
        return true;
    }
    return AllowPortalScreenshots(DesktopPixels(AConnection), AStopRequested, AReport);
}

} // namespace vorlgl
