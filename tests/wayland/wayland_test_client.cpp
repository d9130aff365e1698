// What the Wayland end-to-end test needs besides the compositor's own tools: a pointer for the seat
// (the wlroots virtual-pointer protocol: moves and clicks), a desktop picture of known quadrants as
// PNG (and on an X root window), and readings of grim's PPM screenshots.
//
//   wayland_test_client pointer WIDTH HEIGHT COMMAND...   move X Y | press | release | sleep MS
//   wayland_test_client inhibit                            a small window holding an idle inhibitor
//                                                          (as a playing video does) until killed;
//                                                          prints "inhibiting" once it holds it
//   wayland_test_client quadrants FILE.png WIDTH HEIGHT    red, green, blue, white quadrants
//   wayland_test_client window                             the same picture in a full-screen window
//                                                          (xdg-shell), as a desktop's content where
//                                                          the compositor shows no picture of its own;
//                                                          runs until killed
//   wayland_test_client x11-quadrants WIDTH HEIGHT         the same picture on the X root window
//                                                          ($DISPLAY), for the X11 side of a comparison
//                                                          (in a build with the X11 backend)
//   wayland_test_client x11-shot FILE.ppm                 the X root window ($DISPLAY) as PPM: what
//                                                          a compositor's X11 backend window shows
//   wayland_test_client pixel FILE.ppm X Y                 prints "R G B"
//   wayland_test_client count FILE.ppm X Y W H KIND        pixels of KIND in the box (bronze, flame,
//                                                          light, nongreen)
//   wayland_test_client same FILE1.ppm FILE2.ppm X Y W H   exit 0 when the boxes are equal
//   wayland_test_client first FILE.ppm X Y DX DY KIND       walks from X,Y in steps DX,DY and
//                                                          prints "X Y" of the first pixel of KIND
//                                                          (also red, green), "none" at the border

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#if VORLGL_CLIENT_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif
#include <linux/input-event-codes.h>
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TRegistry {
    wl_seat* Seat = nullptr;
    zwlr_virtual_pointer_manager_v1* Manager = nullptr;
};

