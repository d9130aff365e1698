#include "platform/wayland/wayland_windows.h"

#include "base/exceptions.h"
#include "platform/desktop_dpi.h"
#include "platform/native_windows.h"
#include "texture/bitmap.h"

#include <wayland-client.h>

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
// The layer-shell description names a parameter "namespace", a keyword of C++; everything else it
// includes is in already.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vorlgl {

namespace {

/// A wl_buffer over shared memory of our own.
struct TShmBuffer {
    wl_buffer* Buffer = nullptr;
    void* Data = nullptr;
    size_t Size = 0;
    int Width = 0;
    int Height = 0;

    TShmBuffer() = default;
    TShmBuffer(const TShmBuffer&) = delete;
    TShmBuffer& operator=(const TShmBuffer&) = delete;
    ~TShmBuffer() { Release(); }

    bool Make(wl_shm* AShm, int AWidth, int AHeight, int AStride, uint32_t AFormat) {
        Release();
        const size_t size = size_t(AStride) * size_t(AHeight);
        const int fd = memfd_create("vorlgl", MFD_CLOEXEC);
        if (fd < 0)
            return false;
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
            return false;
        }
        void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return false;
        }
        wl_shm_pool* pool = wl_shm_create_pool(AShm, fd, static_cast<int32_t>(size));
        Buffer = wl_shm_pool_create_buffer(pool, 0, AWidth, AHeight, AStride, AFormat);
        wl_shm_pool_destroy(pool);
        close(fd);
        Data = data;
        Size = size;
        Width = AWidth;
        Height = AHeight;
        return true;
    }

    void Release() {
        if (Buffer)
            wl_buffer_destroy(Buffer);
        if (Data)
            munmap(Data, Size);
        Buffer = nullptr;
        Data = nullptr;
        Size = 0;
        Width = Height = 0;
    }
};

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
    int X = 0, Y = 0, Width = 1, Height = 1;
    /// A size the shell asked for, applied when the configuration is acknowledged.
    int PendingWidth = 0, PendingHeight = 0;
    bool Configured = false;
    bool MappedReported = false;
    bool CursorHidden = false;
    std::string Title;
};

struct TOutput {
    wl_output* Output = nullptr;
    int X = 0, Y = 0, Width = 0, Height = 0, Scale = 1;
};

struct TCaptureFrame {
    uint32_t Format = 0;
    int Width = 0, Height = 0, Stride = 0;
    bool HaveBuffer = false;
    bool YInvert = false;
    bool Ready = false;
    bool Failed = false;
};

} // namespace

/// The connection, the windows and the seat; the native-window interface and the loop's event
/// source in one, because both work on the same objects.
class TWaylandWindows : public TNativeWindows, public TEventSource {
public:
    ~TWaylandWindows() override;

    bool Open(std::string& AError);
    wl_display* Display() const { return FDisplay; }
    bool ScreencopyOffered() const { return FScreencopy != nullptr; }
    TWlWindow* Find(TWindowHandle AWindow) {
        auto it = FWindows.find(AWindow);
        return it == FWindows.end() ? nullptr : it->second.get();
    }
    wl_egl_window* EglWindow(TWindowHandle AWindow);

    // TNativeWindows
    TWindowSystem Kind() const override { return TWindowSystem::wsWayland; }
    TWindowHandle CreateWindow(TWinControl& AControl, const TCreateParams& AParams, TWindowHandle AParent,
                               int AX, int AY, int AWidth, int AHeight, std::string& AError) override;
    void DestroyWindow(TWindowHandle AWindow) override;
    void ForgetWindow(TWindowHandle AWindow) override { DestroyWindow(AWindow); }
    void MoveResizeWindow(TWindowHandle AWindow, int AX, int AY, int AWidth, int AHeight) override;
    void MapWindow(TWindowHandle AWindow, bool ATopLevel) override;
    void UnmapWindow(TWindowHandle AWindow) override;
    void SetCursorHidden(TWindowHandle AWindow, bool AHidden) override;
    TWindowHandle TopLevelParent() override { return 0; }
    TScreenArea PrimaryScreen() override;
    void DescribeTopLevel(TWindowHandle AWindow, const std::string& ACaption, const std::string& AClass,
                          bool AFullScreen, const TScreenArea& APlacement) override;
    void TakeFocus(TWindowHandle) override {} // the compositor gives the keyboard to the overlay
    void CaptureScreen(TBitmap& ABitmap) override;
    int32_t ScreenDpi() override { return DeclaredDpi(nullptr, std::getenv("GDK_SCALE")); }

