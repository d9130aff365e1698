#include "platform/wayland/capture.h"

#include "platform/wayland/connection.h"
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
    AStarted->Take(ABitmap, DesktopPixels(AConnection));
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
