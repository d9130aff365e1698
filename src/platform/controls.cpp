/*
 * Keeps a tree of controls in step with the native windows behind it. Handles are made on demand,
 * parent before child, and entered in a registry that leads from a window back to its control.
 * Teardown runs in a fixed order: rendering contexts, destroy hooks, WM_DESTROY down the tree, the
 * native window, and last the stored handles. Size changes travel as WM_SIZE through Perform and
 * WndProc, which realigns the children and may resize them in turn. A control can instead adopt a
 * window made elsewhere; it then draws there but leaves placing, mapping and destroying to the
 * window's maker.
 */
#include "platform/controls.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "gl/context.h"
#include "platform/native_windows.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace vorlgl {

namespace {

// Holds plain pointers without owning them; ForgetHandle erases the entry, so a lookup does not
// return a control whose handle is gone. Being a local static, the map exists from its first use,
// whatever the order of static initialisation.
std::unordered_map<TWindowHandle, TWinControl*>& Registry() {
    static std::unordered_map<TWindowHandle, TWinControl*> registry;
    return registry;
}

// Ordered by id, and ids only grow, so hooks run in the order they were added.
std::map<int, TWindowDestroyHook>& DestroyHooks() {
    static std::map<int, TWindowDestroyHook> hooks;
    return hooks;
}

int GNextHookId = 1;

/// Closes the rendering contexts drawing into AWindow or a window below it: a context must go
/// before its window.
void CloseContextsOn(TWindowHandle AWindow) {
    TGLContext::CloseNativeContextsWhere([AWindow](const TGLContext& AContext) {
        // A context without a native drawable is passed over before the window system is asked.
        const unsigned long drawable = AContext.NativeDrawable();
        return drawable && NativeWindows().IsWindowOrDescendant(AWindow, drawable);
    });
}

} // namespace

int AddWindowDestroyHook(TWindowDestroyHook AHook) {
    const int id = GNextHookId++;
    DestroyHooks().emplace(id, std::move(AHook));
    return id;
}

// An unknown or already removed id does nothing.
void RemoveWindowDestroyHook(int AId) {
    DestroyHooks().erase(AId);
}

TWinControl::TWinControl(TComponent* AOwner) : TComponent(AOwner) {
}

// The derived part is already gone here, so WM_DESTROY reaches only this class's handlers; a
// derived class that needs the message has to call DestroyHandle in its own destructor.
TWinControl::~TWinControl() {
    // An exception leaving a destructor would end the program, so it is reported instead.
    try {
        DestroyHandle();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
    while (!FControls.empty()) {
        // Children are owned and deleted from last to first. Each is unlinked before the delete,
        // so its destructor does not search or change this list.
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

// A window belongs below its parent's window, so the old one is destroyed and a new one made on
// demand. Without a new parent none is created here.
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
        // Aligning comes before the window is created, so the window starts with its final bounds.
        FParent->Realign();
        if (FParent->HandleAllocated() && FVisible)
            HandleNeeded();
    }
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    // A mere move shifts the window but sends no WM_SIZE.
    const bool sized = AWidth != FWidth || AHeight != FHeight;
    if (!sized && ALeft == FLeft && ATop == FTop)
        return;
    if (FAdoptedWindow && FHandle)
        return; // the adopted window's maker places and sizes it
    // Stored before the native call and the message, because WMSize lays out the children from
    // these members.
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) {
        int x = 0, y = 0;
        WindowOrigin(x, y);
        NativeWindows().MoveResizeWindow(FHandle, x, y, FWidth, FHeight);
    }
    // Sent even without a window, so a tree can be laid out before it is shown. Height goes in the
    // upper 16 bits and width in the lower: 640 x 480 gives 480 * 65536 + 640 = 31457920.
    if (sized)
        Perform(WM_SIZE, 0,
                static_cast<intptr_t>((static_cast<uint32_t>(FHeight) << 16) | (FWidth & 0xFFFF)));
}

// Takes over a size the window already has, so no resize request goes back to the window system.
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

// Each pass cuts its children's strips from the rectangle the earlier passes left. In a 300 x 200
// client area, a top child 30 high gets (0, 0, 300, 30), a left child 50 wide then gets (0, 30,
// 50, 170), and a client child the remaining (50, 30, 250, 170). Within a pass the order of
// FControls decides; alNone children stay where they are.
void TWinControl::Realign() {
    int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
    for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient})
        for (TWinControl* child : FControls) {
            if (child->FAlign != pass)
                continue;
            // Strips may use up more than there is, so the remainder is held at 0.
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
                // Reached only for alClient. Nothing is cut off, so several such children share
                // the same rectangle.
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
        // Creating the window also maps it. Below a parent without a window nothing happens yet:
        // the parent creates its visible children along with itself.
        HandleNeeded();
    }
}

void TWinControl::SetCursor(TCursor AValue) {
    if (AValue == FCursor)
        return;
    FCursor = AValue;
    ApplyCursor();
}

// Only crNone makes a difference, hiding the pointer; other values show it. Runs again on
// creation, so a cursor set earlier takes effect then.
void TWinControl::ApplyCursor() {
    if (!FHandle || FAdoptedWindow)
        return; // the pointer over an adopted window belongs to its maker
    NativeWindows().SetCursorHidden(FHandle, FCursor == crNone);
}

