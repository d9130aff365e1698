#pragma once
// The monitors of the X screen as the server tells them (RandR 1.5 monitors, else Xinerama heads,
// else the whole screen), and the one this process covers. Platform-internal.

#include "platform/native_windows.h"

#include <string>
#include <vector>

namespace vorlgl {

/// A rectangle of the root window in pixels.
struct TMonitorRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

/// The monitors of the default screen, the primary first and flagged: the RandR 1.5 monitors (the
/// RandR primary, else the first), else the Xinerama heads ("xinerama-N", the first primary), else
/// the whole screen as one monitor "screen". Never polls the hardware: a few round trips at most.
std::vector<TMonitor> X11Monitors();

/// Puts the monitor the server flags primary first, or flags the first one where none is.
void PutPrimaryFirst(std::vector<TMonitor>& AMonitors);

/// Makes AName the monitor this process covers: PrimaryMonitorRect answers its rectangle from now
/// on, as it is now. False when there is no such monitor (nothing changes then).
bool SelectX11Monitor(const std::string& AName);

/// True when window managers know ARect as a monitor, so that a full-screen window placed on it
/// covers it alone: the rectangle of an active CRTC, or any rectangle on a server without RandR 1.5
/// (the managers' monitors are then the Xinerama heads or the screen). A monitor that
/// xrandr --setmonitor carved out of a CRTC is no monitor to them: mutter makes a full-screen
/// window there cover the whole CRTC.
bool WindowManagersKnowMonitor(const TMonitorRect& ARect);

/// The rectangle this process covers: the monitor SelectX11Monitor chose, else the primary monitor.
TMonitorRect PrimaryMonitorRect();

} // namespace vorlgl
