/*
 * Works down from a frame-buffer configuration: its visual fixes the window's depth and colour
 * map, and the context comes from the same configuration so that it can be bound to that window. A
 * step that fails returns at once and leaves what was already made in the fields, where Close
 * finds it. The GL libraries must be loaded first, since the glX calls go through pointers filled
 * at run time.
 */
#include "display/glx_test_window.h"

namespace vorlgl::testing {

::testing::AssertionResult TGLXTestWindow::Open(Display* ADisplay, int AWidth, int AHeight) {
    // Stored before any step can fail, because Close does nothing without it.
    FDisplay = ADisplay;
    // The sizes are minimums, so a configuration with 24 depth bits also matches.
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              16,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(FDisplay, DefaultScreen(FDisplay), attributes, &count);
    if (!configs || count <= 0) {
        if (configs)
            XFree(configs);
        return ::testing::AssertionFailure()
               << "no double-buffered RGBA frame-buffer configuration with depth";
    }
    const GLXFBConfig config = configs[0];
    // Frees only the array; the configuration handle copied from it stays valid.
    XFree(configs);
    XVisualInfo* visual = glXGetVisualFromFBConfig(FDisplay, config);
    if (!visual)
        return ::testing::AssertionFailure() << "no visual for the frame-buffer configuration";
    const Window root = RootWindow(FDisplay, visual->screen);
    // A visual other than the root's needs its own colour map, or XCreateWindow fails with
    // BadMatch.
    FColormap = XCreateColormap(FDisplay, root, visual->visual, AllocNone);
    XSetWindowAttributes window{};
    window.colormap = FColormap;
    FWindow =
        XCreateWindow(FDisplay, root, 0, 0, static_cast<unsigned>(AWidth), static_cast<unsigned>(AHeight), 0,
                      visual->depth, InputOutput, visual->visual, CWColormap, &window);
    XFree(visual);
    FContext = glXCreateNewContext(FDisplay, config, GLX_RGBA_TYPE, nullptr, True);
    if (!FContext)
        return ::testing::AssertionFailure() << "glXCreateNewContext failed";
    if (!glXMakeContextCurrent(FDisplay, FWindow, FWindow, FContext))
        return ::testing::AssertionFailure() << "glXMakeContextCurrent failed";
    return ::testing::AssertionSuccess();
}

void TGLXTestWindow::Close() {
    if (!FDisplay)
        return;
    if (FContext) {
        // GLX puts off destroying a context while it is current, so it is unbound first.
        glXMakeContextCurrent(FDisplay, None, None, nullptr);
        glXDestroyContext(FDisplay, FContext);
        FContext = nullptr;
    }
    if (FWindow) {
        XDestroyWindow(FDisplay, FWindow);
        FWindow = 0;
    }
    if (FColormap) {
        XFreeColormap(FDisplay, FColormap);
        FColormap = 0;
    }
    // Makes a second Close, such as the destructor's, return before touching a display that may be
    // closed by then.
    FDisplay = nullptr;
}

} // namespace vorlgl::testing