    // TEventSource
    bool EventsPending() override;
    void DispatchEvent() override;
    void WaitForEvents(int ATimeoutMs) override;

    // Listener entry points.
    void Global(wl_registry* ARegistry, uint32_t AName, const char* AInterface, uint32_t AVersion);
    void SeatCapabilities(uint32_t ACapabilities);
    void ConfigureTopLevel(TWlWindow& AWindow, uint32_t ASerial, int AWidth, int AHeight);
    void ApplyConfigure(TWlWindow& AWindow);
    void CloseRequested(TWindowHandle AWindow);
    void PointerEnter(uint32_t ASerial, wl_surface* ASurface, double AX, double AY);
    void PointerLeave() { FPointerWindow = 0; }
    void PointerMotion(double AX, double AY) {
        FPointerX = AX;
        FPointerY = AY;
    }
    void PointerButton(uint32_t AButton, uint32_t AState);
    void Keymap(uint32_t AFormat, int AFd, uint32_t ASize);
    void KeyboardEnter(wl_surface* ASurface);
    void KeyboardLeave();
    void Key(uint32_t AKey, uint32_t AState);
    void Modifiers(uint32_t ADepressed, uint32_t ALatched, uint32_t ALocked, uint32_t AGroup);

    std::vector<TOutput> Outputs;
    TCaptureFrame Frame;

private:
    void Post(std::function<void()> AEvent) { FQueue.push_back(std::move(AEvent)); }
    /// Reads what the compositor sent, waiting up to ATimeoutMs; the connection's loss ends the loop.
    void ReadEvents(int ATimeoutMs);
    void ConnectionLost();
    TWlWindow* FindSurface(wl_surface* ASurface);
    TWindowHandle TopLevelOf(TWindowHandle AWindow);
    void AttachBackground(TWlWindow& AWindow);
    void DestroyObjects(TWlWindow& AWindow);
    void UpdateCursor();

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_compositor* FCompositor = nullptr;
    wl_subcompositor* FSubcompositor = nullptr;
    wl_shm* FShm = nullptr;
    wl_seat* FSeat = nullptr;
    wl_pointer* FPointer = nullptr;
    wl_keyboard* FKeyboard = nullptr;
    zwlr_layer_shell_v1* FLayerShell = nullptr;
    xdg_wm_base* FWmBase = nullptr;
    zwlr_screencopy_manager_v1* FScreencopy = nullptr;
    xkb_context* FXkbContext = nullptr;
    xkb_keymap* FXkbKeymap = nullptr;
    xkb_state* FXkbState = nullptr;

    std::map<TWindowHandle, std::unique_ptr<TWlWindow>> FWindows;
    TWindowHandle FNextId = 1;
    std::deque<std::function<void()>> FQueue;
    TWindowHandle FPointerWindow = 0;
    uint32_t FPointerSerial = 0;
    double FPointerX = 0, FPointerY = 0;
    TWindowHandle FPressed = 0;
    TWindowHandle FKeyboardWindow = 0;
    bool FLost = false;
};

