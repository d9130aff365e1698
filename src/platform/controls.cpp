#include "platform/controls.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "base/timer.h"
#include "platform/glx_context.h"
#include "platform/native_windows.h"
#include "platform/scene_viewer.h"
#include "platform/wayland/egl_context.h"
#include "platform/wayland/wayland_windows.h"
#include "platform/x11_display.h"
#include "stream/class_registry.h"
#include "timing/cadencer.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <unordered_map>

namespace vorlgl {

namespace {

std::unordered_map<TWindowHandle, TWinControl*>& Registry() {
    static std::unordered_map<TWindowHandle, TWinControl*> registry;
    return registry;
}

std::map<int, TWindowDestroyHook>& DestroyHooks() {
    static std::map<int, TWindowDestroyHook> hooks;
    return hooks;
}

int GNextHookId = 1;

} // namespace

int AddWindowDestroyHook(TWindowDestroyHook AHook) {
    const int id = GNextHookId++;
    DestroyHooks().emplace(id, std::move(AHook));
    return id;
}

void RemoveWindowDestroyHook(int AId) {
    DestroyHooks().erase(AId);
}

/// Reads X events and turns them into the handlers of the controls they concern.
class TX11EventSource : public TEventSource {
public:
    bool EventsPending() override { return XPending(XDisplay()) > 0; }

    void DispatchEvent() override {
        XEvent event;
        XNextEvent(XDisplay(), &event);
        Translate(event);
    }

    void WaitForEvents(int ATimeoutMs) override {
        Display* display = XDisplay();
        XFlush(display);
        if (XPending(display) > 0)
            return;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, ATimeoutMs);
    }

    void Forget(TWinControl* AControl) {
        if (FPressed == AControl)
            FPressed = nullptr;
    }

private:
    void Translate(XEvent& AEvent) {
        TWinControl* control = TWinControl::FindControl(AEvent.xany.window);
        if (!control)
            return;
        switch (AEvent.type) {
        case Expose:
            control->Invalidate();
            break;
        case ConfigureNotify:
            if (AEvent.xconfigure.window != control->FHandle)
                break;
            // An adopted window's maker decides its size; the control only follows.
            if (control->FAdoptedWindow)
                control->UpdateSize(AEvent.xconfigure.width, AEvent.xconfigure.height);
            else
                control->HandleConfigure(AEvent.xconfigure.width, AEvent.xconfigure.height);
            break;
        case DestroyNotify:
            // Our own windows are forgotten before they go; only an adopted one can vanish under us.
            if (AEvent.xdestroywindow.window == control->FHandle && control->FAdoptedWindow)
                control->AdoptedWindowDestroyed();
            break;
        case MapNotify:
            if (AEvent.xmap.window == control->FHandle) {
                control->ReportUnseen(TUnseenReason::urUnmapped, false);
                control->HandleMapped();
            }
            break;
        case UnmapNotify:
            if (AEvent.xunmap.window == control->FHandle)
                control->ReportUnseen(TUnseenReason::urUnmapped, true);
            break;
        case VisibilityNotify:
            // Only where no compositing manager redirects the windows: it reports them unobscured.
            if (AEvent.xvisibility.window == control->FHandle)
                control->ReportUnseen(TUnseenReason::urObscured,
                                      AEvent.xvisibility.state == VisibilityFullyObscured);
            break;
        case FocusIn:
        case FocusOut: {
            const XFocusChangeEvent& focus = AEvent.xfocus;
            // Only real moves of the focus between top-level windows; grabs and the focus moving
            // inside our own window tree are no activation change.
            if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyInferior ||
                focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot ||
                focus.detail == NotifyDetailNone)
                break;
            control->HandleFocus(AEvent.type == FocusIn);
            break;
        }
        case KeyPress: {
            char text[32];
            KeySym keysym = 0;
            const int count = XLookupString(&AEvent.xkey, text, sizeof text, &keysym, nullptr);
            TWinControl* top = control;
            while (top->FParent)
                top = top->FParent;
            for (int i = 0; i < count; ++i) {
                char key = text[i];
                TWinControl* target = top->KeyTarget();
                target->DoKeyPress(key);
            }
            break;
        }
        case ButtonPress:
            if (AEvent.xbutton.button == Button1)
                FPressed = control;
            break;
        case ButtonRelease:
            if (AEvent.xbutton.button == Button1) {
                const bool inside = AEvent.xbutton.x >= 0 && AEvent.xbutton.y >= 0 &&
                                    AEvent.xbutton.x < control->Width() &&
                                    AEvent.xbutton.y < control->Height();
                const bool pressedHere = FPressed == control;
                FPressed = nullptr;
                if (pressedHere && inside)
                    control->Click();
            }
            break;
        case ClientMessage:
            if (static_cast<Atom>(AEvent.xclient.message_type) == XAtom("WM_PROTOCOLS") &&
                static_cast<Atom>(AEvent.xclient.data.l[0]) == XAtom("WM_DELETE_WINDOW"))
                control->HandleCloseRequest();
            break;
        default:
            break;
        }
    }

    TWinControl* FPressed = nullptr;
};

