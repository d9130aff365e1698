#pragma once
// The desktop picture on Wayland: the one entry point the backend calls. It takes the first capture
// method that gives the picture: the wlroots screencopy protocol where the compositor offers it,
// else the desktop portal's Screenshot over D-Bus, else KWin's own org.kde.KWin.ScreenShot2 where
// KWin is on the session bus; it raises EOSError with the reasons when none can be used.

#include <wayland-client.h>

#include <functional>

namespace vorlgl {

class TBitmap;
class TWaylandConnection;

/// AOutput's picture as it is now into ABitmap (32-bit, X server byte order, top row first);
/// EOSError naming why when no method the compositor offers can take it. AStopRequested, polled
/// while the compositor or the portal is waited for, gives up the capture and leaves ABitmap empty.
void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                           const std::function<bool()>& AStopRequested);

} // namespace vorlgl
