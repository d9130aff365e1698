#include "platform/x11/connection.h"

#include "base/abrupt_exit.h"
#include "base/exceptions.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace vorlgl {

namespace {

int OnXError(Display*, XErrorEvent* AEvent) {
    // Protocol errors are recorded for the caller to check; Xlib's default handler would end the process.
    X11Connection().SetLastError(AEvent->error_code);
    return 0;
}

constexpr char kConnectionLost[] = "vorlgl: the connection to the X server was lost\n";

int OnXIOError(Display*) {
    std::fputs(kConnectionLost, stderr);
    std::fflush(stderr);
    RemoveAbruptExitPaths();
    std::_Exit(1);
}

// The guarded connection's socket, -1 while no guard lives, and the handlers the guard replaced.
volatile int GGuardedSocket = -1;
struct sigaction GFormerSegv, GFormerBus;

void OnFaultWhileGuarded(int ASignal) {
    // The server's end closed: the fault is a library meeting the lost connection. Only
    // async-signal-safe calls here.
    pollfd socket{GGuardedSocket, POLLRDHUP, 0};
    if (socket.fd >= 0 && poll(&socket, 1, 0) > 0 && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR))) {
        if (write(STDERR_FILENO, kConnectionLost, sizeof kConnectionLost - 1) < 0) {
            // nothing more can be said
        }
        RemoveAbruptExitPaths();
        _exit(1);
    }
    // Anything else is a crash as it would have been: the former handler meets the fault again.
    sigaction(ASignal, ASignal == SIGBUS ? &GFormerBus : &GFormerSegv, nullptr);
}

// From the connection's first request on, a server that dies is a lost connection, not Xlib's own
// message: XOpenDisplay itself makes requests once connected, and so does the check for GLX.
Display* OpenDisplayWatched(const char* AName) {
    XSetIOErrorHandler(OnXIOError);
    Display* display = XOpenDisplay(AName);
    if (!display)
        XSetIOErrorHandler(nullptr);
    return display;
}

} // namespace

bool TX11Connection::Open(std::string& AError) {
    if (!FOpenTried) {
        FOpenTried = true;
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) {
            FOpenError = "no X display: DISPLAY is not set";
        } else if (Display* display = OpenDisplayWatched(name)) {
            int opcode = 0, event = 0, error = 0;
            if (!XQueryExtension(display, "GLX", &opcode, &event, &error)) {
                FOpenError =
                    std::string("the X display ") + name + " does not offer OpenGL (no GLX extension)";
                XCloseDisplay(display);
            } else {
                FDisplay = display;
                XSetErrorHandler(OnXError);
            }
        } else {
            FOpenError = std::string("cannot open the X display ") + name;
        }
    }
    AError = FOpenError;
    return FDisplay != nullptr;
}

bool OpenX11Display(std::string& AError) {
    return X11Connection().Open(AError);
}

Display* XDisplay() {
    std::string error;
    if (!OpenX11Display(error))
        throw EOSError(error);
    return X11Connection().Handle();
}

int XScreen() {
    return DefaultScreen(XDisplay());
}

Cursor TX11Connection::BlankCursor() {
    if (!FBlankCursor) {
        Display* display = XDisplay();
        static const char bits[1] = {0};
        const Window root = RootWindow(display, DefaultScreen(display));
        Pixmap pixmap = XCreateBitmapFromData(display, root, bits, 1, 1);
        XColor black{};
        FBlankCursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(display, pixmap);
    }
    return FBlankCursor;
}

Cursor BlankCursor() {
    return X11Connection().BlankCursor();
}

Atom XAtom(const char* AName) {
    return XInternAtom(XDisplay(), AName, False);
}

unsigned long LastXErrorCode() {
    return X11Connection().LastError();
}

void ClearXError() {
    X11Connection().SetLastError(0);
}

unsigned long SyncAndGetXError() {
    XSync(XDisplay(), False);
    return X11Connection().LastError();
}

void CheckXConnection(Display* ADisplay) {
    // Xlib calls the lost-connection handler from its own requests only; a GLX request that meets a
    // broken connection just gets no reply, which Mesa does not always check.
    XSync(ADisplay, False);
}

TXConnectionLossGuard::TXConnectionLossGuard(Display* ADisplay) {
    if (GGuardedSocket >= 0 || !ADisplay)
        return;
    FOutermost = true;
    GGuardedSocket = ConnectionNumber(ADisplay);
    struct sigaction action {};
    action.sa_handler = OnFaultWhileGuarded;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &GFormerSegv);
    sigaction(SIGBUS, &action, &GFormerBus);
}

TXConnectionLossGuard::~TXConnectionLossGuard() {
    if (!FOutermost)
        return;
    sigaction(SIGSEGV, &GFormerSegv, nullptr);
    sigaction(SIGBUS, &GFormerBus, nullptr);
    GGuardedSocket = -1;
}

bool IsWindowOrDescendant(Window AAncestor, Window AWindow) {
    Display* display = XDisplay();
    Window current = AWindow;
    while (current) {
        if (current == AAncestor)
            return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (current == root)
            return false;
        current = parent;
    }
    return false;
}

} // namespace vorlgl