namespace {
TX11EventSource GEventSource;
}

bool TryInitializePlatform(std::string& AError) {
    return TryInitializePlatform(TWindowSystemChoice::wsX11, AError);
}

bool TryInitializePlatform(TWindowSystemChoice AChoice, std::string& AError) {
    if (AChoice == TWindowSystemChoice::wsWayland ||
        (AChoice == TWindowSystemChoice::wsAuto && WaylandSessionReachable(std::getenv("WAYLAND_DISPLAY")))) {
        if (!OpenWaylandDisplay(AError))
            return false;
        RegisterEGLContextClass();
    } else {
        if (!OpenX11Display(AError))
            return false;
        Application->SetEventSource(&GEventSource);
        RegisterGLXContextClass();
    }
    RegisterTimingClasses();
    RegisterPlatformClasses();
    return true;
}

void RegisterPlatformClasses(TClassRegistry& ARegistry) {
    ARegistry.RegisterComponentClass<TTimer>("TTimer");
    ARegistry.RegisterComponentClass<TGLSceneViewer>("TGLSceneViewer");
}

void InitializePlatform(TWindowSystemChoice AChoice) {
    std::string error;
    if (!TryInitializePlatform(AChoice, error)) {
        std::fprintf(stderr, "vorlgl: %s\n", error.c_str());
        std::fflush(stderr);
        std::exit(1);
    }
}

TWinControl::TWinControl(TComponent* AOwner) : TComponent(AOwner) {
}

TWinControl::~TWinControl() {
    try {
        DestroyHandle();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
    while (!FControls.empty()) {
        TWinControl* child = FControls.back();
        FControls.pop_back();
        child->FParent = nullptr;
        delete child;
    }
    if (FParent) {
        auto& siblings = FParent->FControls;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        FParent = nullptr;
    }
}

TWinControl* TWinControl::FindControl(TWindowHandle AWindow) {
    auto it = Registry().find(AWindow);
    return it == Registry().end() ? nullptr : it->second;
}

void TWinControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent)
        return;
    VORLGL_ASSERT_MSG(AParent != this, "A control cannot be its own parent");
    VORLGL_ASSERT_MSG(!AParent || !FAdoptedWindow, "A control that adopts a window cannot have a parent");
    DestroyHandle();
    if (FParent) {
        auto& siblings = FParent->FControls;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    FParent = AParent;
    if (FParent) {
        FParent->FControls.push_back(this);
        FParent->Realign();
        if (FParent->HandleAllocated() && FVisible)
            HandleNeeded();
    }
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    const bool sized = AWidth != FWidth || AHeight != FHeight;
    if (!sized && ALeft == FLeft && ATop == FTop)
        return;
    if (FAdoptedWindow && FHandle)
        return; // the adopted window's maker places and sizes it
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) {
        int x = 0, y = 0;
        WindowOrigin(x, y);
        NativeWindows().MoveResizeWindow(FHandle, x, y, FWidth, FHeight);
    }
    if (sized)
        Perform(WM_SIZE, 0,
                static_cast<intptr_t>((static_cast<uint32_t>(FHeight) << 16) | (FWidth & 0xFFFF)));
}

