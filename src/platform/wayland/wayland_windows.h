#pragma once
// The Wayland side of the window-system interface: one connection to the compositor, top-level
// windows as full-screen layer-shell surfaces (xdg-shell toplevels where the compositor has no layer
// shell), child windows as subsurfaces, the seat's keys and buttons translated into the controls'
// handlers, and the output's picture through the wlroots screencopy protocol. Platform-internal;
// includes no Wayland header.

#include "platform/controls.h"

#include <string>

struct wl_display;
struct wl_surface;
struct wl_egl_window;

namespace vorlgl {

/// Connects to the compositor named by WAYLAND_DISPLAY once, reads what it offers and plugs it into
/// the application loop as the window system; false with one line of explanation when no compositor
/// answers or it lacks what a window needs (compositor, shared memory, a shell).
bool OpenWaylandDisplay(std::string& AError);
/// The open connection, null before OpenWaylandDisplay succeeded.
wl_display* WaylandDisplay();
/// The surface of a window the Wayland backend made, null for any other handle.
wl_surface* WaylandSurface(TWindowHandle AWindow);
/// The EGL window of AWindow's surface, made on first use and resized with the window.
wl_egl_window* WaylandEglWindow(TWindowHandle AWindow);
/// True when AWindow is AAncestor itself or lies below it.
bool IsWaylandWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow);
/// Whether the compositor offers screencopy (false before the connection is open).
bool WaylandScreencopyOffered();

} // namespace vorlgl
