/*
 * Runs a program as a child process with a chosen environment and captured output, and provides
 * the X pieces a display test judges it by. Start forks the child, WaitExit reaps it and keeps its
 * status, and ExitStatus and TermSignal decode that status afterwards. TDaemonStandIn owns a
 * second connection to the server, while the painting helpers draw through the shared XDisplay().
 * Requests on two connections have no common order, so each side calls XSync before the other
 * relies on its work. The readback functions use the shared connection unless they are given
 * another.
 */
#include "saver_process.h"

#include "platform/x11/connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorlgl::testing {

std::string SaverPath() {
    return std::string(VORLGL_BINARY_DIR) + "/app/vorlgl";
}

TScratchDir::TScratchDir() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char templ[] = "/tmp/vorlgl-test-XXXXXX";
    if (!mkdtemp(templ))
        throw std::runtime_error("cannot make a scratch folder");
    FPath = templ;
    // TmpDir() is derived from FPath, so the path has to be set first.
    mkdir(TmpDir().c_str(), 0700);
}

TScratchDir::~TScratchDir() {
    // The path is ours (mkdtemp), so handing it to rm is safe.
    const std::string command = "rm -rf '" + FPath + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", FPath.c_str());
}

// A folder that cannot be opened gives an empty list, just like one without entries.
std::vector<std::string> TScratchDir::TmpEntries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(TmpDir().c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

TSaverProcess::~TSaverProcess() {
    // Once the child is reaped the system may give its number to another process, so FEnded must
    // keep the signal from being sent. The wait after SIGKILL keeps a killed child from staying
    // behind as a zombie.
    if (FPid > 0 && !FEnded) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
}

// Meant for one run per object: nothing here clears FEnded, so after an ended run WaitExit would
// answer at once with the old status.
void TSaverProcess::Start(const std::string& AProgram, const std::vector<std::string>& AArgs,
                          const std::string& AWorkDir, const TEnvironment& AEnvironment) {
    FOutputPath = AWorkDir + "/output.txt";
    std::vector<const char*> argv{AProgram.c_str()};
    for (const std::string& arg : AArgs)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    // The child's environment is made here: between fork and exec only async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        // Comparing with "NAME=" keeps longer names apart: a change to TMP drops "TMP=/x" but
        // leaves "TMPDIR=/y". Names to be unset are dropped here too, and the loop below then adds
        // nothing for their empty value.
        for (const auto& change : AEnvironment)
            replaced = replaced || text.rfind(change.first + "=", 0) == 0;
        if (!replaced)
            environment.push_back(text);
    }
    for (const auto& [name, value] : AEnvironment)
        if (!value.empty())
            environment.push_back(name + "=" + value);
    // Pointers are taken only once the list is complete, since a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<const char*> envp;
    for (const std::string& text : environment)
        envp.push_back(text.c_str());
    envp.push_back(nullptr);

    FPid = fork();
    if (FPid < 0)
        throw std::runtime_error("fork failed");
    if (FPid == 0) {
        // Opened before chdir, so that a relative AWorkDir is not applied twice. AProgram is
        // resolved after chdir and without a search of PATH, so a relative program path counts
        // from AWorkDir.
        const int out = open(FOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || chdir(AWorkDir.c_str()) != 0)
            _exit(127);
        // Both streams share one open file and its offset, so neither overwrites the other's text.
        dup2(out, 1);
        dup2(out, 2);
        // Runs after the redirection, so whatever it writes lands in the output file as well.
        if (BeforeExec)
            BeforeExec();
        execve(AProgram.c_str(), const_cast<char* const*>(argv.data()),
               const_cast<char* const*>(envp.data()));
        // Reached only when execve fails; the test then sees exit status 127. _exit skips the exit
        // handlers and unflushed stdio buffers copied from the parent.
        _exit(127);
    }
}