namespace {

TWaylandWindows* GWayland = nullptr;

// ---- listeners: plain functions that hand over to the backend ----

void RegistryGlobal(void* AData, wl_registry* ARegistry, uint32_t AName, const char* AInterface,
                    uint32_t AVersion) {
    static_cast<TWaylandWindows*>(AData)->Global(ARegistry, AName, AInterface, AVersion);
}
void RegistryGlobalRemove(void*, wl_registry*, uint32_t) {
}
const wl_registry_listener cRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

void OutputGeometry(void* AData, wl_output*, int32_t AX, int32_t AY, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {
    auto* output = static_cast<TOutput*>(AData);
    output->X = AX;
    output->Y = AY;
}
void OutputMode(void* AData, wl_output*, uint32_t AFlags, int32_t AWidth, int32_t AHeight, int32_t) {
    auto* output = static_cast<TOutput*>(AData);
    if (AFlags & WL_OUTPUT_MODE_CURRENT) {
        output->Width = AWidth;
        output->Height = AHeight;
    }
}
void OutputDone(void*, wl_output*) {
}
void OutputScale(void* AData, wl_output*, int32_t AFactor) {
    static_cast<TOutput*>(AData)->Scale = std::max(AFactor, 1);
}
// Listener tables are filled by name: newer protocol versions add events at the end, left null here
// because the versions bound never send them.
const wl_output_listener cOutputListener = [] {
    wl_output_listener listener{};
    listener.geometry = OutputGeometry;
    listener.mode = OutputMode;
    listener.done = OutputDone;
    listener.scale = OutputScale;
    return listener;
}();

void SeatCapabilities(void* AData, wl_seat*, uint32_t ACapabilities) {
    static_cast<TWaylandWindows*>(AData)->SeatCapabilities(ACapabilities);
}
void SeatName(void*, wl_seat*, const char*) {
}
const wl_seat_listener cSeatListener = {SeatCapabilities, SeatName};

void WmBasePing(void*, xdg_wm_base* ABase, uint32_t ASerial) {
    xdg_wm_base_pong(ABase, ASerial);
}
const xdg_wm_base_listener cWmBaseListener = {WmBasePing};

void LayerConfigure(void* AData, zwlr_layer_surface_v1*, uint32_t ASerial, uint32_t AWidth,
                    uint32_t AHeight) {
    auto* window = static_cast<TWlWindow*>(AData);
    GWayland->ConfigureTopLevel(*window, ASerial, static_cast<int>(AWidth), static_cast<int>(AHeight));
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
const xdg_toplevel_listener cToplevelListener = [] {
    xdg_toplevel_listener listener{};
    listener.configure = ToplevelConfigure;
    listener.close = ToplevelClose;
    return listener;
}();

void PointerEnter(void*, wl_pointer*, uint32_t ASerial, wl_surface* ASurface, wl_fixed_t AX, wl_fixed_t AY) {
    GWayland->PointerEnter(ASerial, ASurface, wl_fixed_to_double(AX), wl_fixed_to_double(AY));
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {
    GWayland->PointerLeave();
}
void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t AX, wl_fixed_t AY) {
    GWayland->PointerMotion(wl_fixed_to_double(AX), wl_fixed_to_double(AY));
}
void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t AButton, uint32_t AState) {
    GWayland->PointerButton(AButton, AState);
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
}
void PointerFrame(void*, wl_pointer*) {
}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {
}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {
}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {
}
const wl_pointer_listener cPointerListener = [] {
    wl_pointer_listener listener{};
    listener.enter = PointerEnter;
    listener.leave = PointerLeave;
    listener.motion = PointerMotion;
    listener.button = PointerButton;
    listener.axis = PointerAxis;
    listener.frame = PointerFrame;
    listener.axis_source = PointerAxisSource;
    listener.axis_stop = PointerAxisStop;
    listener.axis_discrete = PointerAxisDiscrete;
    return listener;
}();

void KeyboardKeymap(void*, wl_keyboard*, uint32_t AFormat, int32_t AFd, uint32_t ASize) {
    GWayland->Keymap(AFormat, AFd, ASize);
}
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface* ASurface, wl_array*) {
    GWayland->KeyboardEnter(ASurface);
}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {
    GWayland->KeyboardLeave();
}
void KeyboardKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t AKey, uint32_t AState) {
    GWayland->Key(AKey, AState);
}
void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t ADepressed, uint32_t ALatched,
                       uint32_t ALocked, uint32_t AGroup) {
    GWayland->Modifiers(ADepressed, ALatched, ALocked, AGroup);
}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {
}
const wl_keyboard_listener cKeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                                KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

