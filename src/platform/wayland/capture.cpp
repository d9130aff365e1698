#include "platform/wayland/capture.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/kwin_capture.h"
#include "platform/wayland/portal_capture.h"
#include "platform/wayland/screencopy.h"

#include <algorithm>

namespace vorlgl {

namespace {

/// AOutput as KWin places it: its position and its size in pixels over its scale.
TKWinArea KWinAreaOf(const TWaylandOutput& AOutput) {
    const int scale = std::max(AOutput.Scale, 1);
    return {AOutput.X, AOutput.Y, uint32_t(std::max(AOutput.PixelWidth(), 1) / scale),
            uint32_t(std::max(AOutput.PixelHeight(), 1) / scale)};
}

} // namespace

void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                           const std::function<bool()>& AStopRequested) {
    if (AConnection.Screencopy() && !PortalCaptureForced())
        return CaptureByScreencopy(AConnection, AOutput, ABitmap, ScreencopyTimeoutMs, AStopRequested);
    // The portal photographs the whole desktop, every output.
    uint64_t desktopPixels = 0;
    const TWaylandOutput* saverOutput = &AConnection.Outputs().front();
    for (const TWaylandOutput& output : AConnection.Outputs()) {
        desktopPixels +=
            uint64_t(std::max(output.PixelWidth(), 0)) * uint64_t(std::max(output.PixelHeight(), 0));
        if (output.Output == AOutput)
            saverOutput = &output;
    }
    try {
        CaptureThroughPortal(ABitmap, AConnection.Screencopy() != nullptr, desktopPixels, AStopRequested);
    } catch (const EPortalCaptureFailed& portalFailure) {
        // KDE Plasma's portal answers "cancelled" where it would have to ask, and KWin serves the
        // picture itself to a program whose desktop file is installed. Elsewhere the portal's line
        // stands alone.
        std::string kwinFailure;
        try {
            const uint64_t pixels = uint64_t(std::max(saverOutput->PixelWidth(), 0)) *
                                    uint64_t(std::max(saverOutput->PixelHeight(), 0));
            if (CaptureThroughKWin(ABitmap, KWinAreaOf(*saverOutput), ScreenshotSizeLimit(pixels),
                                   AStopRequested) != TKWinCapture::kcNotOffered)
                return;
        } catch (const EOSError& e) {
            kwinFailure = e.Message();
        }
        if (kwinFailure.empty())
            throw;
        throw EOSError(Format("%s gave no screenshot (%s), nor did KWin's org.kde.KWin.ScreenShot2 (%s): the "
                              "saver shows its own picture instead of the desktop",
                              AConnection.Screencopy() ? "The desktop portal"
                                                       : "The Wayland compositor offers no screen capture "
                                                         "(zwlr_screencopy_manager_v1), the desktop portal",
                              portalFailure.Reason().c_str(), kwinFailure.c_str()));
    }
}

} // namespace vorlgl
