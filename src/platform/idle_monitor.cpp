// The choice of idle source: the compositor's protocol first (it knows the inhibitors itself), then
// GNOME's idle monitor, then the X server's counter.
#include "platform/idle_monitor.h"
#include "platform/native_windows.h"

#include <cstdlib>

namespace vorlgl {

// Opens the candidates one after another and returns the first monitor that works, owned by the
// caller; each failure leaves its reason in a list that becomes AError only when the result is
// null.
std::unique_ptr<TIdleMonitor> OpenIdleMonitor(TWindowSystemChoice AChoice, int AIdleMs,
                                              std::function<bool()> AStopRequested, std::string& AError) {
    std::string reasons;
    // The separator precedes every reason but the first: "a", then "b", gives "a; b".
    const auto note = [&reasons](const std::string& AReason) {
        reasons += (reasons.empty() ? "" : "; ") + AReason;
    };
    std::string why;
#if VORLGL_HAVE_WAYLAND
    if (AChoice != TWindowSystemChoice::wsX11 && WaylandSessionReachable(std::getenv("WAYLAND_DISPLAY"))) {
        if (auto monitor = OpenWaylandIdleMonitor(AIdleMs, why))
            return monitor;
        note(why);
    } else if (AChoice == TWindowSystemChoice::wsWayland) {
        // Noted only when Wayland was asked for explicitly; otherwise its absence passes silently.
        note("no Wayland compositor answers");
    }
#endif
    // Tried under every AChoice, wsX11 included.
    if (auto monitor = OpenMutterIdleMonitor(AIdleMs, AStopRequested, why))
        return monitor;
    note(why);
#if VORLGL_HAVE_X11
    if (AChoice != TWindowSystemChoice::wsWayland) {
        bool daemonRuns = false;
        if (auto monitor = OpenX11IdleMonitor(AIdleMs, why, daemonRuns))
            return monitor;
        if (daemonRuns) {
            // Ends the search with this reason alone, dropping those noted earlier.
            AError = why;
            return nullptr;
        }
        note(why);
    }
#endif
    (void)AChoice;
    AError = "no idle time to wait for in this session: " + reasons;
    return nullptr;
}

} // namespace vorlgl