void Global(void* AData, wl_registry* ARegistry, uint32_t AName, const char* AInterface, uint32_t) {
    auto* registry = static_cast<TRegistry*>(AData);
    if (std::strcmp(AInterface, wl_seat_interface.name) == 0 && !registry->Seat)
        registry->Seat = static_cast<wl_seat*>(wl_registry_bind(ARegistry, AName, &wl_seat_interface, 1));
    else if (std::strcmp(AInterface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        registry->Manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(ARegistry, AName, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {
}
const wl_registry_listener cRegistryListener = {Global, GlobalRemove};

uint32_t Now() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

int Pointer(int AArgc, char** AArgv) {
    if (AArgc < 4)
        return 2;
    const uint32_t width = static_cast<uint32_t>(std::atoi(AArgv[2]));
    const uint32_t height = static_cast<uint32_t>(std::atoi(AArgv[3]));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "no compositor\n";
        return 1;
    }
    TRegistry registry;
    wl_registry* globals = wl_display_get_registry(display);
    wl_registry_add_listener(globals, &cRegistryListener, &registry);
    wl_display_roundtrip(display);
    if (!registry.Manager) {
        std::cerr << "the compositor has no virtual pointer\n";
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(registry.Manager, registry.Seat);
    wl_display_roundtrip(display);
    // Clients learn of the new pointer and ask for it before anything moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 4; i < AArgc; ++i) {
        const std::string command = AArgv[i];
        if (command == "move" && i + 2 < AArgc) {
            const uint32_t x = static_cast<uint32_t>(std::atoi(AArgv[i + 1]));
            const uint32_t y = static_cast<uint32_t>(std::atoi(AArgv[i + 2]));
            i += 2;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), x, y, width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "press" || command == "release") {
            zwlr_virtual_pointer_v1_button(pointer, Now(), BTN_LEFT,
                                           command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                              : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "sleep" && i + 1 < AArgc) {
            wl_display_flush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(AArgv[++i])));
        } else {
            std::cerr << "unknown pointer command " << command << "\n";
            return 2;
        }
        wl_display_roundtrip(display);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    zwlr_virtual_pointer_manager_v1_destroy(registry.Manager);
    if (registry.Seat)
        wl_seat_destroy(registry.Seat);
    wl_registry_destroy(globals);
    wl_display_disconnect(display);
    return 0;
}

// Red top left, green top right, blue bottom left, white bottom right.
const unsigned char* QuadrantColour(int AX, int AY, int AWidth, int AHeight) {
    static const unsigned char colours[4][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {230, 230, 230}};
    return colours[(AY >= AHeight / 2 ? 2 : 0) + (AX >= AWidth / 2 ? 1 : 0)];
}

int Quadrants(int AArgc, char** AArgv) {
    if (AArgc != 5)
        return 2;
    const int width = std::atoi(AArgv[3]), height = std::atoi(AArgv[4]);
    FILE* file = std::fopen(AArgv[2], "wb");
    if (!file)
        return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fclose(file);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            std::memcpy(&row[size_t(x) * 3], QuadrantColour(x, y, width, height), 3);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return 0;
}

struct TWindow {
    wl_compositor* Compositor = nullptr;
    wl_shm* Shm = nullptr;
    xdg_wm_base* WmBase = nullptr;
    zwp_idle_inhibit_manager_v1* Inhibit = nullptr; ///< for the window that holds an inhibitor
    int Width = 0, Height = 0;
    bool Configured = false;
};

void WindowGlobal(void* AData, wl_registry* ARegistry, uint32_t AName, const char* AInterface, uint32_t) {
    auto* window = static_cast<TWindow*>(AData);
    if (std::strcmp(AInterface, wl_compositor_interface.name) == 0)
        window->Compositor =
            static_cast<wl_compositor*>(wl_registry_bind(ARegistry, AName, &wl_compositor_interface, 1));
    else if (std::strcmp(AInterface, wl_shm_interface.name) == 0)
        window->Shm = static_cast<wl_shm*>(wl_registry_bind(ARegistry, AName, &wl_shm_interface, 1));
    else if (std::strcmp(AInterface, xdg_wm_base_interface.name) == 0)
        window->WmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(ARegistry, AName, &xdg_wm_base_interface, 1));
    else if (std::strcmp(AInterface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        window->Inhibit = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(ARegistry, AName, &zwp_idle_inhibit_manager_v1_interface, 1));
}
const wl_registry_listener cWindowRegistryListener = {WindowGlobal, GlobalRemove};

void Ping(void*, xdg_wm_base* AWmBase, uint32_t ASerial) {
    xdg_wm_base_pong(AWmBase, ASerial);
}
const xdg_wm_base_listener cWmBaseListener = {Ping};
void SurfaceConfigure(void* AData, xdg_surface* ASurface, uint32_t ASerial) {
    xdg_surface_ack_configure(ASurface, ASerial);
    static_cast<TWindow*>(AData)->Configured = true;
}
const xdg_surface_listener cSurfaceListener = {SurfaceConfigure};
void ToplevelConfigure(void* AData, xdg_toplevel*, int32_t AWidth, int32_t AHeight, wl_array*) {
    auto* window = static_cast<TWindow*>(AData);
    if (AWidth > 0 && AHeight > 0) {
        window->Width = AWidth;
        window->Height = AHeight;
    }
}
void ToplevelClose(void*, xdg_toplevel*) {
}
// Bound at version 1: the later events never come.
const xdg_toplevel_listener cToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr, nullptr};

int FullScreenWindow(int AArgc, char**) {
    if (AArgc != 2)
        return 2;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "no compositor\n";
        return 1;
    }
    TWindow window;
    wl_registry* globals = wl_display_get_registry(display);
    wl_registry_add_listener(globals, &cWindowRegistryListener, &window);
    wl_display_roundtrip(display);
    if (!window.Compositor || !window.Shm || !window.WmBase) {
        std::cerr << "the compositor has no xdg-shell\n";
        return 1;
    }
    xdg_wm_base_add_listener(window.WmBase, &cWmBaseListener, nullptr);
    wl_surface* surface = wl_compositor_create_surface(window.Compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(window.WmBase, surface);
    xdg_surface_add_listener(shellSurface, &cSurfaceListener, &window);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &cToplevelListener, &window);
    xdg_toplevel_set_title(toplevel, "quadrants");
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(surface);
    while (!window.Configured || window.Width == 0)
        if (wl_display_dispatch(display) < 0)
            return 1;
    const int width = window.Width, height = window.Height, stride = width * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    const int fd = memfd_create("quadrants", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        return 1;
    auto* pixels =
        static_cast<unsigned char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (pixels == MAP_FAILED)
        return 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* colour = QuadrantColour(x, y, width, height);
            unsigned char* to = pixels + size_t(y) * size_t(stride) + size_t(x) * 4;
            to[0] = colour[2]; // XRGB8888 in memory: blue, green, red, unused
            to[1] = colour[1];
            to[2] = colour[0];
            to[3] = 0xff;
        }
    wl_shm_pool* pool = wl_shm_create_pool(window.Shm, fd, static_cast<int32_t>(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

// A mapped, visible window: compositors honour an inhibitor only on a surface the user can see.
int Inhibit() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::cerr << "no compositor\n";
        return 1;
    }
    TWindow g;
    wl_registry* globals = wl_display_get_registry(display);
    wl_registry_add_listener(globals, &cWindowRegistryListener, &g);
    wl_display_roundtrip(display);
    if (!g.Compositor || !g.Shm || !g.WmBase || !g.Inhibit) {
        std::cerr << "the compositor lacks a compositor, shm, xdg shell or idle-inhibit\n";
        return 1;
    }
    xdg_wm_base_add_listener(g.WmBase, &cWmBaseListener, nullptr);
    wl_surface* surface = wl_compositor_create_surface(g.Compositor);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(g.WmBase, surface);
    xdg_surface_add_listener(xdgSurface, &cSurfaceListener, &g);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &cToplevelListener, &g);
    xdg_toplevel_set_title(toplevel, "video");
    wl_surface_commit(surface);
    while (!g.Configured && wl_display_dispatch(display) >= 0) {
    }
    constexpr int side = 64, stride = side * 4, size = stride * side;
    const int fd = memfd_create("inhibit", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return 1;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memset(pixels, 0x80, size);
    wl_shm_pool* pool = wl_shm_create_pool(g.Shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, side, side, stride, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_commit(surface);
    zwp_idle_inhibit_manager_v1_create_inhibitor(g.Inhibit, surface);
    wl_display_roundtrip(display);
    std::cout << "inhibiting" << std::endl;
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}

#if VORLGL_CLIENT_X11
// An 8-bit channel value placed in a visual's channel mask. On a deeper visual (10 bits) it is the
// smallest value that reads back as the same 8 bits, so a capture of the screen holds the PNG's bytes.
unsigned long MaskedChannel(unsigned char AValue, unsigned long AMask) {
    int shift = 0;
    while (AMask && !((AMask >> shift) & 1))
        ++shift;
    const unsigned long max = AMask >> shift;
    return ((AValue * max + 254) / 255) << shift;
}

// The quadrants as the X root window's background, pixel for pixel what the PNG holds, so that a saver
// on X11 captures the same desktop as one on Wayland. The server keeps the background after we leave.
int X11Quadrants(int AArgc, char** AArgv) {
    if (AArgc != 4)
        return 2;
    const int width = std::atoi(AArgv[2]), height = std::atoi(AArgv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (!display || width <= 0 || height <= 0)
        return 1;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(display, screen));
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image) {
        XCloseDisplay(display);
        return 1;
    }
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(height)));
    const Visual* visual = DefaultVisual(display, screen);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* c = QuadrantColour(x, y, width, height);
            XPutPixel(image, x, y,
                      MaskedChannel(c[0], visual->red_mask) | MaskedChannel(c[1], visual->green_mask) |
                          MaskedChannel(c[2], visual->blue_mask));
        }
    const Pixmap pixmap =
        XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height), depth);
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    XDestroyImage(image);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}

