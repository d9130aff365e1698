#pragma once
// The GLX entry points the platform layer calls, read from the OpenGL library the engine loaded, and the
// window-system binding that fills the engine's WGL-named slots from GLX.
//
// Like the OpenGL table, each pointer is named as its function and lives in namespace vorlgl, so platform
// code in that namespace calls glXSwapBuffers(display, window) unqualified. The pointers are read when the
// libraries load (LoadGLLibraries) and cleared when they are released.

#include "gl/gl_api.h" // first: it keeps glext.h out before glx.h pulls gl.h in

// glxext.h needs glext.h's types; glx.h itself has every GLX 1.4 name and GLX_MESA_swap_control.
#ifndef GLX_GLXEXT_LEGACY
#define GLX_GLXEXT_LEGACY 1
#endif
#include <GL/glx.h>

#ifndef GLX_SWAP_INTERVAL_EXT
#define GLX_SWAP_INTERVAL_EXT 0x20F1
#define GLX_MAX_SWAP_INTERVAL_EXT 0x20F2
#endif
#ifndef GLX_SAMPLE_BUFFERS_ARB
#define GLX_SAMPLE_BUFFERS_ARB 100000
#define GLX_SAMPLES_ARB 100001
#endif

namespace vorlgl {

// GLX 1.0 to 1.4 functions, exported by libGL.
#define VORLGL_GLX_ENTRY_POINTS(X)                                                                           \
    X(glXChooseFBConfig)                                                                                     \
    X(glXGetFBConfigs)                                                                                       \
    X(glXGetVisualFromFBConfig)                                                                              \
    X(glXGetFBConfigAttrib)                                                                                  \
    X(glXCreateNewContext)                                                                                   \
    X(glXCreateContext)                                                                                      \
    X(glXChooseVisual)                                                                                       \
    X(glXGetConfig)                                                                                          \
    X(glXMakeCurrent)                                                                                        \
    X(glXMakeContextCurrent)                                                                                 \
    X(glXSwapBuffers)                                                                                        \
    X(glXDestroyContext)                                                                                     \
    X(glXIsDirect)                                                                                           \
    X(glXQueryExtension)                                                                                     \
    X(glXQueryExtensionsString)                                                                              \
    X(glXQueryVersion)                                                                                       \
    X(glXQueryContext)                                                                                       \
    X(glXQueryDrawable)                                                                                      \
    X(glXGetCurrentContext)                                                                                  \
    X(glXGetCurrentDisplay)                                                                                  \
    X(glXGetCurrentDrawable)

#define VORLGL_DECLARE_GLX_ENTRY(Name) extern decltype(&::Name) Name;
VORLGL_GLX_ENTRY_POINTS(VORLGL_DECLARE_GLX_ENTRY)
#undef VORLGL_DECLARE_GLX_ENTRY

// Swap-interval extensions, read through glXGetProcAddressARB; non-null does not mean the server has
// them: GLX_EXT_swap_control / GLX_MESA_swap_control in the extension string says so.
namespace glxsig {
void glXSwapIntervalEXT(Display* dpy, GLXDrawable drawable, int interval); // types the pointer; never defined
} // namespace glxsig
extern decltype(&glxsig::glXSwapIntervalEXT) glXSwapIntervalEXT;
extern decltype(&::glXSwapIntervalMESA) glXSwapIntervalMESA;
extern decltype(&::glXGetSwapIntervalMESA) glXGetSwapIntervalMESA;

/// Installs the GLX window-system binding into the engine (idempotent). It runs when this module
/// initialises; call it again after a test replaced the binding.
void InstallGlxBinding();

/// What fills the wglGetExtensionsStringARB slot: the GLX extension string of the current context's display
/// and screen; null when no context is current.
const char* GlxExtensionsString();

} // namespace vorlgl
