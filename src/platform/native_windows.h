#pragma once
// The window system under the controls, X11 or Wayland, chosen once at start: windows made, moved,
// shown and hidden, adopted from another client, the pointer over them, the top-level window's
// description, the rendering device of a window, the screen, its picture, its resolution, and the
// picture a screen-saver daemon's helper paints. Controls, forms and the viewer reach the native side
// only through this (native events come back through TWindowEvents, from the event source the backend
// plugs into the application loop). Each backend lives in its own folder (x11/, wayland/) and may be
// left out of a build. Includes no window-system header.

#include "platform/window_handle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

class TBitmap;
class TGLDevice;

/// The window system the process runs on.
enum class TWindowSystem { wsX11, wsWayland };

/// A rectangle of the screen in pixels.
struct TScreenArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

/// One monitor of the screen.
struct TMonitor {
    std::string Name;  ///< X11: the RandR monitor's name, or "xinerama-N"; Wayland: the wl_output's name
    TScreenArea Area;  ///< where it is in the screen (Wayland: the compositor's logical layout)
    int32_t Scale = 1; ///< Wayland: the output's scale; 1 on X11 (Xft.dpi stays global)
    bool Primary = false;
};

/// What became of one run of a screen-saver daemon's image helper.
enum class TImageHelperResult {
    ihPainted,   ///< it painted the picture and exited with status 0
    ihMissing,   ///< no such program on PATH (or the window system has no such helper)
    ihFailed,    ///< it ended with another status or by a signal
    ihTimedOut,  ///< it took longer than allowed and was killed
    ihCancelled, ///< AStopRequested said so while waiting; the helper was killed
};

/// Makes the window a rendering device draws into, with the pixel layout the backend puts in
/// AParams (Visual and Depth); returns the new window.
using TRenderWindowMaker = std::function<TWindowHandle(const TCreateParams& AParams)>;

class TNativeWindows {
public:
    virtual ~TNativeWindows() = default;
    virtual TWindowSystem Kind() const = 0;