TWindowHandle TWinControl::Handle() {
    // Creation can come back here, since making the parent's window also makes those of its
    // visible children. FCreating stops the nested request, which gets 0 instead of a second
    // window.
    if (!FHandle && !FCreating) {
        FCreating = true;
        try {
            CreateWnd();
        } catch (...) {
            // Reset on failure too, otherwise later calls would return 0 without trying again.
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

// Asking the parent for its handle creates the parent's window if it has none.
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

// Needs FHandle to be 0. A failed creation throws before any member changes, so the call can be
// repeated.
void TWinControl::CreateWindowHandle(const TCreateParams& AParams) {
    VORLGL_ASSERT(FHandle == 0);
    const TWindowHandle parent = ParentWindow();
    int x = 0, y = 0;
    WindowOrigin(x, y);
    std::string error;
    const TWindowHandle window = NativeWindows().CreateWindow(AParams, parent, x, y, FWidth, FHeight, error);
    if (!window)
        throw EOSError(Format("Cannot create the window of %s: %s", ClassName().c_str(), error.c_str()));
    // The handle is stored and registered first, because the cursor, InitializeWindow and the
    // children's windows depend on it. Mapping comes last, so the window appears with its children
    // in place.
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
    // Contexts and hooks first, while every window still exists.
    CloseContextsOn(window);
    // Works on a copy, so a hook may add or remove hooks while the loop runs; a hook that throws
    // does not keep the others from being called.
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
    // A WM_DESTROY handler may already have dropped the handle.
    if (!FHandle)
        return;
    // The adopted window itself stays alive; the windows of the direct children are handed over
    // for release.
    if (FAdoptedWindow) {
        std::vector<TWindowHandle> children;
        for (TWinControl* child : FControls)
            if (child->FHandle)
                children.push_back(child->FHandle);
        NativeWindows().ReleaseAdoptedWindow(FHandle, children);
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
    // Set only after DestroyHandle, which looks at the old value to choose between releasing an
    // adopted window and destroying its own. A value of 0 goes back to a window of the control's
    // own.
    FAdoptedWindow = AWindow;
    if (hadHandle)
        HandleNeeded();
}

void TWinControl::AdoptWindowHandle() {
    VORLGL_ASSERT(FHandle == 0);
    const TWindowHandle window = FAdoptedWindow;
    // The registry holds one control per window, so a second adopter would displace the first.
    if (FindControl(window))
        throw EOSError(Format("Cannot draw on the window 0x%lx: another control draws on it", window));
    int width = 0, height = 0;
    bool mapped = true;
    if (!NativeWindows().AdoptWindow(window, width, height, mapped))
        throw EOSError(Format("Cannot draw on the window 0x%lx: there is no such window", window));
    FHandle = window;
    Registry()[FHandle] = this;
    // Here the control takes the window's size rather than the other way round; a difference is
    // announced with WM_SIZE.
    UpdateSize(width, height);
    if (!mapped)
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
    CloseContextsOn(window);
    // The loop walks a copy of the map, so hooks may register or remove others.
    for (auto& entry : std::map<int, TWindowDestroyHook>(DestroyHooks())) {
        try {
            entry.second(window);
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
    SendDestroy();
    ForgetHandle();
    // Called last, with the handle already 0, so nothing of the control is touched after the
    // handler returns.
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

// Clears the stored handles of the whole subtree without destroying a native window, because the
// callers have already dealt with that or the window is gone. Children come before the check, so
// theirs are cleared even if this control has none.
void TWinControl::ForgetHandle() {
    for (TWinControl* child : FControls)
        child->ForgetHandle();
    if (!FHandle)
        return;
    Registry().erase(FHandle);
    NativeWindows().ForgetWindow(FHandle);
    FHandle = 0;
    App()->ValidateTarget(this);
}

// Does nothing without a window. Visible children lose their windows here and get new ones with
// the parent's.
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

// Calls WndProc directly instead of queueing, so the message has been handled by the time this
// returns.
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
    // Other messages pass unhandled and leave Result as it was.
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
    // Children are laid out first, so an OnResize handler finds them at their new bounds.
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

// Values read from a description go through the public setters, so they are clamped, aligned and
// applied just as when set from code.
const TPropertyTable& TWinControl::StaticProperties() {
    static const TPropertyTable table(
        {&TComponent::StaticProperties()},
        {Property("Left", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetLeft(ReadInt32(AReader));
                  }),
         Property("Top", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetTop(ReadInt32(AReader));
                  }),
         Property("Width", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetWidth(ReadInt32(AReader));
                  }),
         Property("Height", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetHeight(ReadInt32(AReader));
                  }),
         Property("ClientWidth", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetClientWidth(ReadInt32(AReader));
                  }),
         Property("ClientHeight", TPropertyKind::Integer, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetClientHeight(ReadInt32(AReader));
                  }),
         Property("Cursor", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetCursor(ReadInt32(AReader));
                  }),
         Property("Visible", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TWinControl>(AObject).SetVisible(AReader.ReadBoolean());
                  }),
         Property("Align", TPropertyKind::Enum, "alNone",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Realigns the parent at once if there is one; otherwise SetParent does so
                      // later.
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
                      // Events are plain members, so they are assigned directly and nothing runs
                      // on the change.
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
