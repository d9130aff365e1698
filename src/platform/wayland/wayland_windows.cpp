#include "platform/wayland/wayland_windows.h"

#include "platform/desktop_dpi.h"
#include "platform/native_windows.h"
#include "platform/wayland/capture.h"
#include "platform/wayland/compositor_wait.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/egl_context.h"
#include "platform/wayland/event_source.h"
#include "platform/wayland/frame_callbacks.h"
#include "platform/wayland/input.h"
#include "platform/wayland/output_probe.h"
#include "platform/wayland/portal_capture.h"
#include "platform/wayland/protocols.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/surface_size.h"
#include "platform/window_events.h"

#include <wayland-egl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace vorlgl {

namespace {

/// One window: a surface with the role of a top-level (layer surface or toplevel) or a subsurface.
struct TWlWindow {
    TWindowHandle Id = 0;
    TWindowHandle Parent = 0;
    wl_surface* Surface = nullptr;
    wl_subsurface* Subsurface = nullptr;
    zwlr_layer_surface_v1* Layer = nullptr;
    xdg_surface* XdgSurface = nullptr;
    xdg_toplevel* Toplevel = nullptr;
    wl_egl_window* EglWindow = nullptr;
    TShmBuffer Background;
    bool Opaque = true;
    /// Place and size in the output's pixels: the controls see the screen at full resolution.
    int X = 0, Y = 0, Width = 1, Height = 1;
    /// A top-level window's scale: output pixels to a surface unit (the shell's sizes and places).
    int Scale = 1;
    /// A size the shell asked for (in surface units, as it said it: checked when applied), applied
    /// when the configuration is acknowledged.
    int64_t PendingWidth = 0, PendingHeight = 0;
    bool Configured = false;
    bool MappedReported = false;
    bool CursorHidden = false;
    std::string Title;
};

} // namespace

/// The backend: the windows, and the connection, event source and input they are made with. Owns
/// all of them and every window's Wayland objects.
class TWaylandWindows : public TNativeWindows, public TWaylandInputSink {
public:
    TWaylandWindows() : FEvents(FConnection), FInput(*this) {}

    bool Open(std::string& AError);
    wl_display* Display() const { return FConnection.Display(); }
    bool ScreencopyOffered() const { return FConnection.Screencopy() != nullptr; }
    TWaylandEventSource& Events() { return FEvents; }
    TEglDisplayState& EglState() { return FEgl; }
    TWlWindow* Find(TWindowHandle AWindow) {
        auto it = FWindows.find(AWindow);
        return it == FWindows.end() ? nullptr : it->second.get();
    }
    wl_egl_window* EglWindow(TWindowHandle AWindow);

