#pragma once
// The EGL entry points the Wayland platform calls, read at run time from libEGL, and the
// window-system binding that fills the engine's WGL-named slots from EGL. OpenGL itself still comes
// from the engine's table (libGL dispatches to whichever EGL or GLX context is current).
//
// As with the OpenGL table, each pointer is named as its function and lives in namespace vorlgl.

#include "gl/gl_api.h" // first: it keeps glext.h out

#ifndef EGL_NO_X11
#define EGL_NO_X11 1 // the native types of the Wayland platform, no Xlib
#endif
#include <EGL/egl.h>

#include <string>

#ifndef EGL_PLATFORM_WAYLAND_KHR
#define EGL_PLATFORM_WAYLAND_KHR 0x31D8
#endif
#ifndef EGL_CONTEXT_OPENGL_PROFILE_MASK
#define EGL_CONTEXT_OPENGL_PROFILE_MASK 0x30FD
#define EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT 0x00000002
#endif

namespace vorlgl {

#define VORLGL_EGL_ENTRY_POINTS(X)                                                                           \
    X(eglGetProcAddress)                                                                                     \
    X(eglGetDisplay)                                                                                         \
    X(eglInitialize)                                                                                         \
    X(eglTerminate)                                                                                          \
    X(eglQueryString)                                                                                        \
    X(eglBindAPI)                                                                                            \
    X(eglChooseConfig)                                                                                       \
    X(eglGetConfigAttrib)                                                                                    \
    X(eglCreateContext)                                                                                      \
    X(eglDestroyContext)                                                                                     \
    X(eglCreateWindowSurface)                                                                                \
    X(eglDestroySurface)                                                                                     \
    X(eglMakeCurrent)                                                                                        \
    X(eglSwapBuffers)                                                                                        \
    X(eglSwapInterval)                                                                                       \
    X(eglGetError)                                                                                           \
    X(eglGetCurrentContext)                                                                                  \
    X(eglGetCurrentSurface)                                                                                  \
    X(eglGetCurrentDisplay)                                                                                  \
    X(eglReleaseThread)

#define VORLGL_DECLARE_EGL_ENTRY(Name) extern decltype(&::Name) Name;
VORLGL_EGL_ENTRY_POINTS(VORLGL_DECLARE_EGL_ENTRY)
#undef VORLGL_DECLARE_EGL_ENTRY
/// EGL 1.5's platform display, typed here: older headers lack it.
extern EGLDisplay (*eglGetPlatformDisplay)(EGLenum platform, void* native_display,
                                           const EGLAttrib* attrib_list);

/// Name of the EGL library; "libEGL.so.1" unless a setting changes it.
extern std::string EGLLibraryName;
/// Loads libEGL and reads its entry points; true when they are there (idempotent).
bool LoadEGLLibrary();

/// Makes the engine read its window-system slots through EGL (the Wayland platform does this at
/// start, in place of the GLX binding).
void InstallEglBinding();

/// What fills the wglGetExtensionsStringARB slot under EGL: the WGL names of what the current
/// display offers (swap control, configurations, multisampling, pbuffers); null with no context.
const char* EglWglExtensionsString();

} // namespace vorlgl
