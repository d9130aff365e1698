#pragma once
// A raw GLX window for display tests that draw without the platform's viewer: a double-buffered RGBA
// window with a depth buffer and a GLX 1.3 context current on it.
// GoogleTest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "platform/x11/glx_api.h"

namespace vorlgl::testing {

/// The window, its colour map and its context; released, context first, by Close or the destructor.
class TGLXTestWindow {
public:
    TGLXTestWindow() = default;
    ~TGLXTestWindow() { Close(); }
    TGLXTestWindow(const TGLXTestWindow&) = delete;
    TGLXTestWindow& operator=(const TGLXTestWindow&) = delete;

    /// Makes the AWidth x AHeight window at (0, 0) on ADisplay (8 bits a channel, 16 depth bits) and
    /// makes its context current; a failure says which step failed. ADisplay must outlive Close.
    ::testing::AssertionResult Open(Display* ADisplay, int AWidth, int AHeight);
    /// Releases the context (no longer current), the window and the colour map.
    void Close();

    Window Handle() const { return FWindow; }
    GLXContext Context() const { return FContext; }

private:
    Display* FDisplay = nullptr;
    Colormap FColormap = 0;
    Window FWindow = 0;
    GLXContext FContext = nullptr;
};

} // namespace vorlgl::testing
