// The demo's hands on a display without a desktop: paints a sample desktop picture on the root
// window, takes a PNG screenshot of the root window, or presses a key through XTest.
// Usage: demo_display desktop | screenshot FILE.png | key KEYSYM

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Packs three parts of 0 to 255 as 0xRRGGBB: Rgb(200, 60, 40) gives 0xC83C28. Nothing is masked,
// so a larger part would spill into its neighbour. The result goes to the server as a pixel value
// directly, which presumes a true-colour screen with this layout.
unsigned long Rgb(int ARed, int AGreen, int ABlue) {
    return (unsigned long)(ARed) << 16 | (unsigned long)(AGreen) << 8 | (unsigned long)(ABlue);
}

// A dusk-blue gradient with a few application windows and a panel: something recognisable burning.
int PaintDesktop(Display* ADisplay) {
    const int screen = DefaultScreen(ADisplay);
    const Window root = RootWindow(ADisplay, screen);
    const int w = DisplayWidth(ADisplay, screen), h = DisplayHeight(ADisplay, screen);
    // A window's background pixmap must have the window's own depth, hence the default depth of
    // the root's screen.
    const Pixmap pixmap =
        XCreatePixmap(ADisplay, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(ADisplay, screen)));
    GC gc = XCreateGC(ADisplay, pixmap, 0, nullptr);
    for (int y = 0; y < h; ++y) {
        // From top to bottom t goes from 0 to just under 1. Red and green climb steadily, while
        // blue peaks near 200 just past the middle and falls back to about 148.
        const double t = double(y) / h;
        XSetForeground(ADisplay, gc,
                       Rgb(int(30 + 60 * t), int(60 + 80 * t), int(140 + 60 * std::sin(t * 3))));
        XDrawLine(ADisplay, pixmap, gc, 0, y, w, y);
    }
    // Position and size are fractions of the screen, so the layout follows any resolution: on 1000
    // x 800 the first window lies at 60, 64 and measures 420 x 320.
    struct TWindow {
        double X, Y, W, H;
        unsigned long Title, Body;
        const char* Caption;
    };
    const TWindow windows[] = {
        {0.06, 0.08, 0.42, 0.40, Rgb(200, 60, 40), Rgb(245, 240, 230), "Letters - Editor"},
        {0.52, 0.14, 0.40, 0.34, Rgb(40, 150, 70), Rgb(20, 24, 20), "Terminal"},
        {0.22, 0.54, 0.50, 0.32, Rgb(220, 180, 40), Rgb(250, 250, 250), "Holiday photos"}};
    for (const TWindow& win : windows) {
        const int x = int(win.X * w), y = int(win.Y * h), ww = int(win.W * w), wh = int(win.H * h);
        XSetForeground(ADisplay, gc, win.Body);
        XFillRectangle(ADisplay, pixmap, gc, x, y, unsigned(ww), unsigned(wh));
        XSetForeground(ADisplay, gc, win.Title);
        XFillRectangle(ADisplay, pixmap, gc, x, y, unsigned(ww), 24);
        XSetForeground(ADisplay, gc, Rgb(255, 255, 255));
        XDrawString(ADisplay, pixmap, gc, x + 8, y + 16, win.Caption, int(std::strlen(win.Caption)));
        // The lowest byte of Body, its blue part, stands in for brightness: 230 and 250 get grey
        // text bars, the terminal's 20 gets green ones.
        XSetForeground(ADisplay, gc, (win.Body & 0xFF) > 128 ? Rgb(90, 90, 110) : Rgb(120, 230, 120));
        for (int line = 0; line * 18 + 48 < wh; ++line)
            XFillRectangle(ADisplay, pixmap, gc, x + 16, y + 40 + line * 18,
                           unsigned((ww - 32) * (3 + line % 4) / 7), 6);
    }
    XSetForeground(ADisplay, gc, Rgb(20, 20, 28));
    XFillRectangle(ADisplay, pixmap, gc, 0, h - 32, unsigned(w), 32);
    // The server keeps the background for as long as the window uses it, so the pixmap can be
    // freed below. Setting it repaints nothing by itself; clearing the window does.
    XSetWindowBackgroundPixmap(ADisplay, root, pixmap);
    XClearWindow(ADisplay, root);
    XFreeGC(ADisplay, gc);
    XFreePixmap(ADisplay, pixmap);
    XSync(ADisplay, False);
    // The background must outlive this connection.
    XSetCloseDownMode(ADisplay, RetainPermanent);
    return 0;
}

// Reads the whole root window, then writes it row by row as 8-bit RGB. The result becomes the exit
// status.
int Screenshot(Display* ADisplay, const char* APath) {
    const int screen = DefaultScreen(ADisplay);
    const int w = DisplayWidth(ADisplay, screen), h = DisplayHeight(ADisplay, screen);
    XImage* image =
        XGetImage(ADisplay, RootWindow(ADisplay, screen), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "demo_display: cannot read the screen\n");
        return 1;
    }
    FILE* file = std::fopen(APath, "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The null tests must come before setjmp, which needs a live png structure. Libpng reports its
    // errors by jumping back here, so failed preparation and later write errors share one
    // clean-up.
    if (!file || !info || setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "demo_display: cannot write %s\n", APath);
        png_destroy_write_struct(&png, &info);
        if (file)
            std::fclose(file);
        XDestroyImage(image);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The reverse of Rgb: each cast keeps only the low 8 bits, so 0xC83C28 gives 200, 60,
            // 40.
            const unsigned long p = XGetPixel(image, x, y);
            row[size_t(x) * 3] = png_byte(p >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    XDestroyImage(image);
    return 0;
}

int PressKey(Display* ADisplay, const char* AKeySym) {
    const KeySym sym = XStringToKeysym(AKeySym);
    // Code 0 covers both an unknown name and a known symbol that no key produces, so one test is
    // enough.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(ADisplay, sym);
    if (code == 0) {
        std::fprintf(stderr, "demo_display: no key for %s\n", AKeySym);
        return 1;
    }
    // The release must follow the press, or the server would go on treating the key as held down.
    XTestFakeKeyEvent(ADisplay, code, True, 0);
    XTestFakeKeyEvent(ADisplay, code, False, 0);
    XSync(ADisplay, False);
    return 0;
}

} // namespace

// Exit status 2 means wrong usage, 1 a failure and 0 success.
int main(int argc, char** argv) {
    const bool desktop = argc == 2 && std::strcmp(argv[1], "desktop") == 0;
    const bool shot = argc == 3 && std::strcmp(argv[1], "screenshot") == 0;
    const bool key = argc == 3 && std::strcmp(argv[1], "key") == 0;
    if (!desktop && !shot && !key) {
        std::fprintf(stderr, "usage: demo_display desktop | screenshot FILE.png | key KEYSYM\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "demo_display: cannot open the display\n");
        return 1;
    }
    // At most one flag can be set, because each needs a different first word; the two that use
    // argv[2] have checked that it exists.
    const int status = desktop ? PaintDesktop(display)
                       : shot  ? Screenshot(display, argv[2])
                               : PressKey(display, argv[2]);
    XCloseDisplay(display);
    return status;
}
