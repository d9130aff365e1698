// EGL entry points and the window-system slots they fill.
#include "platform/wayland/egl_api.h"

#include <dlfcn.h>
#include <map>

namespace vorlgl {

// The header's list expands here into one null pointer per entry point. decltype takes the type
// from the EGL header without referring to the function itself, so the program needs no link to
// libEGL.
#define VORLGL_DEFINE_EGL_ENTRY(Name) decltype(&::Name) Name = nullptr;
VORLGL_EGL_ENTRY_POINTS(VORLGL_DEFINE_EGL_ENTRY)
#undef VORLGL_DEFINE_EGL_ENTRY
EGLDisplay (*eglGetPlatformDisplay)(EGLenum, void*, const EGLAttrib*) = nullptr;

std::string EGLLibraryName = "libEGL.so.1";

namespace {

void* GEglLibrary = nullptr;

// EGL has no query for the swap interval: what was last set on each surface, 1 (EGL's default)
// for one never set.
std::map<EGLSurface, int> GSwapIntervals;

// The result is dropped here; EglDisplay calls LoadEGLLibrary again and throws when it fails.
void LoadEglCore() {
    LoadEGLLibrary();
}

// Only the remembered intervals go; the library handle and the entry points stay.
void UnloadEgl() {
    GSwapIntervals.clear();
}

// Returns 1 or 0 as the WGL function does. The interval belongs to the current draw surface, so
// without one the call fails, and it is remembered only after EGL accepted it.
int EglSwapInterval(int AInterval) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE || AInterval < 0)
        return 0;
    if (!eglSwapInterval(display, AInterval))
        return 0;
    GSwapIntervals[surface] = AInterval;
    return 1;
}

// With no current surface the lookup finds nothing, since EglSwapInterval never stores that key,
// and the answer is 1.
int EglGetSwapInterval() {
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    auto it = GSwapIntervals.find(surface);
    return it == GSwapIntervals.end() ? 1 : it->second;
}

void LoadEglWglSlots() {
    // These pointers stay null until the library is loaded; the slots are then left as they were.
    if (!eglGetCurrentDisplay || !eglGetCurrentSurface || !eglSwapInterval)
        return;
    wglGetExtensionsStringARB = &EglWglExtensionsString;
    wglSwapIntervalEXT = &EglSwapInterval;
    wglGetSwapIntervalEXT = &EglGetSwapInterval;
}

const TWindowSystemBinding cEglBinding = {&LoadEglCore, &UnloadEgl, &LoadEglWglSlots};

} // namespace

bool LoadEGLLibrary() {
    if (GEglLibrary && eglGetDisplay)
        return true;
    if (!GEglLibrary)
        GEglLibrary = dlopen(EGLLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!GEglLibrary)
        return false;
#define VORLGL_LOAD_EGL_ENTRY(Name) Name = reinterpret_cast<decltype(Name)>(dlsym(GEglLibrary, #Name));
    // A symbol the library lacks leaves its pointer null. The result below covers just the calls
    // needed to make and show a context, so callers test others, such as eglGetPlatformDisplay,
    // before use.
    VORLGL_EGL_ENTRY_POINTS(VORLGL_LOAD_EGL_ENTRY)
#undef VORLGL_LOAD_EGL_ENTRY
    eglGetPlatformDisplay =
        reinterpret_cast<decltype(eglGetPlatformDisplay)>(dlsym(GEglLibrary, "eglGetPlatformDisplay"));
    return eglGetDisplay && eglInitialize && eglBindAPI && eglChooseConfig && eglCreateContext &&
           eglCreateWindowSurface && eglMakeCurrent && eglSwapBuffers && eglDestroySurface &&
           eglDestroyContext;
}

void InstallEglBinding() {
    // CreateForDevice comes here for each context, so a binding already in place is left alone.
    if (WindowSystemBinding() != &cEglBinding)
        SetWindowSystemBinding(&cEglBinding);
}

const char* EglWglExtensionsString() {
    // The pointer itself is tested first, as it is null before the library is loaded.
    if (!eglGetCurrentContext || eglGetCurrentContext() == nullptr)
        return nullptr;
    // Every EGL 1.4 display has these: swap control (eglSwapInterval), configurations with their
    // attributes and multisampling, and pbuffer surfaces.
    return "WGL_ARB_extensions_string WGL_ARB_multisample WGL_ARB_pbuffer WGL_ARB_pixel_format "
           "WGL_EXT_swap_control";
}

} // namespace vorlgl
