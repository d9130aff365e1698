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

/// A round trip to the server through Xlib. A connection that broke (the server died), even one
/// that only the libraries under GLX, which talk through xcb, have seen broken so far, ends the
/// program here through the lost-connection handler: "the connection to the X server was lost",
/// status 1.
void CheckXConnection(Display* ADisplay);

/// While one lives, a crash (SIGSEGV, SIGBUS) on a connection to the server that has broken ends
/// the program as a lost connection does, with the same line and status 1; a crash on a live
/// connection stays a crash. For calls into Mesa's GLX, which meets a server that died under it with
/// unchecked missing replies. Scopes nest; main thread only.
class TXConnectionLossGuard {
public:
    explicit TXConnectionLossGuard(Display* ADisplay);
    ~TXConnectionLossGuard();
    TXConnectionLossGuard(const TXConnectionLossGuard&) = delete;
    TXConnectionLossGuard& operator=(const TXConnectionLossGuard&) = delete;

private:
    bool FOutermost = false;
};

/// True when AWindow is AAncestor itself or lies below it in the window tree.
bool IsWindowOrDescendant(Window AAncestor, Window AWindow);

} // namespace vorlgl
