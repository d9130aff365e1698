#pragma once
// The Wayland side of the window-system interface as the rest of the platform sees it: opening the
// backend, and what the EGL context needs of its windows. Platform-internal; includes no Wayland
// header. The backend is made of the files beside this one, each with one job:
//   connection.*       the display, the registry's globals and the outputs (owns them);
//   event_source.*     the loop's queue of posted events, and reading the connection;
//   input.*            the seat's pointer and keyboard, keymaps, hiding the pointer;
//   capture.*          the desktop picture, by the first method the compositor offers
//                      (screencopy.*: the wlroots screencopy protocol);
//   output_probe.*     which output the compositor will put the saver on;
//   frame_callbacks.*  whether the compositor still asks for frames (a sleeping one does not);
//   shm_buffer.*       shared-memory buffers;
//   surface_size.*     the checks on the sizes the compositor announces;
//   compositor_wait.*  waits for the compositor's answers, with deadlines, cut short by a stop;
//   wayland_windows.cpp the windows: surfaces, their shell roles and configures. Its backend object
//                      owns the connection, the event source, the input and every window.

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
/// AWindow's size in pixels (what its EGL window is sized to); false for a handle the backend did
/// not make.
bool WaylandWindowSize(TWindowHandle AWindow, int& AWidth, int& AHeight);
/// True when AWindow is AAncestor itself or lies below it.
bool IsWaylandWindowOrDescendant(TWindowHandle AAncestor, TWindowHandle AWindow);
/// Whether the compositor offers screencopy (false before the connection is open).
bool WaylandScreencopyOffered();

} // namespace vorlgl
