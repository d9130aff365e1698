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

/// Makes AName the monitor this process covers: PrimaryMonitorRect answers its rectangle from now
/// on, as it is now. False when there is no such monitor (nothing changes then).
bool SelectX11Monitor(const std::string& AName);

/// The rectangle this process covers: the monitor SelectX11Monitor chose, else the primary monitor.
TMonitorRect PrimaryMonitorRect();

} // namespace vorlgl