void TWinControl::UpdateSize(int AWidth, int AHeight) {
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    Perform(WM_SIZE, 0, static_cast<intptr_t>((static_cast<uint32_t>(FHeight) << 16) | (FWidth & 0xFFFF)));
}

void TWinControl::SetAlign(TAlign AValue) {
    if (AValue == FAlign)
        return;
    FAlign = AValue;
    if (FParent)
        FParent->Realign();
}

void TWinControl::Realign() {
    int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
    for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient})
        for (TWinControl* child : FControls) {
            if (child->FAlign != pass)
                continue;
            const int w = std::max(right - left, 0), h = std::max(bottom - top, 0);
            switch (pass) {
            case TAlign::alTop:
                child->SetBounds(left, top, w, child->FHeight);
                top += child->FHeight;
                break;
            case TAlign::alBottom:
                child->SetBounds(left, bottom - child->FHeight, w, child->FHeight);
                bottom -= child->FHeight;
                break;
            case TAlign::alLeft:
                child->SetBounds(left, top, child->FWidth, h);
                left += child->FWidth;
                break;
            case TAlign::alRight:
                child->SetBounds(right - child->FWidth, top, child->FWidth, h);
                right -= child->FWidth;
                break;
            default:
                child->SetBounds(left, top, w, h);
                break;
            }
        }
}

void TWinControl::SetVisible(bool AValue) {
    if (AValue == FVisible)
        return;
    FVisible = AValue;
    if (FHandle && FAdoptedWindow)
        return; // mapping belongs to the adopted window's maker
    if (FHandle) {
        if (FVisible)
            MapIfShowing();
        else
            NativeWindows().UnmapWindow(FHandle);
    } else if (FVisible && (!FParent || FParent->HandleAllocated())) {
        HandleNeeded();
    }
}

void TWinControl::SetCursor(TCursor AValue) {
    if (AValue == FCursor)
        return;
    FCursor = AValue;
    ApplyCursor();
}

void TWinControl::ApplyCursor() {
    if (!FHandle || FAdoptedWindow)
        return; // the pointer over an adopted window belongs to its maker
    NativeWindows().SetCursorHidden(FHandle, FCursor == crNone);
}

TWindowHandle TWinControl::Handle() {
    if (!FHandle && !FCreating) {
        FCreating = true;
        try {
            CreateWnd();
        } catch (...) {
            FCreating = false;
            throw;
        }
        FCreating = false;
    }
    return FHandle;
}

void TWinControl::CreateParams(TCreateParams& AParams) {
    AParams = TCreateParams();
}

TWindowHandle TWinControl::ParentWindow() {
    if (FParent)
        return FParent->Handle();
    return NativeWindows().TopLevelParent();
}

void TWinControl::WindowOrigin(int& AX, int& AY) {
    AX = FLeft;
    AY = FTop;
}

void TWinControl::CreateWnd() {
    if (FAdoptedWindow) {
        AdoptWindowHandle();
        return;
    }
    if (FParent)
        FParent->HandleNeeded();
    if (FHandle)
        return; // the parent made it along with its own
    TCreateParams params;
    CreateParams(params);
    CreateWindowHandle(params);
}

