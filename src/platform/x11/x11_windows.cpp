// The X11 side of the window-system interface: Xlib windows with a colormap of their own when made
// with a visual other than the parent's, adopted windows of other clients, the invisible cursor,
// ICCCM/EWMH descriptions of top-level windows, GLX devices, the root window's picture, the declared
// resolution, the monitors and the daemon's image helper. Its backend object owns the connection, the
// event source and the colormaps.
#include "platform/native_windows.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "platform/desktop_dpi.h"
#include "platform/x11/capture.h"
#include "platform/x11/connection.h"
#include "platform/x11/desktop_dpi.h"
#include "platform/x11/event_source.h"
#include "platform/x11/glx_context.h"
#include "platform/x11/image_helper.h"
#include "platform/x11/monitors.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/dpms.h>

#include <algorithm>
#include <unordered_map>

namespace vorlgl {

namespace {

constexpr long ControlEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask |
                                  ButtonReleaseMask | FocusChangeMask | VisibilityChangeMask;

class TX11Windows : public TNativeWindows {
public:
    TWindowSystem Kind() const override { return TWindowSystem::wsX11; }

    TWindowHandle CreateWindow(const TCreateParams& AParams, TWindowHandle AParent, int AX, int AY,
                               int AWidth, int AHeight, std::string& AError) override {
        Display* display = XDisplay();
        XSetWindowAttributes attributes{};
        unsigned long mask = CWEventMask | CWBorderPixel;
        attributes.event_mask = ControlEventMask;
        attributes.border_pixel = 0;
        if (AParams.Opaque) {
            attributes.background_pixmap = None;
            mask |= CWBackPixmap;
        } else {
            attributes.background_pixel = BlackPixel(display, XScreen());
            mask |= CWBackPixel;
        }
        Visual* visual = CopyFromParent;
        int depth = CopyFromParent;
        Colormap colormap = 0;
        if (AParams.Visual) {
            visual = static_cast<Visual*>(AParams.Visual);
            depth = AParams.Depth;
            colormap = XCreateColormap(display, RootWindow(display, XScreen()), visual, AllocNone);
            attributes.colormap = colormap;
            mask |= CWColormap;
        }
        ClearXError();
        const Window window = XCreateWindow(
            display, AParent, AX, AY, static_cast<unsigned>(std::max(AWidth, 1)),
            static_cast<unsigned>(std::max(AHeight, 1)), 0, depth, InputOutput, visual, mask, &attributes);
        if (const unsigned long error = SyncAndGetXError()) {
            if (window)
                XDestroyWindow(display, window);
            if (colormap)
                XFreeColormap(display, colormap);
            AError = Format("X error %lu", error);
            return 0;
        }
        if (colormap)
            FColormaps[window] = colormap;
        return window;
    }

    void DestroyWindow(TWindowHandle AWindow) override { XDestroyWindow(XDisplay(), AWindow); }

    void ForgetWindow(TWindowHandle AWindow) override {
        FEvents.ForgetWindow(AWindow);
        auto it = FColormaps.find(AWindow);
        if (it == FColormaps.end())
            return;
        XFreeColormap(XDisplay(), it->second);
        FColormaps.erase(it);
    }

    void MoveResizeWindow(TWindowHandle AWindow, int AX, int AY, int AWidth, int AHeight) override {
        XMoveResizeWindow(XDisplay(), AWindow, AX, AY, static_cast<unsigned>(std::max(AWidth, 1)),
                          static_cast<unsigned>(std::max(AHeight, 1)));
    }

    bool IsWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow) override {
        return vorlgl::IsWindowOrDescendant(AAncestor, AWindow);
    }

    void MapWindow(TWindowHandle AWindow, bool ATopLevel) override {
        if (ATopLevel)
            XMapRaised(XDisplay(), AWindow);
        else
            XMapWindow(XDisplay(), AWindow);
    }

    void UnmapWindow(TWindowHandle AWindow) override { XUnmapWindow(XDisplay(), AWindow); }

    void SetCursorHidden(TWindowHandle AWindow, bool AHidden) override {
        if (AHidden)
            XDefineCursor(XDisplay(), AWindow, BlankCursor());
        else
            XUndefineCursor(XDisplay(), AWindow);
    }

    TWindowHandle TopLevelParent() override { return RootWindow(XDisplay(), XScreen()); }

    TScreenArea PrimaryScreen() override {
        const TMonitorRect monitor = PrimaryMonitorRect();
        return {monitor.Left, monitor.Top, monitor.Width, monitor.Height};
    }

    std::vector<TMonitor> Monitors() override { return X11Monitors(); }
    bool SelectMonitor(const std::string& AName) override { return SelectX11Monitor(AName); }

