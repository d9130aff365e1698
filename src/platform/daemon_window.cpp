#include "platform/daemon_window.h"

#include "base/exceptions.h"
#include "base/stop_signals.h"
#include "platform/desktop_capture.h"
#include "platform/x11_display.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

namespace vorlgl {

namespace {

// Frees the pixmap however the run ends.
struct TPixmapGuard {
    Display* FDisplay;
    Pixmap FPixmap;
    ~TPixmapGuard() { XFreePixmap(FDisplay, FPixmap); }
};

// Starts the helper; 0 with errno set when it cannot be started.
pid_t SpawnHelper(const char* AProgram, unsigned long AWindow, unsigned long APixmap) {
    char window[32], pixmap[32];
    std::snprintf(window, sizeof window, "0x%lx", AWindow);
    std::snprintf(pixmap, sizeof pixmap, "0x%lx", APixmap);
    char* const argv[] = {const_cast<char*>(AProgram), window, pixmap, nullptr};
    // posix_spawn: a fork and exec that stay safe in a process whose OpenGL driver runs threads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // A process group of its own: the helper runs programs of its own (xscreensaver-getimage-file),
    // and ending the group ends them with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, AProgram, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return 0;
    }
    return pid;
}

} // namespace

TWindowHandle RootWindowHandle() {
    return RootWindow(XDisplay(), XScreen());
}

TImageHelperResult LoadImageThroughHelper(TWindowHandle AWindow, TBitmap& ABitmap,
                                          const std::function<bool()>& AStopRequested, const char* AProgram,
                                          int ATimeoutMs) {
    Display* display = XDisplay();
    XWindowAttributes attributes{};
    ClearXError();
    if (!XGetWindowAttributes(display, AWindow, &attributes) || SyncAndGetXError() != 0 ||
        attributes.width <= 0 || attributes.height <= 0)
        throw EOSError(Format("The window 0x%lx cannot be measured", AWindow));
    TPixmapGuard pixmap{display, XCreatePixmap(display, AWindow, unsigned(attributes.width),
                                               unsigned(attributes.height), unsigned(attributes.depth))};
    // The helper is another client: the pixmap must exist on the server before it looks.
    if (SyncAndGetXError() != 0)
        throw EOSError(Format("No picture of %dx%d can be made for the window 0x%lx", attributes.width,
                              attributes.height, AWindow));

    const TStopCleanup helperRuns; // a stop waits until the helper's group is killed and reaped
    const pid_t pid = SpawnHelper(AProgram, AWindow, pixmap.FPixmap);
    if (pid == 0)
        return TImageHelperResult::ihMissing;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            return TImageHelperResult::ihFailed; // reaped by someone else: nothing is known
        const bool stop = AStopRequested && AStopRequested();
        if (stop || std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL); // the helper's group: its own children too
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return stop ? TImageHelperResult::ihCancelled : TImageHelperResult::ihTimedOut;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr); // a stop signal cuts it short
    }
    if (!WIFEXITED(status))
        return TImageHelperResult::ihFailed;
    // 127: the shell's and posix_spawn's "could not run it".
    if (WEXITSTATUS(status) == 127)
        return TImageHelperResult::ihMissing;
    if (WEXITSTATUS(status) != 0)
        return TImageHelperResult::ihFailed;
    CaptureDrawable(pixmap.FPixmap, 0, 0, attributes.width, attributes.height, ABitmap);
    return TImageHelperResult::ihPainted;
}

} // namespace vorlgl
