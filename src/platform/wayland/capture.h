#pragma once
// The desktop picture on Wayland: the one entry point the backend calls. It takes the first capture
// method the compositor offers (the wlroots screencopy protocol, else the desktop portal's
// Screenshot over D-Bus) and raises EOSError with the reason when none can be used.

#include "platform/native_windows.h"

#include <wayland-client.h>

#include <functional>
#include <vector>

namespace vorlgl {

class TBitmap;
class TWaylandConnection;

/// The part of a picture of the whole desktop (APictureWidth x APictureHeight pixels) that shows
/// the output at AOutput of ALayout (every output's place and size in the compositor's layout);
/// the whole picture when it is not one of the whole layout (its proportions differ from the
/// layout's, as when it shows one output only) or the layout is that one output.
TScreenArea OutputPartOfDesktop(const std::vector<TScreenArea>& ALayout, size_t AOutput, int APictureWidth,
                                int APictureHeight);

/// AOutput's picture as it is now into ABitmap (32-bit, X server byte order, top row first; the
/// portal's picture of the whole desktop is cut to AOutput's part);
/// EOSError naming why when no method the compositor offers can take it. AStopRequested, polled
/// while the compositor or the portal is waited for, gives up the capture and leaves ABitmap empty.
void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                           const std::function<bool()>& AStopRequested);

} // namespace vorlgl