// A channel of APixel under AMask, as 8 bits.
unsigned char ChannelByte(unsigned long APixel, unsigned long AMask) {
    int shift = 0;
    while (AMask && !((AMask >> shift) & 1))
        ++shift;
    const unsigned long max = AMask >> shift;
    return max ? static_cast<unsigned char>(((APixel & AMask) >> shift) * 255 / max) : 0;
}

int X11Shot(int AArgc, char** AArgv) {
    if (AArgc != 3)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const unsigned width = static_cast<unsigned>(DisplayWidth(display, screen)),
                   height = static_cast<unsigned>(DisplayHeight(display, screen));
    XImage* image = XGetImage(display, RootWindow(display, screen), 0, 0, width, height, AllPlanes, ZPixmap);
    FILE* file = image ? std::fopen(AArgv[2], "wb") : nullptr;
    if (file) {
        std::fprintf(file, "P6\n%u %u\n255\n", width, height);
        std::vector<unsigned char> row(size_t(width) * 3);
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
                row[x * 3] = ChannelByte(pixel, visual->red_mask);
                row[x * 3 + 1] = ChannelByte(pixel, visual->green_mask);
                row[x * 3 + 2] = ChannelByte(pixel, visual->blue_mask);
            }
            std::fwrite(row.data(), 1, row.size(), file);
        }
        std::fclose(file);
    }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return file ? 0 : 1;
}

#endif

