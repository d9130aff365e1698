#pragma once
// The process's one connection to the X server: opening it with clear errors, error trapping that
// never ends the process, and a few shared X resources. Platform-internal.

#include <X11/Xlib.h>

#include <string>

namespace vorlgl {

/// The process's connection to the X server and what is kept with it: the outcome of opening it,
/// the last protocol error seen, the invisible cursor. The X11 backend owns the one instance; the free
/// functions below reach it through X11Connection().
class TX11Connection {
public:
    TX11Connection() = default;
    TX11Connection(const TX11Connection&) = delete;
    TX11Connection& operator=(const TX11Connection&) = delete;

    /// As OpenX11Display.
    bool Open(std::string& AError);
    /// The open connection, null before Open succeeded.
    Display* Handle() const { return FDisplay; }
    unsigned long LastError() const { return FLastError; }
    void SetLastError(unsigned long ACode) { FLastError = ACode; }
    /// The invisible cursor, made on first use.
    Cursor BlankCursor();

private:
    Display* FDisplay = nullptr;
    bool FOpenTried = false;
    std::string FOpenError;
    unsigned long FLastError = 0;
    Cursor FBlankCursor = 0;
};

/// The X11 backend's connection (x11_windows.cpp owns it).
TX11Connection& X11Connection();

/// Opens the connection named by DISPLAY once and checks that the server offers GLX. On failure
/// returns false with one line of explanation in AError. Later calls return the first outcome.
bool OpenX11Display(std::string& AError);
/// The open connection; raises EOSError when it cannot be opened.
Display* XDisplay();
/// The default screen of the connection.
int XScreen();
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