    // TNativeWindows
    TWindowSystem Kind() const override { return TWindowSystem::wsWayland; }
    TWindowHandle CreateWindow(const TCreateParams& AParams, TWindowHandle AParent, int AX, int AY,
                               int AWidth, int AHeight, std::string& AError) override;
    void DestroyWindow(TWindowHandle AWindow) override;
    void ForgetWindow(TWindowHandle AWindow) override { DestroyWindow(AWindow); }
    void MoveResizeWindow(TWindowHandle AWindow, int AX, int AY, int AWidth, int AHeight) override;
    bool IsWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow) override {
        return IsWaylandWindowOrDescendant(AAncestor, AWindow);
    }
    void MapWindow(TWindowHandle AWindow, bool ATopLevel) override;
    void UnmapWindow(TWindowHandle AWindow) override;
    void SetCursorHidden(TWindowHandle AWindow, bool AHidden) override;
    TWindowHandle TopLevelParent() override { return 0; }
    TScreenArea PrimaryScreen() override;
    void DescribeTopLevel(TWindowHandle AWindow, const std::string& ACaption, const std::string& AClass,
                          bool AFullScreen, const TScreenArea& APlacement) override;
    bool AdoptWindow(TWindowHandle, int&, int&, bool&) override {
        return false;
    } // no client draws on another's surface
    void ReleaseAdoptedWindow(TWindowHandle, const std::vector<TWindowHandle>&) override {}
    std::unique_ptr<TGLDevice> NewRenderDevice(TWindowHandle AWindow,
                                               TRenderWindowMaker AMakeWindow) override;
    void TakeFocus(TWindowHandle) override {} // the compositor gives the keyboard to the overlay
    void CaptureScreen(TBitmap& ABitmap, const std::function<bool()>& AStopRequested) override;
    void PrepareCapture(const std::function<bool()>& AStopRequested) override;
    bool AllowDesktopCapture(const std::function<bool()>& AStopRequested, std::string& AReport) override;
    bool CapturesBeforeWindow() const override { return false; } // the output follows the window
    int32_t ScreenDpi() override;
    TImageHelperResult LoadHelperImage(TWindowHandle, TBitmap&, const std::function<bool()>&) override {
        return TImageHelperResult::ihMissing; // the helper is an X client
    }
    bool FramesStalled(TWindowHandle AWindow) override { return WaylandFramesStalled(AWindow); }
    std::vector<TMonitor> Monitors() override;
    bool SelectMonitor(const std::string& AName) override;

    // TWaylandInputSink
    TWindowHandle WindowOfSurface(wl_surface* ASurface) override;
    TWindowHandle TopLevelOf(TWindowHandle AWindow) override;
    bool HidesCursor(TWindowHandle AWindow, double AX, double AY) override;
    void Clicked(TWindowHandle AWindow, int AX, int AY) override;
    void KeyboardFocus(TWindowHandle ATopLevel, bool AIn) override;
    void Typed(TWindowHandle ATopLevel, const std::string& AText) override;

    // Shell listener entry points.
    void ConfigureTopLevel(TWlWindow& AWindow, uint32_t ASerial, int64_t AWidth, int64_t AHeight);
    void ApplyConfigure(TWlWindow& AWindow);
    void CloseRequested(TWindowHandle AWindow);
    void SurfaceEntered(wl_surface* ASurface, wl_output* AOutput);
    void OutputRemoved(wl_output* AOutput);

private:
    void Post(std::function<void()> AEvent) { FEvents.Post(std::move(AEvent)); }
    /// The output SelectMonitor chose, else the one the compositor said it would put the saver on,
    /// named so that the saver goes where Monitors() says it is; null when the compositor did not
    /// say (its choice, then).
    wl_output* ChosenOutput() const { return FMonitorSelected ? FSaverOutput : FProbedOutput; }
    void AttachBackground(TWlWindow& AWindow);
    void DestroyObjects(TWlWindow& AWindow);
    /// The output the saver goes to: where the top-level window last entered, else where the
    /// compositor said it would put it, else the first output with a mode.
    const TWaylandOutput* SaverOutput();
    int ScaleOf(const TWlWindow& AWindow);
    /// Sets the tree of ATopLevel to its scale: buffer scales, places of the subsurfaces.
    void ApplyScale(TWlWindow& ATopLevel);
    void RenewSubsurfaces(TWlWindow& AParent);

    TWaylandConnection FConnection;
    TWaylandEventSource FEvents;
    TWaylandInput FInput;
    TEglDisplayState FEgl;
    std::map<TWindowHandle, std::unique_ptr<TWlWindow>> FWindows;
    TWindowHandle FNextId = 1;
    wl_output* FSaverOutput = nullptr;
    std::unique_ptr<TPortalScreenshot> FStartedCapture; ///< PrepareCapture's, for CaptureScreen
    bool FProbed = false;
    /// What the output probe answered, while that output lives.
    wl_output* FProbedOutput = nullptr;
    /// A top-level window has entered FSaverOutput: the compositor has said where the saver is.
    bool FEntered = false;
    /// SelectMonitor chose FSaverOutput: the windows go there and nowhere else.
    bool FMonitorSelected = false;
    /// The selected output went: nothing is shown any more, and the process waits to be ended.
    bool FOutputGone = false;
    /// Ends a process whose output went, should nobody else end it.
    std::unique_ptr<TUtilityWindow> FGoneTimer;
};