void TWinControl::CreateWindowHandle(const TCreateParams& AParams) {
    VORLGL_ASSERT(FHandle == 0);
    const TWindowHandle parent = ParentWindow();
    int x = 0, y = 0;
    WindowOrigin(x, y);
    std::string error;
    const TWindowHandle window =
        NativeWindows().CreateWindow(*this, AParams, parent, x, y, FWidth, FHeight, error);
    if (!window)
        throw EOSError(Format("Cannot create the window of %s: %s", ClassName().c_str(), error.c_str()));
    FHandle = window;
    Registry()[FHandle] = this;
    ApplyCursor();
    InitializeWindow();
    for (TWinControl* child : FControls)
        if (child->FVisible && !child->FHandle)
            child->HandleNeeded();
    MapIfShowing();
}

void TWinControl::MapIfShowing() {
    if (!FHandle || !FVisible || FAdoptedWindow)
        return;
    NativeWindows().MapWindow(FHandle, FParent == nullptr);
}

void TWinControl::DestroyHandle() {
    if (!FHandle)
        return;
    const TWindowHandle window = FHandle;
    // Hooks first, while every window still exists: a rendering context must go before its window.
    std::vector<TWindowDestroyHook> hooks;
    for (auto& entry : DestroyHooks())
        hooks.push_back(entry.second);
    for (auto& hook : hooks) {
        try {
            hook(window);
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
    SendDestroy();
    if (!FHandle)
        return;
    if (FAdoptedWindow) {
        Display* display = XDisplay();
        // Hand the window back as it was: our children's windows go, and we stop listening. It may
        // be gone already, so errors are only collected.
        ClearXError();
        for (TWinControl* child : FControls)
            if (child->FHandle)
                XDestroyWindow(display, child->FHandle);
        XSelectInput(display, FHandle, NoEventMask);
        SyncAndGetXError();
        ClearXError();
    } else {
        NativeWindows().DestroyWindow(FHandle);
    }
    ForgetHandle();
}

void TWinControl::AdoptWindow(TWindowHandle AWindow) {
    if (AWindow == FAdoptedWindow)
        return;
    VORLGL_ASSERT_MSG(!AWindow || !FParent, "A control that adopts a window cannot have a parent");
    const bool hadHandle = HandleAllocated();
    DestroyHandle();
    FAdoptedWindow = AWindow;
    if (hadHandle)
        HandleNeeded();
}

void TWinControl::AdoptWindowHandle() {
    VORLGL_ASSERT(FHandle == 0);
    const TWindowHandle window = FAdoptedWindow;
    if (FindControl(window))
        throw EOSError(Format("Cannot draw on the window 0x%lx: another control draws on it", window));
    Display* display = XDisplay();
    // Selecting first means no resize can slip between reading the size and listening for it. Only
    // structure and visibility events: keys, clicks and exposures stay with the window's maker.
    ClearXError();
    XSelectInput(display, window, StructureNotifyMask | VisibilityChangeMask);
    XWindowAttributes attributes{};
    const Status read = XGetWindowAttributes(display, window, &attributes);
    if (!read || SyncAndGetXError())
        throw EOSError(Format("Cannot draw on the window 0x%lx: there is no such window", window));
    FHandle = window;
    Registry()[FHandle] = this;
    UpdateSize(attributes.width, attributes.height);
    if (attributes.map_state == IsUnmapped)
        ReportUnseen(TUnseenReason::urUnmapped, true); // until its maker maps it
    for (TWinControl* child : FControls)
        if (child->FVisible && !child->FHandle)
            child->HandleNeeded();
    // The window is on the screen already and sends us no exposure: paint it once as an exposure would.
    Invalidate();
}

void TWinControl::AdoptedWindowDestroyed() {
    if (!FHandle)
        return;
    const TWindowHandle window = FHandle;
    // The window and its subwindows are gone: contexts close and handlers hear of it, but no request
    // may name those windows any more.
    for (auto& entry : std::map<int, TWindowDestroyHook>(DestroyHooks())) {
        try {
            entry.second(window);
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
    SendDestroy();
    ForgetHandle();
    if (OnAdoptedWindowLost)
        OnAdoptedWindowLost(this);
}

void TWinControl::SendDestroy() {
    if (!FHandle)
        return;
    try {
        Perform(WM_DESTROY);
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
    // As Windows does: the parent hears of its destruction before its children.
    for (TWinControl* child : std::vector<TWinControl*>(FControls))
        child->SendDestroy();
}

void TWinControl::ForgetHandle() {
    for (TWinControl* child : FControls)
        child->ForgetHandle();
    if (!FHandle)
        return;
    Registry().erase(FHandle);
    NativeWindows().ForgetWindow(FHandle);
    FHandle = 0;
    App()->ValidateTarget(this);
    GEventSource.Forget(this);
}

void TWinControl::RecreateWnd() {
    if (!FHandle)
        return;
    DestroyHandle();
    HandleNeeded();
}

void TWinControl::Invalidate() {
    if (FHandle)
        App()->InvalidateTarget(this);
}

intptr_t TWinControl::Perform(TMessageId AMsg, uintptr_t AWParam, intptr_t ALParam) {
    TMessage message;
    message.Msg = AMsg;
    message.WParam = AWParam;
    message.LParam = ALParam;
    message.Time = App()->TickCount();
    WndProc(message);
    return message.Result;
}

void TWinControl::WndProc(TMessage& AMessage) {
    switch (AMessage.Msg) {
    case WM_PAINT:
        WMPaint(AMessage);
        break;
    case WM_SIZE:
        WMSize(AMessage);
        break;
    case WM_DESTROY:
        WMDestroy(AMessage);
        break;
    default:
        break;
    }
}

void TWinControl::WMPaint(TMessage& AMessage) {
    (void)AMessage;
    Paint();
}

void TWinControl::WMSize(TMessage& AMessage) {
    (void)AMessage;
    Realign();
    Resize();
}

void TWinControl::WMDestroy(TMessage& AMessage) {
    (void)AMessage;
}

void TWinControl::Click() {
    if (OnClick)
        OnClick(this);
}

void TWinControl::DoKeyPress(char& Key) {
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TWinControl::Resize() {
    if (OnResize)
        OnResize(this);
}

TWinControl* TWinControl::KeyTarget() {
    return this;
}

namespace {

// A window metric: an integer that fits 32 bits.
int ReadInt(TPropertyReader& AReader) {
    const int64_t value = AReader.ReadInteger();
    if (value < INT32_MIN || value > INT32_MAX)
        AReader.Error("value out of range");
    return static_cast<int>(value);
}

} // namespace

const TPropertyTable& TWinControl::StaticProperties() {
    static const TPropertyTable table(
        {&TComponent::StaticProperties()},
        {Property("Left", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetLeft(ReadInt(AReader));
                  }),
         Property("Top", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetTop(ReadInt(AReader));
                  }),
         Property("Width", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetWidth(ReadInt(AReader));
                  }),
         Property("Height", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetHeight(ReadInt(AReader));
                  }),
         Property("ClientWidth", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetClientWidth(ReadInt(AReader));
                  }),
         Property("ClientHeight", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetClientHeight(ReadInt(AReader));
                  }),
         Property("Cursor", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetCursor(ReadInt(AReader));
                  }),
         Property("Visible", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetVisible(AReader.ReadBoolean());
                  }),
         Property("Align", TPropertyKind::Enum, "alNone",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetAlign(
                          ReadEnum<TAlign>(AReader, {{"alNone", TAlign::alNone},
                                                     {"alTop", TAlign::alTop},
                                                     {"alBottom", TAlign::alBottom},
                                                     {"alLeft", TAlign::alLeft},
                                                     {"alRight", TAlign::alRight},
                                                     {"alClient", TAlign::alClient}}));
                  }),
         Property("OnClick", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).OnClick = ReadEvent<TNotifyEvent>(AReader);
                  }),
         Property("OnKeyPress", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).OnKeyPress = ReadEvent<TKeyPressEvent>(AReader);
                  }),
         Property("OnResize", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).OnResize = ReadEvent<TNotifyEvent>(AReader);
                  })});
    return table;
}

} // namespace vorlgl
