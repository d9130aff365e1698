#include "platform/wayland/capture.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/portal_capture.h"
#include "platform/wayland/screencopy.h"

#include <algorithm>

namespace vorlgl {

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
}

} // namespace vorlgl