namespace {

TWaylandWindows* GWayland = nullptr;

/// How long a process whose output went waits to be ended before it ends itself.
constexpr uint32_t OutputGoneGraceMs = 2000;

// ---- shell listeners: plain functions that hand over to the backend ----

void LayerConfigure(void* AData, zwlr_layer_surface_v1*, uint32_t ASerial, uint32_t AWidth,
                    uint32_t AHeight) {
    auto* window = static_cast<TWlWindow*>(AData);
    GWayland->ConfigureTopLevel(*window, ASerial, AWidth, AHeight);
}
void LayerClosed(void* AData, zwlr_layer_surface_v1*) {
    GWayland->CloseRequested(static_cast<TWlWindow*>(AData)->Id);
}
const zwlr_layer_surface_v1_listener cLayerListener = {LayerConfigure, LayerClosed};

void XdgSurfaceConfigure(void* AData, xdg_surface* ASurface, uint32_t ASerial) {
    auto* window = static_cast<TWlWindow*>(AData);
    xdg_surface_ack_configure(ASurface, ASerial);
    GWayland->ApplyConfigure(*window);
}
const xdg_surface_listener cXdgSurfaceListener = {XdgSurfaceConfigure};

void ToplevelConfigure(void* AData, xdg_toplevel*, int32_t AWidth, int32_t AHeight, wl_array*) {
    auto* window = static_cast<TWlWindow*>(AData);
    window->PendingWidth = AWidth;
    window->PendingHeight = AHeight;
}
void ToplevelClose(void* AData, xdg_toplevel*) {
    GWayland->CloseRequested(static_cast<TWlWindow*>(AData)->Id);
}
// Listener tables are filled by name: newer protocol versions add events at the end, left null here
// because the versions bound never send them.
const xdg_toplevel_listener cToplevelListener = [] {
    xdg_toplevel_listener listener{};
    listener.configure = ToplevelConfigure;
    listener.close = ToplevelClose;
    return listener;
}();

void SurfaceEnter(void*, wl_surface* ASurface, wl_output* AOutput) {
    GWayland->SurfaceEntered(ASurface, AOutput);
}
void SurfaceLeave(void*, wl_surface*, wl_output*) {
}
const wl_surface_listener cSurfaceListener = {SurfaceEnter, SurfaceLeave};

} // namespace

bool TWaylandWindows::Open(std::string& AError) {
    FInput.Watch(FConnection);
    FConnection.SetOnOutputRemoved([this](wl_output* AOutput) { OutputRemoved(AOutput); });
    if (!FConnection.Open(AError))
        return false;
    FInput.Start();
    return true;
}

TWindowHandle TWaylandWindows::WindowOfSurface(wl_surface* ASurface) {
    for (auto& entry : FWindows)
        if (entry.second->Surface == ASurface)
            return entry.first;
    return 0;
}

TWindowHandle TWaylandWindows::TopLevelOf(TWindowHandle AWindow) {
    TWlWindow* window = Find(AWindow);
    while (window && window->Parent && Find(window->Parent))
        window = Find(window->Parent);
    return window ? window->Id : 0;
}

bool TWaylandWindows::HidesCursor(TWindowHandle AWindow, double AX, double AY) {
    TWlWindow* window = Find(AWindow);
    if (!window)
        return false;
    const int scale = ScaleOf(*window);
    int x = static_cast<int>(AX * scale), y = static_cast<int>(AY * scale);
    // Down the tree to the deepest window there, as X picks the window under the pointer.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto& entry : FWindows) {
            const TWlWindow& child = *entry.second;
            if (child.Parent == window->Id && child.Subsurface && x >= child.X && y >= child.Y &&
                x < child.X + child.Width && y < child.Y + child.Height) {
                x -= child.X;
                y -= child.Y;
                window = entry.second.get();
                deeper = true;
                break;
            }
        }
    }
    return window->CursorHidden;
}

void TWaylandWindows::Clicked(TWindowHandle AWindow, int AX, int AY) {
    // The pointer is placed in surface units, the controls in pixels.
    const TWlWindow* window = Find(AWindow);
    const int scale = window ? ScaleOf(*window) : 1;
    Post([AWindow, x = AX * scale, y = AY * scale] { TWindowEvents::Clicked(AWindow, x, y); });
}

