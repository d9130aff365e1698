/*
 * Uses screencopy when the connection has bound it and the portal is not forced; otherwise asks
 * the portal, telling it whether screencopy was there.
 */
#include "platform/wayland/capture.h"

#include "platform/wayland/connection.h"
#include "platform/wayland/portal_capture.h"
#include "platform/wayland/screencopy.h"

namespace vorlgl {

void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap) {
    if (AConnection.Screencopy() && !PortalCaptureForced())
        return CaptureByScreencopy(AConnection, AOutput, ABitmap);
    CaptureThroughPortal(ABitmap, AConnection.Screencopy() != nullptr);
}

} // namespace vorlgl
