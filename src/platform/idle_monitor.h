#pragma once
// When the user's session goes idle and when the user comes back, as the desktop tells it: the
// compositor's idle protocol on Wayland (ext-idle-notify-v1, else KDE's org_kde_kwin_idle), GNOME's
// idle monitor over D-Bus (org.gnome.Mutter.IdleMonitor), or the X server's idle counter
// (MIT-SCREEN-SAVER). Opens no window and loads no OpenGL. Includes no window-system header.

#include "base/command_line.h"

#include <functional>
#include <memory>
#include <string>

namespace vorlgl {

/// A change of the session's idle state.
enum class TIdleEvent {
    ieNone,   ///< nothing changed within the wait
    ieIdle,   ///< no input for the idle time
    ieActive, ///< input again after ieIdle
};

/// One source of idle events, for one idle time. The first event is ieIdle; then ieActive and
/// ieIdle alternate.
class TIdleMonitor {
public:
    virtual ~TIdleMonitor() = default;

    /// What the desktop offered, for the log ("ext-idle-notify-v1", "org_kde_kwin_idle",
    /// "org.gnome.Mutter.IdleMonitor", "MIT-SCREEN-SAVER").
    virtual const char* Source() const = 0;
    /// The next change, waited for at most AMaxWaitMs milliseconds; a signal cuts the wait short
    /// (ieNone). Raises EOSError when the desktop goes away (the compositor or the X server ends).
    virtual TIdleEvent Wait(int AMaxWaitMs) = 0;
    /// What holds back the screen saver right now where the source's idle events do not already leave
    /// such times out (GNOME's session manager's idle inhibitors; an XScreenSaver daemon started
    /// after the waiter); empty when nothing does, the default.
    virtual std::string HeldBackBy() { return {}; }
};

/// The source that the session offers for AIdleMs milliseconds of idle time, tried in this order:
/// Wayland (with AChoice wsAuto or wsWayland and WAYLAND_DISPLAY reachable): ext-idle-notify-v1,
/// else org_kde_kwin_idle; GNOME's idle monitor on the session bus (also in GNOME on Xorg, where it
/// sees the session manager's inhibitors); X11 (wsAuto or wsX11, a display to open):
/// MIT-SCREEN-SAVER. Null with one line in AError when none is there, or when the XScreenSaver
/// daemon runs on the X display (it starts the saver itself). AStopRequested cuts D-Bus waits short.
std::unique_ptr<TIdleMonitor> OpenIdleMonitor(TWindowSystemChoice AChoice, int AIdleMs,
                                              std::function<bool()> AStopRequested, std::string& AError);

/// GNOME's idle monitor on the session bus for AIdleMs; null with the reason in AError when it is
/// not there.
std::unique_ptr<TIdleMonitor> OpenMutterIdleMonitor(int AIdleMs, std::function<bool()> AStopRequested,
                                                    std::string& AError);

// The backends' own sources, each defined only in a build with that backend.

/// The compositor's idle protocol at WAYLAND_DISPLAY; null with the reason in AError when it has
/// none (or cannot be reached).
std::unique_ptr<TIdleMonitor> OpenWaylandIdleMonitor(int AIdleMs, std::string& AError);

/// The X server's idle counter at DISPLAY; null with the reason in AError when there is no display,
/// no MIT-SCREEN-SAVER, or the XScreenSaver daemon runs there (ADaemonRuns is then set).
std::unique_ptr<TIdleMonitor> OpenX11IdleMonitor(int AIdleMs, std::string& AError, bool& ADaemonRuns);

} // namespace vorlgl