// Polls every 10 ms instead of blocking. waitpid hands out the status only once, so it is stored
// with FEnded and later calls return true without asking again.
bool TSaverProcess::WaitExit(int AMs) {
    if (FEnded)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    for (;;) {
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FEnded = true;
            FStatus = status;
            return true;
        }
        // Checked after the poll, so AMs = 0 still looks once; Running() relies on that.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Sending does not reap: the end is noticed by the next WaitExit.
void TSaverProcess::Signal(int ASignal) {
    if (FPid > 0 && !FEnded)
        kill(FPid, ASignal);
}

int TSaverProcess::ExitStatus() const {
    // Also -1 while no WaitExit has seen the end yet.
    return FEnded && WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
}

int TSaverProcess::TermSignal() const {
    return FEnded && WIFSIGNALED(FStatus) ? WTERMSIG(FStatus) : 0;
}

std::string TSaverProcess::Output() const {
    std::ostringstream text;
    // Reads the file afresh on each call, so it also works while the child is still writing.
    text << std::ifstream(FOutputPath).rdbuf();
    return text.str();
}

// Without a connection FDisplay stays null and FWindow 0; check XDisplay() before calling the
// other methods, which use the connection unchecked.
TDaemonStandIn::TDaemonStandIn(int ALeft, int ATop, int AWidth, int AHeight) {
    FDisplay = XOpenDisplay(nullptr);
    if (!FDisplay)
        return;
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or framing the window, so it stays at the given root
    // coordinates.
    attributes.override_redirect = True;
    attributes.background_pixel = 0x808080;
    attributes.event_mask = kInputMask;
    FWindow = XCreateWindow(FDisplay, DefaultRootWindow(FDisplay), ALeft, ATop, unsigned(AWidth),
                            unsigned(AHeight), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapWindow(FDisplay, FWindow);
    XSync(FDisplay, False);
}

TDaemonStandIn::~TDaemonStandIn() {
    if (FDisplay)
        XCloseDisplay(FDisplay);
}

XWindowAttributes TDaemonStandIn::Attributes() const {
    XWindowAttributes attributes{};
    XGetWindowAttributes(FDisplay, FWindow, &attributes);
    return attributes;
}

void TDaemonStandIn::LeaveScreenshot() {
    const int screen = DefaultScreen(FDisplay);
    // The window is a child of the root, so its x and y are root coordinates and fit the
    // screen-sized pixmap directly.
    const XWindowAttributes window = Attributes();
    const Pixmap pixmap =
        XCreatePixmap(FDisplay, DefaultRootWindow(FDisplay), unsigned(DisplayWidth(FDisplay, screen)),
                      unsigned(DisplayHeight(FDisplay, screen)), unsigned(DefaultDepth(FDisplay, screen)));
    GC gc = XCreateGC(FDisplay, pixmap, 0, nullptr);
    // A new pixmap has undefined contents, and a default GC draws with pixel 0, which is black on
    // a TrueColor visual.
    XFillRectangle(FDisplay, pixmap, gc, 0, 0, unsigned(DisplayWidth(FDisplay, screen)),
                   unsigned(DisplayHeight(FDisplay, screen)));
    XFreeGC(FDisplay, gc);
    // PaintQuadrants draws over the other connection, so the server must have created the pixmap
    // by then.
    XSync(FDisplay, False);
    PaintQuadrants(pixmap, window.x, window.y, window.width, window.height);
    // Xlib takes format 32 property data as an array of long, even where a long has 64 bits.
    const unsigned long id = pixmap;
    XChangeProperty(FDisplay, FWindow, XInternAtom(FDisplay, "_SCREENSAVER_SCREENSHOT", False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
    XSync(FDisplay, False);
}

void TDaemonStandIn::MoveResize(int ALeft, int ATop, int AWidth, int AHeight) {
    XMoveResizeWindow(FDisplay, FWindow, ALeft, ATop, unsigned(AWidth), unsigned(AHeight));
    XSync(FDisplay, False);
}

// Drains the queue and adds to a running total, so a second call without new input returns the
// same number. Other event types are discarded.
int TDaemonStandIn::InputEvents() {
    while (XPending(FDisplay) > 0) {
        XEvent event;
        XNextEvent(FDisplay, &event);
        FInputEvents += event.type == KeyPress || event.type == ButtonPress || event.type == ButtonRelease;
    }
    return FInputEvents;
}

void PaintQuadrants(Drawable ADrawable, int ALeft, int ATop, int AWidth, int AHeight) {
    Display* d = XDisplay();
    GC gc = XCreateGC(d, ADrawable, 0, nullptr);
    const unsigned long colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Halves round down: a width of 101 gives two columns of 50 and leaves the last pixel column
    // as it was.
    const int w = AWidth / 2, h = AHeight / 2;
    for (int i = 0; i < 4; ++i) {
        XSetForeground(d, gc, colours[i]);
        // i % 2 picks the column and i / 2 the row: i = 2 gives column 0, row 1, the blue bottom
        // left.
        XFillRectangle(d, ADrawable, gc, ALeft + (i % 2) * w, ATop + (i / 2) * h, unsigned(w), unsigned(h));
    }
    XFreeGC(d, gc);
    XSync(d, False);
}

void SetRootBackground(int ALeft, int ATop, int AWidth, int AHeight) {
    Display* d = XDisplay();
    const Window root = RootWindow(d, XScreen());
    const int width = DisplayWidth(d, XScreen()), height = DisplayHeight(d, XScreen());
    const Pixmap pixmap =
        XCreatePixmap(d, root, unsigned(width), unsigned(height), unsigned(DefaultDepth(d, XScreen())));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    XFillRectangle(d, pixmap, gc, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(d, gc);
    PaintQuadrants(pixmap, ALeft, ATop, AWidth, AHeight);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XFreePixmap(d, pixmap); // the root keeps its own reference
    // Setting a background does not repaint what is already shown; clearing does.
    XClearWindow(d, root);
    XSync(d, False);
}

void ClearRootBackground() {
    Display* d = XDisplay();
    // For the root window, None stands for the server's default background.
    XSetWindowBackgroundPixmap(d, RootWindow(d, XScreen()), None);
    XClearWindow(d, RootWindow(d, XScreen()));
    XSync(d, False);
}

// A failed read gives -1 in each channel, which no real colour has. Pixels are split as 0xRRGGBB:
// 0x00FF00 becomes {0, 255, 0}.
TRgb WindowPixel(Window AWindow, int AX, int AY, Display* ADisplay) {
    XImage* image = XGetImage(ADisplay ? ADisplay : XDisplay(), AWindow, AX, AY, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {-1, -1, -1};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

bool PointerVisible(Display* ADisplay) {
    Display* display = ADisplay ? ADisplay : XDisplay();
    int eventBase = 0, errorBase = 0;
    // XFixes has to be queried before its other calls are used on a connection.
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
        throw std::runtime_error("the X server has no XFixes");
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image)
        throw std::runtime_error("no pointer image");
    bool visible = false;
    // Each entry holds one ARGB pixel with alpha in bits 24 to 31, so any nonzero alpha counts as
    // visible.
    for (int i = 0; i < image->width * image->height; ++i)
        visible = visible || (image->pixels[i] & 0xFF000000u) != 0;
    XFree(image);
    return visible;
}

// Fetches the rectangle in one request, then samples it: 64 x 64 gives at most 8 x 8 = 64 hits,
// not 4096. A failed read counts as 0.
int CountPixels(Window AWindow, int ALeft, int ATop, int AWidth, int AHeight, bool (*APredicate)(const TRgb&),
                Display* ADisplay) {
    XImage* image = XGetImage(ADisplay ? ADisplay : XDisplay(), AWindow, ALeft, ATop, unsigned(AWidth),
                              unsigned(AHeight), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int count = 0;
    for (int y = 0; y < AHeight; y += 8)
        for (int x = 0; x < AWidth; x += 8) {
            // Image coordinates start at the rectangle's corner, not the window's.
            const unsigned long p = XGetPixel(image, x, y);
            count += APredicate({int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)}) ? 1 : 0;
        }
    XDestroyImage(image);
    return count;
}

} // namespace vorlgl::testing
