#include "platform/wayland/capture.h"

#include "base/exceptions.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/screencopy.h"

namespace vorlgl {

void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap) {
    if (AConnection.Screencopy())
        return CaptureByScreencopy(AConnection, AOutput, ABitmap);
    throw EOSError("The Wayland compositor offers no screen capture (zwlr_screencopy_manager_v1): "
                   "the saver shows its own picture instead of the desktop");
}

} // namespace vorlgl
