// Exec to first frame on every monitor, seen from the X server: paints each monitor's desktop blue
// with a red strip along its left edge (the left 15 %), starts the program, and watches one pixel a
// monitor that the raw desktop shows blue and the saver's desktop quad (1024 x 768 in the middle of
// the monitor, the whole monitor's picture shrunk into it) shows red: it turns red with the first
// frame drawn there. Prints the milliseconds from just before the exec to each monitor's first
// frame, then ends the program with SIGTERM.
// Usage: first_frame_probe X,Y,WxH [X,Y,WxH...] -- PROGRAM [ARGS...]   (on $DISPLAY; monitors of at
// least 1024 x 768)

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct TMonitor {
    int Left, Top, Width, Height;
};

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF;

// The watched pixel: a tenth of the quad's width in from its left, at the monitor's middle height,
// where the quad shows the desktop's x = a tenth of the monitor's width (inside the red strip).
int WatchX(const TMonitor& AMonitor) {
    return AMonitor.Left + (AMonitor.Width - 1024) / 2 + 102;
}
int WatchY(const TMonitor& AMonitor) {
    return AMonitor.Top + AMonitor.Height / 2;
}

void PaintDesktop(Display* ADisplay, const std::vector<TMonitor>& AMonitors) {
    const Window root = DefaultRootWindow(ADisplay);
    const int screen = DefaultScreen(ADisplay);
    const unsigned width = unsigned(DisplayWidth(ADisplay, screen)),
                   height = unsigned(DisplayHeight(ADisplay, screen));
    const Pixmap pixmap =
        XCreatePixmap(ADisplay, root, width, height, unsigned(DefaultDepth(ADisplay, screen)));
    GC gc = XCreateGC(ADisplay, pixmap, 0, nullptr);
    XSetForeground(ADisplay, gc, 0);
    XFillRectangle(ADisplay, pixmap, gc, 0, 0, width, height);
    for (const TMonitor& m : AMonitors) {
        XSetForeground(ADisplay, gc, kBlue);
        XFillRectangle(ADisplay, pixmap, gc, m.Left, m.Top, unsigned(m.Width), unsigned(m.Height));
        XSetForeground(ADisplay, gc, kRed);
        XFillRectangle(ADisplay, pixmap, gc, m.Left, m.Top, unsigned(m.Width * 15 / 100), unsigned(m.Height));
    }
    XFreeGC(ADisplay, gc);
    XSetWindowBackgroundPixmap(ADisplay, root, pixmap);
    XFreePixmap(ADisplay, pixmap);
    XClearWindow(ADisplay, root);
    XSync(ADisplay, False);
}

bool ShowsRed(Display* ADisplay, int AX, int AY) {
    XImage* image = XGetImage(ADisplay, DefaultRootWindow(ADisplay), AX, AY, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return ((p >> 16) & 255) > 150 && ((p >> 8) & 255) < 100 && (p & 255) < 100;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<TMonitor> monitors;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        TMonitor m{};
        if (std::sscanf(argv[i], "%d,%d,%dx%d", &m.Left, &m.Top, &m.Width, &m.Height) != 4 ||
            m.Width < 1024 || m.Height < 768) {
            std::fprintf(stderr, "first_frame_probe: bad monitor '%s' (X,Y,WxH, at least 1024x768)\n",
                         argv[i]);
            return 2;
        }
        monitors.push_back(m);
    }
    if (monitors.empty() || i + 1 >= argc) {
        std::fprintf(stderr, "usage: first_frame_probe X,Y,WxH [X,Y,WxH...] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "first_frame_probe: cannot open the display\n");
        return 2;
    }
    PaintDesktop(display, monitors);

    using TClock = std::chrono::steady_clock;
    const auto start = TClock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[i + 1], argv + i + 1);
        _exit(127);
    }
    std::vector<long> firstMs(monitors.size(), -1);
    size_t seen = 0;
    while (seen < monitors.size() && TClock::now() - start < std::chrono::seconds(60) &&
           waitpid(pid, nullptr, WNOHANG) == 0) {
        for (size_t m = 0; m < monitors.size(); ++m)
            if (firstMs[m] < 0 && ShowsRed(display, WatchX(monitors[m]), WatchY(monitors[m]))) {
                firstMs[m] = long(
                    std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count());
                ++seen;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (size_t m = 0; m < monitors.size(); ++m)
        std::printf("%s%ld", m ? " " : "", firstMs[m]);
    std::printf("\n");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(display);
    return seen == monitors.size() ? 0 : 1;
}
