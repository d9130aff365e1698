/*
 * Takes events off the shared X connection one at a time and turns them into TWindowEvents reports
 * for the window they arrived at. WaitForEvents sleeps until the connection has something to read,
 * EventsPending tells whether an event is queued, and DispatchEvent removes one and passes it to
 * Translate. The state kept between events is the window that button 1 went down in, which pairs a
 * press with its release.
 */
#include "platform/x11/event_source.h"

#include "platform/window_events.h"
#include "platform/x11/connection.h"

#include <X11/Xutil.h>

#include <poll.h>

namespace vorlgl {

bool TX11EventSource::EventsPending() {
    return XPending(XDisplay()) > 0;
}

void TX11EventSource::DispatchEvent() {
    XEvent event;
    // Blocks while the queue is empty, so call this once EventsPending has answered true.
    XNextEvent(XDisplay(), &event);
    Translate(event);
}

void TX11EventSource::WaitForEvents(int ATimeoutMs) {
    Display* display = XDisplay();
    XFlush(display);
    // Events that Xlib has already read into its queue leave nothing on the socket, and poll would
    // sleep over them.
    if (XPending(display) > 0)
        return;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // A negative timeout waits without limit. Input, timeout and signal all end the wait alike;
    // the caller learns which by asking EventsPending.
    poll(&fd, 1, ATimeoutMs);
}

void TX11EventSource::ForgetWindow(TWindowHandle AWindow) {
    if (FPressedWindow == AWindow)
        FPressedWindow = 0;
}

void TX11EventSource::Translate(XEvent& AEvent) {
    const TWindowHandle window = AEvent.xany.window;
    // Events can still be queued for a window whose control is gone; they are dropped here.
    if (!TWinControl::FindControl(window))
        return;
    switch (AEvent.type) {
    case Expose:
        TWindowEvents::Exposed(window);
        break;
    case ConfigureNotify:
        // An event selected through the parent carries the parent in xany.window and the child
        // here, so a child's change is not taken for the window's own.
        if (AEvent.xconfigure.window == window)
            TWindowEvents::Configured(window, AEvent.xconfigure.width, AEvent.xconfigure.height);
        break;
    case DestroyNotify:
        if (AEvent.xdestroywindow.window == window)
            TWindowEvents::Destroyed(window);
        break;
    case MapNotify:
        if (AEvent.xmap.window == window) {
            // Cleared first, so the window no longer counts as unmapped when Mapped is reported.
            TWindowEvents::Unseen(window, TUnseenReason::urUnmapped, false);
            TWindowEvents::Mapped(window);
        }
        break;
    case UnmapNotify:
        if (AEvent.xunmap.window == window)
            TWindowEvents::Unseen(window, TUnseenReason::urUnmapped, true);
        break;
    case VisibilityNotify:
        // Only where no compositing manager redirects the windows: it reports them unobscured.
        if (AEvent.xvisibility.window == window)
            TWindowEvents::Unseen(window, TUnseenReason::urObscured,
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
        TWindowEvents::FocusChanged(window, AEvent.type == FocusIn);
        break;
    }
    case KeyPress: {
        char text[32];
        KeySym keysym = 0;
        const int count = XLookupString(&AEvent.xkey, text, sizeof text, &keysym, nullptr);
        // The text is not null-terminated, hence the explicit length; keys such as Shift yield no
        // bytes and report nothing.
        if (count > 0)
            TWindowEvents::Typed(window, std::string(text, static_cast<size_t>(count)));
        break;
    }
    case ButtonPress:
        if (AEvent.xbutton.button == Button1)
            FPressedWindow = window;
        break;
    case ButtonRelease:
        if (AEvent.xbutton.button == Button1) {
            const bool pressedHere = FPressedWindow == window;
            // Cleared before the report, so the press is already over whatever the click's handler
            // does.
            FPressedWindow = 0;
            if (pressedHere)
                TWindowEvents::Clicked(window, AEvent.xbutton.x, AEvent.xbutton.y);
        }
        break;
    case ClientMessage:
        if (static_cast<Atom>(AEvent.xclient.message_type) == XAtom("WM_PROTOCOLS") &&
            static_cast<Atom>(AEvent.xclient.data.l[0]) == XAtom("WM_DELETE_WINDOW"))
            TWindowEvents::CloseRequested(window);
        break;
    default:
        break;
    }
}

} // namespace vorlgl