void FrameBuffer(void*, zwlr_screencopy_frame_v1*, uint32_t AFormat, uint32_t AWidth, uint32_t AHeight,
                 uint32_t AStride) {
    TCaptureFrame& frame = GWayland->Frame;
    frame.Format = AFormat;
    frame.Width = static_cast<int>(AWidth);
    frame.Height = static_cast<int>(AHeight);
    frame.Stride = static_cast<int>(AStride);
    frame.HaveBuffer = true;
}
void FrameFlags(void*, zwlr_screencopy_frame_v1*, uint32_t AFlags) {
    GWayland->Frame.YInvert = (AFlags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void FrameReady(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    GWayland->Frame.Ready = true;
}
void FrameFailed(void*, zwlr_screencopy_frame_v1*) {
    GWayland->Frame.Failed = true;
}
void FrameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {
}
void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
}
void FrameBufferDone(void*, zwlr_screencopy_frame_v1*) {
}
const zwlr_screencopy_frame_v1_listener cFrameListener = {
    FrameBuffer, FrameFlags, FrameReady, FrameFailed, FrameDamage, FrameDmabuf, FrameBufferDone};

template <typename T>
T* Bind(wl_registry* ARegistry, uint32_t AName, const wl_interface& AInterface, uint32_t AOffered,
        uint32_t AWanted) {
    return static_cast<T*>(wl_registry_bind(ARegistry, AName, &AInterface, std::min(AOffered, AWanted)));
}

} // namespace

TWaylandWindows::~TWaylandWindows() {
    // The process ends: the compositor cleans up after a closed connection.
    if (FXkbState)
        xkb_state_unref(FXkbState);
    if (FXkbKeymap)
        xkb_keymap_unref(FXkbKeymap);
    if (FXkbContext)
        xkb_context_unref(FXkbContext);
}

void TWaylandWindows::Global(wl_registry* ARegistry, uint32_t AName, const char* AInterface,
                             uint32_t AVersion) {
    const std::string name = AInterface;
    if (name == wl_compositor_interface.name)
        FCompositor = Bind<wl_compositor>(ARegistry, AName, wl_compositor_interface, AVersion, 4);
    else if (name == wl_subcompositor_interface.name)
        FSubcompositor = Bind<wl_subcompositor>(ARegistry, AName, wl_subcompositor_interface, AVersion, 1);
    else if (name == wl_shm_interface.name)
        FShm = Bind<wl_shm>(ARegistry, AName, wl_shm_interface, AVersion, 1);
    else if (name == wl_seat_interface.name && !FSeat) {
        FSeat = Bind<wl_seat>(ARegistry, AName, wl_seat_interface, AVersion, 5);
        wl_seat_add_listener(FSeat, &cSeatListener, this);
    } else if (name == wl_output_interface.name) {
        Outputs.push_back(TOutput{});
        Outputs.back().Output = Bind<wl_output>(ARegistry, AName, wl_output_interface, AVersion, 2);
    } else if (name == zwlr_layer_shell_v1_interface.name)
        FLayerShell = Bind<zwlr_layer_shell_v1>(ARegistry, AName, zwlr_layer_shell_v1_interface, AVersion, 4);
    else if (name == xdg_wm_base_interface.name) {
        FWmBase = Bind<xdg_wm_base>(ARegistry, AName, xdg_wm_base_interface, AVersion, 1);
        xdg_wm_base_add_listener(FWmBase, &cWmBaseListener, this);
    } else if (name == zwlr_screencopy_manager_v1_interface.name)
        FScreencopy = Bind<zwlr_screencopy_manager_v1>(ARegistry, AName, zwlr_screencopy_manager_v1_interface,
                                                       AVersion, 2);
}

bool TWaylandWindows::Open(std::string& AError) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
        AError = "No Wayland compositor: WAYLAND_DISPLAY is not set";
        return false;
    }
    FDisplay = wl_display_connect(name);
    if (!FDisplay) {
        AError = Format("Cannot connect to the Wayland compositor %s: %s", name, std::strerror(errno));
        return false;
    }
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &cRegistryListener, this);
    wl_display_roundtrip(FDisplay);
    // Outputs now have listeners (the vector no longer moves); a second round trip reads their modes
    // and the seat's capabilities.
    for (TOutput& output : Outputs)
        wl_output_add_listener(output.Output, &cOutputListener, &output);
    wl_display_roundtrip(FDisplay);
    if (!FCompositor || !FSubcompositor || !FShm || (!FLayerShell && !FWmBase) || Outputs.empty()) {
        AError = Format("The Wayland compositor %s lacks what a full-screen window needs "
                        "(wl_compositor, wl_subcompositor, wl_shm, an output, and a layer or xdg shell)",
                        name);
        wl_display_disconnect(FDisplay);
        FDisplay = nullptr;
        return false;
    }
    FXkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    return true;
}

