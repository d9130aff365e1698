// The X server's idle counter through MIT-SCREEN-SAVER, read on a connection of its own: the time
// since the last input, which a player's XResetScreenSaver sets back like input does. Read when the
// idle time can first have passed, and four times a second while idle to see the return. Nothing is
// selected, so the connection never fills with events.
#include "platform/idle_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <chrono>
#include <poll.h>

namespace vorlgl {

namespace {

// While idle, how often the counter is read to see the user come back.
constexpr int kReturnPollMs = 250;

// xscreensaver-command finds the daemon by the version it hangs on a top-level window of its own.
bool ScreenSaverDaemonRuns(Display* ADisplay) {
    const Atom version = XInternAtom(ADisplay, "_SCREENSAVER_VERSION", True);
    if (version == None)
        return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(ADisplay, DefaultRootWindow(ADisplay), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(ADisplay, children[i], version, 0, 16, False, AnyPropertyType, &type, &format,
                           &items, &remaining, &data);
        if (data)
            XFree(data);
        found = type != None;
    }
    if (children)
        XFree(children);
    return found;
}

class TX11IdleCounter : public TIdleMonitor {
public:
    TX11IdleCounter(Display* ADisplay, int AIdleMs)
        : FDisplay(ADisplay), FIdleMs(AIdleMs), FInfo(XScreenSaverAllocInfo()) {}
    ~TX11IdleCounter() override {
        XFree(FInfo);
        XCloseDisplay(FDisplay);
    }
    TX11IdleCounter(const TX11IdleCounter&) = delete;
    TX11IdleCounter& operator=(const TX11IdleCounter&) = delete;

    const char* Source() const override { return "MIT-SCREEN-SAVER"; }

    // Started with the session, the daemon may come up only after the waiter did.
    std::string HeldBackBy() override {
        return ScreenSaverDaemonRuns(FDisplay) ? "the XScreenSaver daemon" : "";
    }

    TIdleEvent Wait(int AMaxWaitMs) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMaxWaitMs);
        for (;;) {
            const unsigned long idle = IdleMs();
            int sleepMs;
            if (!FIdle) {
                if (idle >= static_cast<unsigned long>(FIdleMs)) {
                    FIdle = true;
                    FLastIdleMs = idle;
                    return TIdleEvent::ieIdle;
                }
                // The counter cannot reach the idle time earlier than this.
                sleepMs = FIdleMs - static_cast<int>(idle);
            } else {
                if (idle < FLastIdleMs) {
                    FIdle = false;
                    return TIdleEvent::ieActive;
                }
                FLastIdleMs = idle;
                sleepMs = kReturnPollMs;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return TIdleEvent::ieNone;
            // A signal cuts the sleep short: the caller looks at it.
            if (poll(nullptr, 0, std::min<int>(sleepMs, static_cast<int>(left))) < 0)
                return TIdleEvent::ieNone;
        }
    }

private:
    unsigned long IdleMs() {
        XScreenSaverQueryInfo(FDisplay, DefaultRootWindow(FDisplay), FInfo);
        return FInfo->idle;
    }

    Display* FDisplay;
    int FIdleMs;
    XScreenSaverInfo* FInfo;
    bool FIdle = false;
    unsigned long FLastIdleMs = 0;
};

} // namespace

std::unique_ptr<TIdleMonitor> OpenX11IdleMonitor(int AIdleMs, std::string& AError, bool& ADaemonRuns) {
    ADaemonRuns = false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        AError = "cannot open the X display '" + std::string(XDisplayName(nullptr)) + "'";
        return nullptr;
    }
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        AError = "the X server has no MIT-SCREEN-SAVER extension";
        return nullptr;
    }
    if (ScreenSaverDaemonRuns(display)) {
        XCloseDisplay(display);
        ADaemonRuns = true;
        AError = "the XScreenSaver daemon runs on this display and starts its hacks itself "
                 "(vorlgl --root among them, once listed in ~/.xscreensaver)";
        return nullptr;
    }
    return std::make_unique<TX11IdleCounter>(display, AIdleMs);
}

} // namespace vorlgl
