#pragma once
// Windowed controls over X: a component with an X window, bounds, alignment inside its parent,
// visibility, a cursor, and the handlers that X events are translated into (paint, size, destroy,
// click, key press as a character). Includes no X header, so engine code may use it freely.

#include "base/application.h"
#include "base/command_line.h"
#include "base/component.h"
#include "stream/class_registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlgl {

/// A native window: an X window id (XID), or the Wayland backend's number for a surface; 0 when no
/// window exists.
using TWindowHandle = unsigned long;

/// Placement of a control inside its parent's client area.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

/// Cursor shape number: crDefault shows the parent's cursor, crNone no cursor at all.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;

/// A key press delivered as a character; the handler may change or clear Key.
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

/// How a control's X window is made; Visual null means the parent's visual and depth.
struct TCreateParams {
    void* Visual = nullptr; ///< an X Visual*
    int Depth = 0;
    bool Opaque = true; ///< no background: the server never erases, paint covers everything
};

/// Why nobody can see a window's frames, each reported by the window system as it changes.
enum class TUnseenReason {
    urObscured,      ///< covered entirely by other windows
    urUnmapped,      ///< not shown at all (an adopted window its maker took off the screen)
    urOutputsOff,    ///< every output it covers is powered down
    urFramesStalled, ///< the compositor has stopped asking for frames (it sleeps, or hides the surface)
};

/// Called with a window that is about to be destroyed, before any WM_DESTROY is sent.
using TWindowDestroyHook = std::function<void(TWindowHandle AWindow)>;
/// Registers a hook; returns its id for RemoveWindowDestroyHook.
int AddWindowDestroyHook(TWindowDestroyHook AHook);
void RemoveWindowDestroyHook(int AId);

/// Opens the X display and plugs it into the application loop; false with one line of
/// explanation when there is no display, the server is unreachable, or it lacks GLX.
bool TryInitializePlatform(std::string& AError);
/// Opens the window system AChoice names (wsAuto: Wayland when WAYLAND_DISPLAY names a compositor
/// that answers, X11 otherwise) and plugs it into the application loop; false with one line of
/// explanation when it cannot be used.
bool TryInitializePlatform(TWindowSystemChoice AChoice, std::string& AError);
/// Registers the platform layer's component classes (TTimer, TGLSceneViewer) with ARegistry; the one
/// place they are registered. TryInitializePlatform does it, with the timing layer's cadencer.
void RegisterPlatformClasses(TClassRegistry& ARegistry = GlobalClassRegistry());
/// As TryInitializePlatform, but on failure writes "vorlgl: " and the explanation to standard
/// error and ends the program with exit status 1.
void InitializePlatform(TWindowSystemChoice AChoice = TWindowSystemChoice::wsX11);

class TX11EventSource;