void TWaylandWindows::SeatCapabilities(uint32_t ACapabilities) {
    const bool pointer = ACapabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = ACapabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !FPointer) {
        FPointer = wl_seat_get_pointer(FSeat);
        wl_pointer_add_listener(FPointer, &cPointerListener, this);
    } else if (!pointer && FPointer) {
        wl_pointer_release(FPointer);
        FPointer = nullptr;
        FPointerWindow = 0;
    }
    if (keyboard && !FKeyboard) {
        FKeyboard = wl_seat_get_keyboard(FSeat);
        wl_keyboard_add_listener(FKeyboard, &cKeyboardListener, this);
    } else if (!keyboard && FKeyboard) {
        wl_keyboard_release(FKeyboard);
        FKeyboard = nullptr;
    }
}

TWlWindow* TWaylandWindows::FindSurface(wl_surface* ASurface) {
    for (auto& entry : FWindows)
        if (entry.second->Surface == ASurface)
            return entry.second.get();
    return nullptr;
}

TWindowHandle TWaylandWindows::TopLevelOf(TWindowHandle AWindow) {
    TWlWindow* window = Find(AWindow);
    while (window && window->Parent && Find(window->Parent))
        window = Find(window->Parent);
    return window ? window->Id : 0;
}

TWindowHandle TWaylandWindows::CreateWindow(TWinControl& AControl, const TCreateParams& AParams,
                                            TWindowHandle AParent, int AX, int AY, int AWidth, int AHeight,
                                            std::string& AError) {
    (void)AControl;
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
    window->Surface = wl_compositor_create_surface(FCompositor);
    if (parent) {
        window->Subsurface =
            wl_subcompositor_get_subsurface(FSubcompositor, window->Surface, parent->Surface);
        // Its frames show as they are drawn, not only when the parent commits.
        wl_subsurface_set_desync(window->Subsurface);
        wl_subsurface_set_position(window->Subsurface, AX, AY);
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
    // Black, as an X server erases a window without a background picture of its own.
    if (AWindow.Background.Width != AWindow.Width || AWindow.Background.Height != AWindow.Height) {
        if (!AWindow.Background.Make(FShm, AWindow.Width, AWindow.Height, AWindow.Width * 4,
                                     WL_SHM_FORMAT_XRGB8888))
            return;
        std::memset(AWindow.Background.Data, 0, AWindow.Background.Size);
    }
    wl_surface_attach(AWindow.Surface, AWindow.Background.Buffer, 0, 0);
    wl_surface_damage(AWindow.Surface, 0, 0, AWindow.Width, AWindow.Height);
    wl_surface_commit(AWindow.Surface);
}

void TWaylandWindows::DestroyObjects(TWlWindow& AWindow) {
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
    if (FPointerWindow == AWindow)
        FPointerWindow = 0;
    if (FKeyboardWindow == AWindow)
        FKeyboardWindow = 0;
    if (FPressed == AWindow)
        FPressed = 0;
    if (FDisplay)
        wl_display_flush(FDisplay);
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
        wl_subsurface_set_position(window->Subsurface, AX, AY);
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
    if (FLayerShell) {
        // The overlay layer covers panels too, and exclusive keyboard focus keeps the keys ours.
        window->Layer = zwlr_layer_shell_v1_get_layer_surface(FLayerShell, window->Surface, nullptr,
                                                              ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vorlgl");
        zwlr_layer_surface_v1_add_listener(window->Layer, &cLayerListener, window);
        zwlr_layer_surface_v1_set_anchor(
            window->Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                               ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(window->Layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(window->Layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(window->Layer, 1);
    } else {
        window->XdgSurface = xdg_wm_base_get_xdg_surface(FWmBase, window->Surface);
        xdg_surface_add_listener(window->XdgSurface, &cXdgSurfaceListener, window);
        window->Toplevel = xdg_surface_get_toplevel(window->XdgSurface);
        xdg_toplevel_add_listener(window->Toplevel, &cToplevelListener, window);
        xdg_toplevel_set_title(window->Toplevel, window->Title.c_str());
        xdg_toplevel_set_app_id(window->Toplevel, "vorlgl");
        xdg_toplevel_set_fullscreen(window->Toplevel, nullptr);
    }
    wl_surface_commit(window->Surface);
    wl_display_flush(FDisplay);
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
    wl_display_flush(FDisplay);
}

void TWaylandWindows::ConfigureTopLevel(TWlWindow& AWindow, uint32_t ASerial, int AWidth, int AHeight) {
    zwlr_layer_surface_v1_ack_configure(AWindow.Layer, ASerial);
    AWindow.PendingWidth = AWidth;
    AWindow.PendingHeight = AHeight;
    ApplyConfigure(AWindow);
}

void TWaylandWindows::ApplyConfigure(TWlWindow& AWindow) {
    const TScreenArea screen = PrimaryScreen();
    const int width = AWindow.PendingWidth > 0 ? AWindow.PendingWidth : screen.Width;
    const int height = AWindow.PendingHeight > 0 ? AWindow.PendingHeight : screen.Height;
    AWindow.Width = std::max(width, 1);
    AWindow.Height = std::max(height, 1);
    AWindow.Configured = true;
    AttachBackground(AWindow);
    const TWindowHandle id = AWindow.Id;
    const bool first = !AWindow.MappedReported;
    AWindow.MappedReported = true;
    Post([id, width = AWindow.Width, height = AWindow.Height] {
        if (TWinControl* control = TWinControl::FindControl(id))
            control->HandleConfigure(width, height);
    });
    if (first) {
        // Shown for the first time: every window of the tree paints, as X exposes each of them.
        std::vector<TWindowHandle> tree;
        for (auto& entry : FWindows)
            if (TopLevelOf(entry.first) == id)
                tree.push_back(entry.first);
        Post([id, tree] {
            if (TWinControl* control = TWinControl::FindControl(id))
                control->HandleMapped();
            for (TWindowHandle window : tree)
                if (TWinControl* control = TWinControl::FindControl(window))
                    control->Invalidate();
        });
    }
}

void TWaylandWindows::CloseRequested(TWindowHandle AWindow) {
    Post([AWindow] {
        if (TWinControl* control = TWinControl::FindControl(AWindow))
            control->HandleCloseRequest();
    });
}

void TWaylandWindows::SetCursorHidden(TWindowHandle AWindow, bool AHidden) {
    TWlWindow* window = Find(AWindow);
    if (!window)
        return;
    window->CursorHidden = AHidden;
    if (FPointerWindow == AWindow)
        UpdateCursor();
}

void TWaylandWindows::UpdateCursor() {
    TWlWindow* window = Find(FPointerWindow);
    // Only hiding: a visible pointer keeps the image the compositor shows.
    if (FPointer && window && window->CursorHidden)
        wl_pointer_set_cursor(FPointer, FPointerSerial, nullptr, 0, 0);
}

void TWaylandWindows::PointerEnter(uint32_t ASerial, wl_surface* ASurface, double AX, double AY) {
    TWlWindow* window = FindSurface(ASurface);
    FPointerWindow = window ? window->Id : 0;
    FPointerSerial = ASerial;
    FPointerX = AX;
    FPointerY = AY;
    UpdateCursor();
}

void TWaylandWindows::PointerButton(uint32_t AButton, uint32_t AState) {
    if (AButton != BTN_LEFT)
        return;
    if (AState == WL_POINTER_BUTTON_STATE_PRESSED) {
        FPressed = FPointerWindow;
        return;
    }
    const TWindowHandle pressed = FPressed;
    FPressed = 0;
    if (!pressed || pressed != FPointerWindow)
        return;
    const int x = static_cast<int>(FPointerX), y = static_cast<int>(FPointerY);
    Post([pressed, x, y] {
        TWinControl* control = TWinControl::FindControl(pressed);
        if (control && x >= 0 && y >= 0 && x < control->Width() && y < control->Height())
            control->Click();
    });
}

void TWaylandWindows::Keymap(uint32_t AFormat, int AFd, uint32_t ASize) {
    if (AFormat != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !FXkbContext) {
        close(AFd);
        return;
    }
    void* text = mmap(nullptr, ASize, PROT_READ, MAP_PRIVATE, AFd, 0);
    close(AFd);
    if (text == MAP_FAILED)
        return;
    xkb_keymap* keymap = xkb_keymap_new_from_string(FXkbContext, static_cast<const char*>(text),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, ASize);
    if (!keymap)
        return;
    if (FXkbState)
        xkb_state_unref(FXkbState);
    if (FXkbKeymap)
        xkb_keymap_unref(FXkbKeymap);
    FXkbKeymap = keymap;
    FXkbState = xkb_state_new(keymap);
}

void TWaylandWindows::KeyboardEnter(wl_surface* ASurface) {
    TWlWindow* window = FindSurface(ASurface);
    FKeyboardWindow = window ? TopLevelOf(window->Id) : 0;
    const TWindowHandle top = FKeyboardWindow;
    Post([top] {
        if (TWinControl* control = TWinControl::FindControl(top))
            control->HandleFocus(true);
    });
}

void TWaylandWindows::KeyboardLeave() {
    const TWindowHandle top = FKeyboardWindow;
    FKeyboardWindow = 0;
    Post([top] {
        if (TWinControl* control = TWinControl::FindControl(top))
            control->HandleFocus(false);
    });
}

void TWaylandWindows::Key(uint32_t AKey, uint32_t AState) {
    if (AState != WL_KEYBOARD_KEY_STATE_PRESSED || !FXkbState || !FKeyboardWindow)
        return;
    // Evdev codes are 8 below the keymap's: what the key types now, modifiers applied; empty for
    // Shift, arrows and function keys.
    char text[64] = {};
    const int length = xkb_state_key_get_utf8(FXkbState, AKey + 8, text, sizeof text);
    if (length <= 0)
        return;
    const std::string typed(text, static_cast<size_t>(std::min<int>(length, sizeof text - 1)));
    const TWindowHandle top = FKeyboardWindow;
    Post([top, typed] {
        for (char c : typed) {
            TWinControl* control = TWinControl::FindControl(top);
            if (!control)
                return;
            char key = c;
            control->KeyTarget()->DoKeyPress(key);
        }
    });
}

void TWaylandWindows::Modifiers(uint32_t ADepressed, uint32_t ALatched, uint32_t ALocked, uint32_t AGroup) {
    if (FXkbState)
        xkb_state_update_mask(FXkbState, ADepressed, ALatched, ALocked, 0, 0, AGroup);
}

TScreenArea TWaylandWindows::PrimaryScreen() {
    // The first output, in the compositor's logical pixels.
    for (const TOutput& output : Outputs)
        if (output.Width > 0 && output.Height > 0)
            return {0, 0, output.Width / output.Scale, output.Height / output.Scale};
    return {0, 0, 1, 1};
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

void TWaylandWindows::CaptureScreen(TBitmap& ABitmap) {
    if (!FScreencopy)
        throw EOSError("The Wayland compositor offers no screen capture (zwlr_screencopy_manager_v1): "
                       "the saver shows its own picture instead of the desktop");
    Frame = TCaptureFrame();
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(FScreencopy, 0, Outputs.front().Output);
    zwlr_screencopy_frame_v1_add_listener(frame, &cFrameListener, this);
    while (!Frame.HaveBuffer && !Frame.Failed && wl_display_roundtrip(FDisplay) >= 0) {
    }
    const bool known = Frame.Format == WL_SHM_FORMAT_XRGB8888 || Frame.Format == WL_SHM_FORMAT_ARGB8888 ||
                       Frame.Format == WL_SHM_FORMAT_XBGR8888 || Frame.Format == WL_SHM_FORMAT_ABGR8888;
    TShmBuffer buffer;
    if (Frame.Failed || !Frame.HaveBuffer || !known || Frame.Width <= 0 || Frame.Height <= 0 ||
        !buffer.Make(FShm, Frame.Width, Frame.Height, Frame.Stride, Frame.Format)) {
        zwlr_screencopy_frame_v1_destroy(frame);
        throw EOSError(
            Format("The Wayland compositor refused the screen capture (format 0x%x)", Frame.Format));
    }
    zwlr_screencopy_frame_v1_copy(frame, buffer.Buffer);
    while (!Frame.Ready && !Frame.Failed && wl_display_dispatch(FDisplay) >= 0) {
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    if (!Frame.Ready)
        throw EOSError("The Wayland compositor refused the screen capture");
    // The same layout as an X server's 24-bit pixels: blue, green, red and an unused byte.
    const bool swap = Frame.Format == WL_SHM_FORMAT_XBGR8888 || Frame.Format == WL_SHM_FORMAT_ABGR8888;
    ABitmap.SetPixelFormat(TPixelFormat::pf32bit);
    ABitmap.SetSize(Frame.Width, Frame.Height);
    for (int row = 0; row < Frame.Height; ++row) {
        const int source = Frame.YInvert ? Frame.Height - 1 - row : row;
        const uint8_t* from =
            static_cast<const uint8_t*>(buffer.Data) + size_t(source) * size_t(Frame.Stride);
        uint8_t* to = ABitmap.WritableScanLine(row);
        for (int col = 0; col < Frame.Width; ++col, from += 4, to += 4) {
            to[0] = swap ? from[2] : from[0];
            to[1] = from[1];
            to[2] = swap ? from[0] : from[2];
            to[3] = 0;
        }
    }
    ABitmap.Changed();
}

void TWaylandWindows::ConnectionLost() {
    if (FLost)
        return;
    FLost = true;
    // Nothing can be shown any more: end as a closed window would, after saying why.
    Post([] {
        Application->Terminate();
        throw EOSError("The connection to the Wayland compositor was lost");
    });
}

void TWaylandWindows::ReadEvents(int ATimeoutMs) {
    if (FLost)
        return;
    if (wl_display_dispatch_pending(FDisplay) < 0)
        return ConnectionLost();
    if (!FQueue.empty())
        ATimeoutMs = 0;
    while (wl_display_prepare_read(FDisplay) != 0)
        if (wl_display_dispatch_pending(FDisplay) < 0)
            return ConnectionLost();
    if (wl_display_flush(FDisplay) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(FDisplay);
        return ConnectionLost();
    }
    pollfd fd{wl_display_get_fd(FDisplay), POLLIN, 0};
    if (poll(&fd, 1, ATimeoutMs) > 0) {
        if (wl_display_read_events(FDisplay) < 0)
            return ConnectionLost();
    } else {
        wl_display_cancel_read(FDisplay);
    }
    if (wl_display_dispatch_pending(FDisplay) < 0)
        ConnectionLost();
}

bool TWaylandWindows::EventsPending() {
    if (FQueue.empty())
        ReadEvents(0);
    return !FQueue.empty();
}

void TWaylandWindows::DispatchEvent() {
    if (FQueue.empty())
        return;
    std::function<void()> event = std::move(FQueue.front());
    FQueue.pop_front();
    event();
}

void TWaylandWindows::WaitForEvents(int ATimeoutMs) {
    if (!FQueue.empty())
        return;
    ReadEvents(ATimeoutMs);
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
    SetNativeWindows(GWayland);
    Application->SetEventSource(GWayland);
    return true;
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

bool IsWaylandWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow) {
    if (!GWayland)
        return false;
    for (TWlWindow* window = GWayland->Find(AWindow); window; window = GWayland->Find(window->Parent))
        if (window->Id == AAncestor)
            return true;
    return false;
}

bool WaylandScreencopyOffered() {
    return GWayland && GWayland->ScreencopyOffered();
}

bool WaylandSessionReachable(const char* AWaylandDisplay) {
    if (!AWaylandDisplay || !*AWaylandDisplay)
        return false;
    wl_display* display = wl_display_connect(AWaylandDisplay);
    if (!display)
        return false;
    wl_display_disconnect(display);
    return true;
}

} // namespace vorlgl
