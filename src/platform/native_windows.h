#pragma once
// The window system under the controls, X11 or Wayland, chosen once at start: windows made, moved,
// shown and hidden, the pointer over them, the top-level window's description, the screen, its
// picture and its resolution. Controls, forms and the viewer reach the native side only through this
// (and through the event source the choice plugs into the application loop). Drawing on another
// client's window (the screen-saver hack modes) is an X11 matter and stays with the X11 code.
// Includes no window-system header.

#include "platform/controls.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vorlgl {

class TBitmap;

/// The window system the process runs on.
enum class TWindowSystem { wsX11, wsWayland };

/// A rectangle of the screen in pixels.
struct TScreenArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

class TNativeWindows {
public:
    virtual ~TNativeWindows() = default;
    virtual TWindowSystem Kind() const = 0;

    /// Makes the window of AControl inside AParent (TopLevelParent() for a top-level one) at (AX, AY)
    /// of the parent, AWidth x AHeight; 0 with a short reason in AError when it cannot.
    virtual TWindowHandle CreateWindow(TWinControl& AControl, const TCreateParams& AParams,
                                       TWindowHandle AParent, int AX, int AY, int AWidth, int AHeight,
                                       std::string& AError) = 0;
    /// Destroys a window this process made.
    virtual void DestroyWindow(TWindowHandle AWindow) = 0;
    /// Lets go of what was kept for a window that is destroyed or no longer ours.
    virtual void ForgetWindow(TWindowHandle AWindow) = 0;
    virtual void MoveResizeWindow(TWindowHandle AWindow, int AX, int AY, int AWidth, int AHeight) = 0;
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
    /// Gives a newly shown top-level window the keyboard where nothing else would.
    virtual void TakeFocus(TWindowHandle AWindow) = 0;
    /// The primary screen's picture as it is now; an empty bitmap when none can be taken, or when
    /// AStopRequested (polled while a capture service is waited for; may be empty) returns true.
    virtual void CaptureScreen(TBitmap& ABitmap, const std::function<bool()>& AStopRequested) = 0;
    /// The resolution the desktop declares for its text, in dots per inch.
    virtual int32_t ScreenDpi() = 0;
    /// Asked now and then: true while every output is powered down (where the window system tells).
    virtual bool OutputsOff() { return false; }
    /// Asked before each frame: true when the compositor has asked for no frame of AWindow for too
    /// long (it sleeps, or hides the window); it reports urFramesStalled cleared when it asks again.
    virtual bool FramesStalled(TWindowHandle AWindow) {
        (void)AWindow;
        return false;
    }
};

/// The window system in use: X11 until InitializePlatform chose otherwise.
TNativeWindows& NativeWindows();
inline TWindowSystem ActiveWindowSystem() {
    return NativeWindows().Kind();
}
/// Makes ASystem the window system in use (the platform's initialisation does it).
void SetNativeWindows(TNativeWindows* ASystem);

/// Which window system TWindowSystemChoice::wsAuto takes: Wayland when WAYLAND_DISPLAY is set and a
/// compositor answers on it, X11 otherwise.
bool WaylandSessionReachable(const char* AWaylandDisplay);

} // namespace vorlgl
