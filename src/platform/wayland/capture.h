#pragma once
// The desktop picture on Wayland: the one entry point the backend calls. It takes the first capture
// method that gives the picture: the wlroots screencopy protocol where the compositor offers it,
// else the desktop portal's Screenshot over D-Bus, else KWin's own org.kde.KWin.ScreenShot2 where
// KWin is on the session bus; it raises EOSError with the reasons when none can be used.

#include "platform/native_windows.h"

#include <wayland-client.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

class TBitmap;
class TPortalScreenshot;
class TWaylandConnection;

/// The part of a picture of the whole desktop (APictureWidth x APictureHeight pixels) that shows
/// the output at AOutput of ALayout (every output's place and size in the compositor's layout);
/// the whole picture when it is not one of the whole layout (its proportions differ from the
/// layout's, as when it shows one output only) or the layout is that one output.
TScreenArea OutputPartOfDesktop(const std::vector<TScreenArea>& ALayout, size_t AOutput, int APictureWidth,
                                int APictureHeight);

/// Where the capture goes through the desktop portal, asks it now, so that it works while the saver
/// starts: the request for CaptureWaylandDesktop to take. Null where screencopy takes the picture.
std::unique_ptr<TPortalScreenshot> StartWaylandDesktopCapture(const TWaylandConnection& AConnection,
                                                              const std::function<bool()>& AStopRequested);

/// AOutput's picture as it is now into ABitmap (32-bit, X server byte order, top row first; a
/// picture of the whole desktop, from the portal or KWin, is cut to AOutput's part);
/// EOSError naming why when no method the compositor offers can take it. AStopRequested, polled
/// while the compositor or the portal is waited for, gives up the capture and leaves ABitmap empty.
/// AStarted, when given, is the portal's request StartWaylandDesktopCapture made: its answer is taken
/// instead of asking again.
void CaptureWaylandDesktop(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                           const std::function<bool()>& AStopRequested,
                           std::unique_ptr<TPortalScreenshot> AStarted = nullptr);

/// With the user at the screen: lets the capture method CaptureWaylandDesktop would take ask the user
/// what it asks (the desktop portal's question on GNOME), so that later captures need nobody. True
/// when captures are allowed (screencopy asks nobody), with one line for the user in AReport.
bool AllowWaylandDesktopCapture(const TWaylandConnection& AConnection,
                                const std::function<bool()>& AStopRequested, std::string& AReport);

} // namespace vorlgl