    void DescribeTopLevel(TWindowHandle AWindow, const std::string& ACaption, const std::string& AClass,
                          bool AFullScreen, const TScreenArea& APlacement) override {
        Display* display = XDisplay();
        const Window window = AWindow;
        XStoreName(display, window, ACaption.c_str());
        XChangeProperty(display, window, XAtom("_NET_WM_NAME"), XAtom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(ACaption.data()),
                        static_cast<int>(ACaption.size()));
        std::string resName = "vorlgl";
        std::string resClass = AClass;
        XClassHint classHint{resName.data(), resClass.data()};
        XSetClassHint(display, window, &classHint);
        Atom deleteWindow = XAtom("WM_DELETE_WINDOW");
        XSetWMProtocols(display, window, &deleteWindow, 1);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = APlacement.Left;
        hints.y = APlacement.Top;
        hints.width = APlacement.Width;
        hints.height = APlacement.Height;
        XSetWMNormalHints(display, window, &hints);
        if (AFullScreen) {
            // Motif hints: flags = decorations, decorations = none.
            const long motif[5] = {2, 0, 0, 0, 0};
            const Atom motifAtom = XAtom("_MOTIF_WM_HINTS");
            XChangeProperty(display, window, motifAtom, motifAtom, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(motif), 5);
            // On a monitor the window manager does not know, the full-screen state would spread the
            // window over the manager's monitor around it: there it keeps its own place, above the
            // other windows.
            const Atom state =
                XAtom(WindowManagersKnowMonitor(PrimaryMonitorRect()) ? "_NET_WM_STATE_FULLSCREEN"
                                                                      : "_NET_WM_STATE_ABOVE");
            XChangeProperty(display, window, XAtom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&state), 1);
        }
    }

    bool AdoptWindow(TWindowHandle AWindow, int& AWidth, int& AHeight, bool& AMapped) override {
        Display* display = XDisplay();
        // Selecting first means no resize can slip between reading the size and listening for it. Only
        // structure and visibility events: keys, clicks and exposures stay with the window's maker.
        ClearXError();
        XSelectInput(display, AWindow, StructureNotifyMask | VisibilityChangeMask);
        XWindowAttributes attributes{};
        const Status read = XGetWindowAttributes(display, AWindow, &attributes);
        if (!read || SyncAndGetXError())
            return false;
        AWidth = attributes.width;
        AHeight = attributes.height;
        AMapped = attributes.map_state != IsUnmapped;
        return true;
    }

    void ReleaseAdoptedWindow(TWindowHandle AWindow, const std::vector<TWindowHandle>& AChildren) override {
        Display* display = XDisplay();
        // It may be gone already, so errors are only collected.
        ClearXError();
        for (TWindowHandle child : AChildren)
            XDestroyWindow(display, child);
        XSelectInput(display, AWindow, NoEventMask);
        SyncAndGetXError();
        ClearXError();
    }

    std::unique_ptr<TGLDevice> NewRenderDevice(TWindowHandle AWindow,
                                               TRenderWindowMaker AMakeWindow) override {
        auto device = std::make_unique<TGLXDevice>();
        device->XDisplay = XDisplay();
        device->Screen = XScreen();
        XWindowAttributes attributes{};
        if (AWindow && XGetWindowAttributes(XDisplay(), AWindow, &attributes))
            device->Screen =
                XScreenNumberOfScreen(attributes.screen); // a daemon's window may be on any screen
        device->XWindow = AWindow;
        // An X window's visual is fixed at creation: the window waits for the context's choice.
        device->CreateWindow = [make = std::move(AMakeWindow)](XVisualInfo* AVisual) -> Window {
            TCreateParams params;
            params.Visual = AVisual->visual;
            params.Depth = AVisual->depth;
            return make(params);
        };
        return device;
    }

    void TakeFocus(TWindowHandle AWindow) override {
        // A bare X server without a window manager moves no focus by itself.
        XSetInputFocus(XDisplay(), AWindow, RevertToParent, CurrentTime);
    }

    // XGetImage answers at once: nothing to stop.
    void CaptureScreen(TBitmap& ABitmap, const std::function<bool()>&) override { CaptureDesktop(ABitmap); }
    bool CapturesBeforeWindow() const override { return true; }

    int32_t ScreenDpi() override { return DesktopDpi(); }

    TImageHelperResult LoadHelperImage(TWindowHandle AWindow, TBitmap& ABitmap,
                                       const std::function<bool()>& AStopRequested) override {
        return LoadImageThroughHelper(AWindow, ABitmap, AStopRequested);
    }

    bool OutputsOff() override {
        // The server powers all its monitors together; one without DPMS (Xvfb) never powers down.
        Display* display = XDisplay();
        if (FDpms < 0) {
            int event = 0, error = 0;
            FDpms = DPMSQueryExtension(display, &event, &error) && DPMSCapable(display) ? 1 : 0;
        }
        if (FDpms == 0)
            return false;
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        if (!DPMSInfo(display, &level, &enabled))
            return false;
        return enabled && level != DPMSModeOn;
    }

    TX11Connection& Connection() { return FConnection; }
    TX11EventSource& Events() { return FEvents; }

private:
    int FDpms = -1; // whether the server has DPMS: unknown, no, yes
    TX11Connection FConnection;
    TX11EventSource FEvents;
    std::unordered_map<TWindowHandle, Colormap> FColormaps;
};

TX11Windows& Backend() {
    // Never freed: the connection serves until the process ends, static objects' destructors included.
    static auto* backend = new TX11Windows;
    return *backend;
}

} // namespace

TX11Connection& X11Connection() {
    return Backend().Connection();
}

TNativeWindows& X11NativeWindows() {
    return Backend();
}

TNativeWindows* OpenX11WindowSystem(std::string& AError) {
    if (!OpenX11Display(AError))
        return nullptr;
    Application->SetEventSource(&Backend().Events());
    RegisterGLXContextClass();
    return &Backend();
}

} // namespace vorlgl