/// A control that owns an X window, created on demand and destroyed with the control.
class TWinControl : public TComponent, public TMessageTarget {
public:
    explicit TWinControl(TComponent* AOwner);
    /// Destroys the window, then the child controls still parented to this one, last to first.
    ~TWinControl() override;
    VORLGL_CLASS_NAME(TWinControl)

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* AParent);
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TWinControl* Controls(int AIndex) const { return FControls.at(static_cast<size_t>(AIndex)); }

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int AValue) { SetBounds(AValue, FTop, FWidth, FHeight); }
    void SetTop(int AValue) { SetBounds(FLeft, AValue, FWidth, FHeight); }
    void SetWidth(int AValue) { SetBounds(FLeft, FTop, AValue, FHeight); }
    void SetHeight(int AValue) { SetBounds(FLeft, FTop, FWidth, AValue); }
    /// Moves and sizes the control (pixels, relative to the parent's client area); a new size sends
    /// WM_SIZE at once and realigns the children.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    int ClientWidth() const { return FWidth; }
    int ClientHeight() const { return FHeight; }
    void SetClientWidth(int AValue) { SetWidth(AValue); }
    void SetClientHeight(int AValue) { SetHeight(AValue); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign AValue);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool AValue);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor AValue);

    /// The X window, created on first use (the parent's first).
    TWindowHandle Handle();
    bool HandleAllocated() const { return FHandle != 0; }
    void HandleNeeded() { Handle(); }
    /// Destroys the window: destroy hooks, WM_DESTROY to this control and then to its descendants,
    /// then the X window itself.
    void DestroyHandle();
    /// Destroys the window and creates a new one at once, when one existed.
    void RecreateWnd();

    /// Makes the control draw on AWindow, a window another client made (a screen-saver daemon's, or
    /// the root), instead of creating one; 0 goes back to windows of its own. Only a control without
    /// a parent can adopt. The adopted window is never moved, sized, mapped, given a cursor or
    /// destroyed: only its structure events are selected, its size and later resizes become the
    /// control's, and destroying the handle hands it back untouched. Creation raises EOSError when
    /// AWindow does not exist.
    void AdoptWindow(TWindowHandle AWindow);
    /// The window the control adopts, 0 when it makes its own.
    TWindowHandle AdoptedWindow() const { return FAdoptedWindow; }
    /// The adopted window was destroyed by its maker; the control has already let go of it.
    TNotifyEvent OnAdoptedWindowLost;
    /// Asks for one WM_PAINT; requests made before it arrives coalesce.
    void Invalidate();
    /// Sends a message at once, as Windows' SendMessage does.
    intptr_t Perform(TMessageId AMsg, uintptr_t AWParam = 0, intptr_t ALParam = 0);

    TNotifyEvent OnClick;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnResize;

    void WndProc(TMessage& AMessage) override;
    VORLGL_PROPERTIES

    /// The window system's report that this control's frames cannot be seen for AReason (AUnseen
    /// true) or can be again; nothing by default.
    virtual void ReportUnseen(TUnseenReason AReason, bool AUnseen) { (void)AReason, (void)AUnseen; }

    /// The control whose window is AWindow, or null.
    static TWinControl* FindControl(TWindowHandle AWindow);

protected:
    virtual void CreateParams(TCreateParams& AParams);
    /// Creates the window: CreateParams, then CreateWindowHandle, then the visible children.
    virtual void CreateWnd();
    /// Makes the X window described by AParams and registers it with this control.
    void CreateWindowHandle(const TCreateParams& AParams);
    /// Sets window properties after the X window exists (titles, hints); nothing by default.
    virtual void InitializeWindow() {}
    /// Parent window and position of a new window (a top-level form overrides them).
    virtual TWindowHandle ParentWindow();
    virtual void WindowOrigin(int& AX, int& AY);

    virtual void WMPaint(TMessage& AMessage);
    virtual void WMSize(TMessage& AMessage);
    virtual void WMDestroy(TMessage& AMessage);
    /// Draws the control; nothing by default.
    virtual void Paint() {}
    /// Button 1 pressed and released inside the control.
    virtual void Click();
    /// A key press that produced the character Key.
    virtual void DoKeyPress(char& Key);
    virtual void Resize();
    /// Positions the aligned children inside the client area.
    void Realign();

    // Hooks of the X event translation.
    virtual void HandleMapped() {}
    virtual void HandleFocus(bool AIn) { (void)AIn; }
    virtual void HandleCloseRequest() {}
    virtual void HandleConfigure(int AWidth, int AHeight) { (void)AWidth, (void)AHeight; }
    /// The control that receives key presses typed into this control's window.
    virtual TWinControl* KeyTarget();
    /// Stores a new size given by the window system and sends WM_SIZE (no X request).
    void UpdateSize(int AWidth, int AHeight);

private:
    friend class TX11EventSource;
    friend class TWaylandWindows;
    void ApplyCursor();
    void AdoptWindowHandle();
    void AdoptedWindowDestroyed();
    void SendDestroy();
    void ForgetHandle();
    void MapIfShowing();

    TWinControl* FParent = nullptr;
    std::vector<TWinControl*> FControls;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 100;
    int FHeight = 100;
    TAlign FAlign = TAlign::alNone;
    bool FVisible = true;
    TCursor FCursor = crDefault;
    TWindowHandle FHandle = 0;
    TWindowHandle FAdoptedWindow = 0;
    bool FCreating = false;
};

} // namespace vorlgl