    /// Makes a window inside AParent (TopLevelParent() for a top-level one) at (AX, AY) of the
    /// parent, AWidth x AHeight; 0 with a short reason in AError when it cannot.
    virtual TWindowHandle CreateWindow(const TCreateParams& AParams, TWindowHandle AParent, int AX, int AY,
                                       int AWidth, int AHeight, std::string& AError) = 0;
    /// Destroys a window this process made.
    virtual void DestroyWindow(TWindowHandle AWindow) = 0;
    /// Lets go of what was kept for a window that is destroyed or no longer ours.
    virtual void ForgetWindow(TWindowHandle AWindow) = 0;
    virtual void MoveResizeWindow(TWindowHandle AWindow, int AX, int AY, int AWidth, int AHeight) = 0;
    /// True when AWindow is AAncestor itself or lies below it in the window tree.
    virtual bool IsWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow) = 0;
    /// Shows a window; a top-level one is raised above the others.
    virtual void MapWindow(TWindowHandle AWindow, bool ATopLevel) = 0;
    virtual void UnmapWindow(TWindowHandle AWindow) = 0;
    /// Hides the pointer while it is over AWindow, or gives it back.
    virtual void SetCursorHidden(TWindowHandle AWindow, bool AHidden) = 0;
    /// The parent of top-level windows.
    virtual TWindowHandle TopLevelParent() = 0;
    /// The primary screen (on Wayland the output the compositor puts the saver on).
    virtual TScreenArea PrimaryScreen() = 0;
    /// Titles and hints of a top-level window; AFullScreen: no decorations, the whole screen.
    virtual void DescribeTopLevel(TWindowHandle AWindow, const std::string& ACaption,
                                  const std::string& AClass, bool AFullScreen,
                                  const TScreenArea& APlacement) = 0;
    /// Starts drawing on AWindow, a window another client made: listens to its structure and
    /// visibility only, reads its size into AWidth x AHeight and whether its maker shows it into
    /// AMapped; false when there is no such window.
    virtual bool AdoptWindow(TWindowHandle AWindow, int& AWidth, int& AHeight, bool& AMapped) = 0;
    /// Hands an adopted window back as it was: AChildren (windows this process made inside it) go,
    /// and nothing more is heard from it. It may be gone already.
    virtual void ReleaseAdoptedWindow(TWindowHandle AWindow, const std::vector<TWindowHandle>& AChildren) = 0;
    /// The rendering device of AWindow, or, when AWindow is 0, of a window AMakeWindow makes once
    /// the backend knows the pixel layout the context needs (at once where any layout will do).
    virtual std::unique_ptr<TGLDevice> NewRenderDevice(TWindowHandle AWindow,
                                                       TRenderWindowMaker AMakeWindow) = 0;
    /// Gives a newly shown top-level window the keyboard where nothing else would.
    virtual void TakeFocus(TWindowHandle AWindow) = 0;
    /// The primary screen's picture as it is now; an empty bitmap when none can be taken, or when
    /// AStopRequested (polled while a capture service is waited for; may be empty) returns true.
    virtual void CaptureScreen(TBitmap& ABitmap, const std::function<bool()>& AStopRequested) = 0;
    /// Starts the screen's picture where the service that takes it needs a while (the desktop portal),
    /// so that it works while the saver starts; the next CaptureScreen takes it. The default: nothing.
    virtual void PrepareCapture(const std::function<bool()>& AStopRequested);
    /// With the user at the screen and no window of the saver on it: lets the desktop ask the user
    /// whatever it asks before the saver may photograph it, so that later runs need nobody. True when
    /// CaptureScreen may now photograph it, with one line for the user in AReport. The default, for
    /// window systems that ask nobody: true.
    virtual bool AllowDesktopCapture(const std::function<bool()>& AStopRequested, std::string& AReport);
    /// True when CaptureScreen can photograph the screen the saver will cover before any window of
    /// the process exists (on Wayland the output is known only once the saver's window is).
    virtual bool CapturesBeforeWindow() const = 0;
    /// The resolution the desktop declares for its text, in dots per inch.
    virtual int32_t ScreenDpi() = 0;
    /// Runs the screen-saver daemon's image helper on AWindow (the hack modes) and copies what it
    /// painted into ABitmap; ihMissing where the window system has no such helper.
    virtual TImageHelperResult LoadHelperImage(TWindowHandle AWindow, TBitmap& ABitmap,
                                               const std::function<bool()>& AStopRequested) = 0;
    /// Asked now and then: true while every output is powered down (where the window system tells).
    virtual bool OutputsOff() { return false; }
    /// Asked before each frame: true when the compositor has asked for no frame of AWindow for too
    /// long (it sleeps, or hides the window); it reports urFramesStalled cleared when it asks again.
    virtual bool FramesStalled(TWindowHandle AWindow) {
        (void)AWindow;
        return false;
    }
    /// Every monitor as the window system tells it now, the primary first when it is known (Wayland:
    /// the output the saver's own surface entered); empty when it tells nothing.
    virtual std::vector<TMonitor> Monitors() { return {}; }
    /// Makes this process cover only the monitor AName, before any window exists; false when there
    /// is no such monitor.
    virtual bool SelectMonitor(const std::string& AName) {
        (void)AName;
        return false;
    }
};

/// The window system in use: X11 until InitializePlatform chose otherwise (raises EOSError in a
/// build without X11 before a window system is open).
TNativeWindows& NativeWindows();
inline TWindowSystem ActiveWindowSystem() {
    return NativeWindows().Kind();
}
/// Makes ASystem the window system in use (a backend's opening does it).
void SetNativeWindows(TNativeWindows* ASystem);

// The backends' side of the choice, each defined in its folder when that backend is built.

/// The X11 backend's windows, before or after its display is opened.
TNativeWindows& X11NativeWindows();
/// Opens the X display, plugs its events into the application loop and makes GLX the context class;
/// returns the backend's windows, or null with one line of explanation when X11 cannot be used.
TNativeWindows* OpenX11WindowSystem(std::string& AError);
/// Connects to the compositor and readies the Wayland backend, as OpenX11WindowSystem.
TNativeWindows* OpenWaylandWindowSystem(std::string& AError);
/// Which window system TWindowSystemChoice::wsAuto takes: Wayland when WAYLAND_DISPLAY is set and a
/// compositor answers on it, X11 otherwise.
bool WaylandSessionReachable(const char* AWaylandDisplay);

} // namespace vorlgl
