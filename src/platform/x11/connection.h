#pragma once
// The process's one connection to the X server: opening it with clear errors, error trapping that
// never ends the process, the primary monitor, and a few shared X resources. Platform-internal.

#include <X11/Xlib.h>

#include <string>

namespace vorlgl {

/// A rectangle of the root window in pixels.
struct TMonitorRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

/// Opens the connection named by DISPLAY once and checks that the server offers GLX. On failure
/// returns false with one line of explanation in AError. Later calls return the first outcome.
bool OpenX11Display(std::string& AError);
/// The open connection; raises EOSError when it cannot be opened.
Display* XDisplay();
/// The default screen of the connection.
int XScreen();
/// The primary monitor's rectangle (RandR primary output; the whole screen 0 when there is none).
TMonitorRect PrimaryMonitorRect();
/// An invisible cursor for the no-cursor value.
Cursor BlankCursor();
/// Interned atom by name.
Atom XAtom(const char* AName);

/// The error code of the last X protocol error seen since ClearXError (0 when none).
unsigned long LastXErrorCode();
void ClearXError();
/// Waits for the server to handle every request sent, then returns LastXErrorCode.
unsigned long SyncAndGetXError();

/// True when AWindow is AAncestor itself or lies below it in the window tree.
bool IsWindowOrDescendant(Window AAncestor, Window AWindow);

} // namespace vorlgl