void TWaylandWindows::KeyboardFocus(TWindowHandle ATopLevel, bool AIn) {
    Post([ATopLevel, AIn] { TWindowEvents::FocusChanged(ATopLevel, AIn); });
}

void TWaylandWindows::Typed(TWindowHandle ATopLevel, const std::string& AText) {
    Post([ATopLevel, AText] { TWindowEvents::Typed(ATopLevel, AText); });
}

TWindowHandle TWaylandWindows::CreateWindow(const TCreateParams& AParams, TWindowHandle AParent, int AX,
                                            int AY, int AWidth, int AHeight, std::string& AError) {
    TWlWindow* parent = AParent ? Find(AParent) : nullptr;
    if (AParent && !parent) {
        AError = "its parent has no Wayland surface";
        return 0;
    }
    auto window = std::make_unique<TWlWindow>();
    window->Id = FNextId++;
    window->Parent = AParent;
    window->Opaque = AParams.Opaque;
    window->X = AX;
    window->Y = AY;
    window->Width = std::max(AWidth, 1);
    window->Height = std::max(AHeight, 1);
    window->Surface = wl_compositor_create_surface(FConnection.Compositor());
    wl_surface_add_listener(window->Surface, &cSurfaceListener, nullptr);
    if (!parent) {
        const TWaylandOutput* output = SaverOutput();
        window->Scale = output ? output->Scale : 1;
    }
    const int scale = ScaleOf(*window);
    if (scale != 1)
        wl_surface_set_buffer_scale(window->Surface, scale);
    if (parent) {
        window->Subsurface =
            wl_subcompositor_get_subsurface(FConnection.Subcompositor(), window->Surface, parent->Surface);
        // Its frames show as they are drawn, not only when the parent commits.
        wl_subsurface_set_desync(window->Subsurface);
        wl_subsurface_set_position(window->Subsurface, AX / scale, AY / scale);
        if (!window->Opaque)
            AttachBackground(*window);
        if (parent->Configured)
            wl_surface_commit(parent->Surface);
    }
    const TWindowHandle id = window->Id;
    FWindows.emplace(id, std::move(window));
    return id;
}

void TWaylandWindows::AttachBackground(TWlWindow& AWindow) {
    // Black, as an X server erases a window without a background picture of its own. A scaled
    // surface takes whole surface units only.
    const int scale = ScaleOf(AWindow);
    const int width = (AWindow.Width + scale - 1) / scale * scale;
    const int height = (AWindow.Height + scale - 1) / scale * scale;
    if (AWindow.Background.Width != width || AWindow.Background.Height != height) {
        if (!AWindow.Background.Make(FConnection.Shm(), width, height, width * 4, WL_SHM_FORMAT_XRGB8888))
            return;
        std::memset(AWindow.Background.Data, 0, AWindow.Background.Size);
    }
    wl_surface_attach(AWindow.Surface, AWindow.Background.Buffer, 0, 0);
    wl_surface_damage(AWindow.Surface, 0, 0, width, height);
    wl_surface_commit(AWindow.Surface);
}

void TWaylandWindows::DestroyObjects(TWlWindow& AWindow) {
    WaylandForgetFrames(AWindow.Id);
    if (AWindow.EglWindow)
        wl_egl_window_destroy(AWindow.EglWindow);
    if (AWindow.Layer)
        zwlr_layer_surface_v1_destroy(AWindow.Layer);
    if (AWindow.Toplevel)
        xdg_toplevel_destroy(AWindow.Toplevel);
    if (AWindow.XdgSurface)
        xdg_surface_destroy(AWindow.XdgSurface);
    if (AWindow.Subsurface)
        wl_subsurface_destroy(AWindow.Subsurface);
    if (AWindow.Surface)
        wl_surface_destroy(AWindow.Surface);
    AWindow.Background.Release();
}

void TWaylandWindows::DestroyWindow(TWindowHandle AWindow) {
    if (!Find(AWindow))
        return;
    // As an X window takes its subwindows along.
    std::vector<TWindowHandle> children;
    for (auto& entry : FWindows)
        if (entry.second->Parent == AWindow)
            children.push_back(entry.first);
    for (TWindowHandle child : children)
        DestroyWindow(child);
    auto it = FWindows.find(AWindow);
    DestroyObjects(*it->second);
    FWindows.erase(it);
    FInput.ForgetWindow(AWindow);
    if (Display())
        wl_display_flush(Display());
}