struct TPpm {
    int Width = 0, Height = 0;
    std::vector<unsigned char> Pixels;
    bool Load(const char* APath) {
        std::ifstream in(APath, std::ios::binary);
        std::string magic;
        int max = 0;
        in >> magic >> Width >> Height >> max;
        in.get();
        if (magic != "P6" || max != 255 || Width <= 0 || Height <= 0)
            return false;
        Pixels.resize(size_t(Width) * size_t(Height) * 3);
        in.read(reinterpret_cast<char*>(Pixels.data()), static_cast<std::streamsize>(Pixels.size()));
        return bool(in);
    }
    const unsigned char* At(int AX, int AY) const {
        return &Pixels[(size_t(AY) * size_t(Width) + size_t(AX)) * 3];
    }
};

// The textured ring and bars: bronze, red above green above blue.
bool IsBronze(const unsigned char* P) {
    return P[0] > 120 && P[0] > P[1] + 20 && P[1] > P[2] + 20;
}
// Fire: bright, red and green high.
bool IsFlame(const unsigned char* P) {
    return P[0] > 200 && P[1] > 150;
}

// Kinds of pixel the test counts: the scene's colours, anything light (a pointer over black), and
// anything but the desktop's green (a pointer over the green quadrant).
bool Matches(const std::string& AKind, const unsigned char* P) {
    if (AKind == "bronze")
        return IsBronze(P);
    if (AKind == "flame")
        return IsFlame(P);
    if (AKind == "light")
        return P[0] + P[1] + P[2] >= 150;
    if (AKind == "red")
        return P[0] > 150 && P[1] < 120 && P[2] < 120;
    if (AKind == "green")
        return P[1] > 150 && P[0] < 120 && P[2] < 120;
    return !(P[1] > 150 && P[0] < 120 && P[2] < 120); // "nongreen"
}

int Pixel(int AArgc, char** AArgv) {
    TPpm image;
    if (AArgc != 5 || !image.Load(AArgv[2]))
        return 2;
    const unsigned char* p = image.At(std::atoi(AArgv[3]), std::atoi(AArgv[4]));
    std::cout << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << "\n";
    return 0;
}

int Count(int AArgc, char** AArgv) {
    TPpm image;
    if (AArgc != 8 || !image.Load(AArgv[2]))
        return 2;
    const int x0 = std::atoi(AArgv[3]), y0 = std::atoi(AArgv[4]), w = std::atoi(AArgv[5]),
              h = std::atoi(AArgv[6]);
    const std::string kind = AArgv[7];
    int count = 0;
    for (int y = y0; y < y0 + h && y < image.Height; ++y)
        for (int x = x0; x < x0 + w && x < image.Width; ++x)
            count += Matches(kind, image.At(x, y));
    std::cout << count << "\n";
    return 0;
}

int Same(int AArgc, char** AArgv) {
    TPpm a, b;
    if (AArgc != 8 || !a.Load(AArgv[2]) || !b.Load(AArgv[3]))
        return 2;
    const int x0 = std::atoi(AArgv[4]), y0 = std::atoi(AArgv[5]), w = std::atoi(AArgv[6]),
              h = std::atoi(AArgv[7]);
    for (int y = y0; y < y0 + h && y < a.Height && y < b.Height; ++y)
        for (int x = x0; x < x0 + w && x < a.Width && x < b.Width; ++x)
            if (std::memcmp(a.At(x, y), b.At(x, y), 3) != 0)
                return 1;
    return 0;
}

int First(int AArgc, char** AArgv) {
    TPpm image;
    if (AArgc != 8 || !image.Load(AArgv[2]))
        return 2;
    const int dx = std::atoi(AArgv[5]), dy = std::atoi(AArgv[6]);
    const std::string kind = AArgv[7];
    if (dx == 0 && dy == 0)
        return 2;
    for (int x = std::atoi(AArgv[3]), y = std::atoi(AArgv[4]);
         x >= 0 && y >= 0 && x < image.Width && y < image.Height; x += dx, y += dy)
        if (Matches(kind, image.At(x, y))) {
            std::cout << x << " " << y << "\n";
            return 0;
        }
    std::cout << "none\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "pointer")
        return Pointer(argc, argv);
    if (command == "inhibit")
        return Inhibit();
    if (command == "quadrants")
        return Quadrants(argc, argv);
    if (command == "window")
        return FullScreenWindow(argc, argv);
#if VORLGL_CLIENT_X11
    if (command == "x11-quadrants")
        return X11Quadrants(argc, argv);
    if (command == "x11-shot")
        return X11Shot(argc, argv);
#endif
    if (command == "pixel")
        return Pixel(argc, argv);
    if (command == "count")
        return Count(argc, argv);
    if (command == "same")
        return Same(argc, argv);
    if (command == "first")
        return First(argc, argv);
    std::cerr << "usage: wayland_test_client "
                 "pointer|quadrants|window|x11-quadrants|x11-shot|pixel|count|same|first ...\n";
    return 2;
}
