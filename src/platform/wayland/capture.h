#pragma once
// The desktop picture on Wayland: the one entry point the backend calls. It takes the first capture
// method the compositor offers (the wlroots screencopy protocol, else the desktop portal's
// Screenshot over D-Bus) and raises EOSError with the reason when none can be used.

#include <wayland-client.h>

#include <functional>
#include <string>

namespace vorlgl {

class TBitmap;
class TWaylandConnection;

/// AOutput's picture as it is now into ABitmap (32-bit, X server byte order, top row first);
/// EOSError naming why when no method the compositor offers can take it. AStopRequested, polled
/// while the compositor or the portal is waited for, gives up the capture and leaves ABitmap empty.
void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                           const std::function<bool()>& AStopRequested);

/// With the user at the screen: lets the capture method CaptureWaylandDesktop would take ask the user
/// what it asks (the desktop portal's question on GNOME), so that later captures need nobody. True
/// when captures are allowed (screencopy asks nobody), with one line for the user in AReport.
bool AllowWaylandDesktopCapture(const TWaylandConnection& AConnection,
                                const std::function<bool()>& AStopRequested, std::string& AReport);

} // namespace vorlgl