void TWaylandWindows::MoveResizeWindow(TWindowHandle AWindow, int AX, int AY, int AWidth, int AHeight) {
    TWlWindow* window = Find(AWindow);
    if (!window)
        return;
    window->X = AX;
    window->Y = AY;
    window->Width = std::max(AWidth, 1);
    window->Height = std::max(AHeight, 1);
    if (window->EglWindow)
        wl_egl_window_resize(window->EglWindow, window->Width, window->Height, 0, 0);
    if (window->Subsurface) {
        const int scale = ScaleOf(*window);
        wl_subsurface_set_position(window->Subsurface, AX / scale, AY / scale);
        if (!window->Opaque)
            AttachBackground(*window);
        TWlWindow* parent = Find(window->Parent);
        if (parent && parent->Configured)
            wl_surface_commit(parent->Surface);
    }
    // A top-level window's size is the shell's to give (the whole output).
}

void TWaylandWindows::MapWindow(TWindowHandle AWindow, bool ATopLevel) {
    TWlWindow* window = Find(AWindow);
    if (!window || !ATopLevel || window->Layer || window->Toplevel)
        return; // a subsurface shows with its parent
    if (FConnection.LayerShell()) {
        // The overlay layer covers panels too, and exclusive keyboard focus keeps the keys ours. No
        // output named: the compositor's choice, the one the user is at.
        window->Layer =
            zwlr_layer_shell_v1_get_layer_surface(FConnection.LayerShell(), window->Surface, ChosenOutput(),
                                                  ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vorlgl");
        zwlr_layer_surface_v1_add_listener(window->Layer, &cLayerListener, window);
        zwlr_layer_surface_v1_set_anchor(
            window->Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                               ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(window->Layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(window->Layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(window->Layer, 1);
    } else {
        window->XdgSurface = xdg_wm_base_get_xdg_surface(FConnection.WmBase(), window->Surface);
        xdg_surface_add_listener(window->XdgSurface, &cXdgSurfaceListener, window);
        window->Toplevel = xdg_surface_get_toplevel(window->XdgSurface);
        xdg_toplevel_add_listener(window->Toplevel, &cToplevelListener, window);
        xdg_toplevel_set_title(window->Toplevel, window->Title.c_str());
        xdg_toplevel_set_app_id(window->Toplevel, "vorlgl");
        xdg_toplevel_set_fullscreen(window->Toplevel, ChosenOutput());
    }
    wl_surface_commit(window->Surface);
    wl_display_flush(Display());
}

void TWaylandWindows::RenewSubsurfaces(TWlWindow& AParent) {
    // sway repaints a layer surface's subsurface on the subsurface's own commits only when it was
    // made while the layer surface was shown; for one made earlier (the viewer, made with its form
    // before the form is shown) it repaints only what a commit of the parent uncovers, so the
    // viewer's frames would stay unseen. Each child gets its subsurface anew once the parent shows,
    // in the same order; the parent's next commit puts them in place.
    for (auto& entry : FWindows) {
        TWlWindow& child = *entry.second;
        if (child.Parent != AParent.Id || !child.Subsurface)
            continue;
        wl_subsurface_destroy(child.Subsurface);
        child.Subsurface =
            wl_subcompositor_get_subsurface(FConnection.Subcompositor(), child.Surface, AParent.Surface);
        wl_subsurface_set_desync(child.Subsurface);
        const int scale = ScaleOf(child);
        wl_subsurface_set_position(child.Subsurface, child.X / scale, child.Y / scale);
    }
}

void TWaylandWindows::UnmapWindow(TWindowHandle AWindow) {
    TWlWindow* window = Find(AWindow);
    if (!window || window->Subsurface)
        return;
    if (window->Layer)
        zwlr_layer_surface_v1_destroy(window->Layer);
    if (window->Toplevel)
        xdg_toplevel_destroy(window->Toplevel);
    if (window->XdgSurface)
        xdg_surface_destroy(window->XdgSurface);
    window->Layer = nullptr;
    window->Toplevel = nullptr;
    window->XdgSurface = nullptr;
    window->Configured = false;
    wl_surface_attach(window->Surface, nullptr, 0, 0);
    wl_surface_commit(window->Surface);
    wl_display_flush(Display());
}

void TWaylandWindows::ConfigureTopLevel(TWlWindow& AWindow, uint32_t ASerial, int64_t AWidth,
                                        int64_t AHeight) {
    zwlr_layer_surface_v1_ack_configure(AWindow.Layer, ASerial);
    AWindow.PendingWidth = AWidth;
    AWindow.PendingHeight = AHeight;
    ApplyConfigure(AWindow);
}

void TWaylandWindows::ApplyConfigure(TWlWindow& AWindow) {
    // No size, or one no screen has: the output's, as the shell leaves it to us.
    const TScreenArea screen = PrimaryScreen();
    AWindow.Width = std::max(ConfiguredSide(AWindow.PendingWidth, AWindow.Scale, screen.Width), 1);
    AWindow.Height = std::max(ConfiguredSide(AWindow.PendingHeight, AWindow.Scale, screen.Height), 1);
    // The first configuration since the shell role was given: the buffer attached below shows it.
    const bool shown = !AWindow.Configured;
    AWindow.Configured = true;
    AttachBackground(AWindow);
    if (shown) {
        RenewSubsurfaces(AWindow);
        wl_surface_commit(AWindow.Surface);
    }
    const TWindowHandle id = AWindow.Id;
    const bool first = !AWindow.MappedReported;
    AWindow.MappedReported = true;
    Post([id, width = AWindow.Width, height = AWindow.Height] {
        TWindowEvents::Configured(id, width, height);
    });
    if (first) {
        // Shown for the first time: every window of the tree paints, as X exposes each of them.
        std::vector<TWindowHandle> tree;
        for (auto& entry : FWindows)
            if (TopLevelOf(entry.first) == id)
                tree.push_back(entry.first);
        Post([id, tree] {
            TWindowEvents::Mapped(id);
            for (TWindowHandle window : tree)
                TWindowEvents::Exposed(window);
        });
    }
}

void TWaylandWindows::CloseRequested(TWindowHandle AWindow) {
    // The shell closes the window also when its output goes, and says so before the registry does:
    // a round trip tells the two apart, from the loop, not inside a dispatch.
    Post([this, AWindow] {
        CompositorRoundTrip(Display(), OutputProbeTimeoutMs);
        if (!FOutputGone)
            TWindowEvents::CloseRequested(AWindow);
    });
}

void TWaylandWindows::OutputRemoved(wl_output* AOutput) {
    if (AOutput == FProbedOutput)
        FProbedOutput = nullptr;
    if (AOutput != FSaverOutput || (!FEntered && !FMonitorSelected))
        return;
    // The saver's output went, and other outputs stay, each covered by a saver of its own: this
    // one shows nowhere else and goes on unseen, so that nothing it does ends the others. With no
    // output left it ends as its window's close says.
    if (!FMonitorSelected && FConnection.Outputs().size() <= 1)
        return;
    FSaverOutput = nullptr;
    FEntered = false;
    FOutputGone = true;
    for (auto& entry : FWindows)
        if (!entry.second->Parent)
            UnmapWindow(entry.first);
    if (!FMonitorSelected)
        return; // the first saver watches over the others still
    // One that covered that output alone waits to be ended (whoever started it ends it when the
    // output leaves the list) and, should nobody do so, ends itself a little later as that would.
    FGoneTimer = std::make_unique<TUtilityWindow>([](TMessage& AMessage) {
        if (AMessage.Msg == WM_TIMER)
            std::raise(SIGTERM);
    });
    Application->SetTimer(FGoneTimer.get(), 1, OutputGoneGraceMs);
}

void TWaylandWindows::SetCursorHidden(TWindowHandle AWindow, bool AHidden) {
    TWlWindow* window = Find(AWindow);
    if (!window)
        return;
    window->CursorHidden = AHidden;
    FInput.CursorChanged();
}

std::vector<TMonitor> TWaylandWindows::Monitors() {
    // What has come in already: the application loop reads the connection.
    if (Display())
        wl_display_dispatch_pending(Display());
    // Where the saver goes is known before its window is, from the probe (asked once), so that the
    // other outputs' savers start side by side with this one.
    SaverOutput();
    std::vector<TMonitor> monitors;
    for (const TWaylandOutput& output : FConnection.Outputs()) {
        // Listed once it has a name and a mode: a new output tells them with its first events.
        TMonitor monitor;
        monitor.Name = FConnection.NameOf(output);
        if (monitor.Name.empty() || output.Width <= 0 || output.Height <= 0)
            continue;
        output.LogicalArea(monitor.Area.Left, monitor.Area.Top, monitor.Area.Width, monitor.Area.Height);
        monitor.Scale = output.Scale;
        monitor.Primary = (FEntered || FSaverOutput == FProbedOutput) && output.Output == FSaverOutput;
        if (monitor.Primary)
            monitors.insert(monitors.begin(), std::move(monitor));
        else
            monitors.push_back(std::move(monitor));
    }
    return monitors;
}

bool TWaylandWindows::SelectMonitor(const std::string& AName) {
    for (const TWaylandOutput& output : FConnection.Outputs()) {
        if (FConnection.NameOf(output) != AName || output.Width <= 0 || output.Height <= 0)
            continue;
        FSaverOutput = output.Output;
        FProbed = true; // no need to ask where the compositor would put it
        FMonitorSelected = true;
        return true;
    }
    return false;
}

TScreenArea TWaylandWindows::PrimaryScreen() {
    // In the output's own pixels, for a full-resolution picture; the camera is told the scale
    // through ScreenDpi.
    if (const TWaylandOutput* output = SaverOutput())
        return {0, 0, output->PixelWidth(), output->PixelHeight()};
    return {0, 0, 1, 1};
}

int32_t TWaylandWindows::ScreenDpi() {
    // A scaled output: the same as a desktop declaring 96 times its scale on X11.
    const TWaylandOutput* output = SaverOutput();
    if (output && output->Scale > 1)
        return DefaultDesktopDpi * output->Scale;
    return DeclaredDpi(nullptr, std::getenv("GDK_SCALE"));
}

const TWaylandOutput* TWaylandWindows::SaverOutput() {
    if (FOutputGone)
        return nullptr;
    if (!FSaverOutput && !FProbed) {
        FProbed = true;
        FSaverOutput = FProbedOutput = ProbeSaverOutput(FConnection);
    }
    if (const TWaylandOutput* output = FConnection.FindOutput(FSaverOutput); output && output->Width > 0)
        return output;
    for (const TWaylandOutput& output : FConnection.Outputs())
        if (output.Width > 0 && output.Height > 0)
            return &output;
    return nullptr;
}

int TWaylandWindows::ScaleOf(const TWlWindow& AWindow) {
    const TWlWindow* top = &AWindow;
    while (top->Parent)
        if (const TWlWindow* parent = Find(top->Parent))
            top = parent;
        else
            break;
    return std::max(top->Scale, 1);
}

void TWaylandWindows::SurfaceEntered(wl_surface* ASurface, wl_output* AOutput) {
    TWlWindow* window = Find(WindowOfSurface(ASurface));
    const TWaylandOutput* output = FConnection.FindOutput(AOutput);
    if (!window || window->Parent || !output || (FMonitorSelected && AOutput != FSaverOutput))
        return;
    // The user sees the saver there: it is the screen from now on.
    FSaverOutput = AOutput;
    FEntered = true;
    if (output->Scale == window->Scale)
        return;
    window->Scale = output->Scale;
    ApplyScale(*window);
    if (window->Configured)
        ApplyConfigure(*window);
}

void TWaylandWindows::ApplyScale(TWlWindow& ATopLevel) {
    for (auto& entry : FWindows) {
        TWlWindow& window = *entry.second;
        if (TopLevelOf(window.Id) != ATopLevel.Id)
            continue;
        wl_surface_set_buffer_scale(window.Surface, ATopLevel.Scale);
        if (window.Subsurface) {
            wl_subsurface_set_position(window.Subsurface, window.X / ATopLevel.Scale,
                                       window.Y / ATopLevel.Scale);
            if (!window.Opaque)
                AttachBackground(window);
        }
    }
}

void TWaylandWindows::DescribeTopLevel(TWindowHandle AWindow, const std::string& ACaption,
                                       const std::string& AClass, bool AFullScreen,
                                       const TScreenArea& APlacement) {
    (void)AClass;
    (void)AFullScreen;
    (void)APlacement;
    TWlWindow* window = Find(AWindow);
    if (!window)
        return;
    window->Title = ACaption;
    if (window->Toplevel)
        xdg_toplevel_set_title(window->Toplevel, ACaption.c_str());
}

wl_egl_window* TWaylandWindows::EglWindow(TWindowHandle AWindow) {
    TWlWindow* window = Find(AWindow);
    if (!window)
        return nullptr;
    if (!window->EglWindow)
        window->EglWindow = wl_egl_window_create(window->Surface, window->Width, window->Height);
    return window->EglWindow;
}

std::unique_ptr<TGLDevice> TWaylandWindows::NewRenderDevice(TWindowHandle AWindow,
                                                            TRenderWindowMaker AMakeWindow) {
    // A Wayland surface takes any configuration: the window comes first, the context onto it.
    if (!AWindow)
        AWindow = AMakeWindow(TCreateParams());
    return NewEGLWindowDevice(AWindow);
}

void TWaylandWindows::CaptureScreen(TBitmap& ABitmap, const std::function<bool()>& AStopRequested) {
    const TWaylandOutput* output = SaverOutput();
    if (!output && FConnection.Outputs().empty())
        return; // no output left to photograph: an empty picture, as when none can be taken
    CaptureWaylandDesktop(FConnection, output ? output->Output : FConnection.Outputs().front().Output,
                          ABitmap, AStopRequested, std::move(FStartedCapture));
}

void TWaylandWindows::PrepareCapture(const std::function<bool()>& AStopRequested) {
    FStartedCapture = StartWaylandDesktopCapture(FConnection, AStopRequested);
}

bool TWaylandWindows::AllowDesktopCapture(const std::function<bool()>& AStopRequested, std::string& AReport) {
    return AllowWaylandDesktopCapture(FConnection, AStopRequested, AReport);
}

bool OpenWaylandDisplay(std::string& AError) {
    static std::string error;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Kept for the whole process: the connection outlives every window.
        auto* backend = new TWaylandWindows;
        if (backend->Open(error)) {
            GWayland = backend;
        } else {
            delete backend;
        }
    }
    if (!GWayland) {
        AError = error;
        return false;
    }
    Application->SetEventSource(&GWayland->Events());
    return true;
}

TNativeWindows* OpenWaylandWindowSystem(std::string& AError) {
    if (!OpenWaylandDisplay(AError))
        return nullptr;
    RegisterEGLContextClass();
    return GWayland;
}

wl_display* WaylandDisplay() {
    return GWayland ? GWayland->Display() : nullptr;
}

wl_surface* WaylandSurface(TWindowHandle AWindow) {
    TWlWindow* window = GWayland ? GWayland->Find(AWindow) : nullptr;
    return window ? window->Surface : nullptr;
}

wl_egl_window* WaylandEglWindow(TWindowHandle AWindow) {
    return GWayland ? GWayland->EglWindow(AWindow) : nullptr;
}

bool WaylandWindowSize(TWindowHandle AWindow, int& AWidth, int& AHeight) {
    TWlWindow* window = GWayland ? GWayland->Find(AWindow) : nullptr;
    if (!window)
        return false;
    AWidth = window->Width;
    AHeight = window->Height;
    return true;
}

bool IsWaylandWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow) {
    if (!GWayland)
        return false;
    for (TWlWindow* window = GWayland->Find(AWindow); window; window = GWayland->Find(window->Parent))
        if (window->Id == AAncestor)
            return true;
    return false;
}

TEglDisplayState* WaylandEglState() {
    return GWayland ? &GWayland->EglState() : nullptr;
}

bool WaylandScreencopyOffered() {
    return GWayland && GWayland->ScreencopyOffered();
}

} // namespace vorlgl
