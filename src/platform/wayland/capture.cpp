#include "platform/wayland/capture.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/kwin_capture.h"
#include "platform/wayland/portal_capture.h"
#include "platform/wayland/screencopy.h"

#include <algorithm>

namespace vorlgl {

namespace {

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
        CaptureThroughKWinAfter(e, AConnection, AOutput, ABitmap, AStopRequested);
    }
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
