#include "platform/wayland/egl_context.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "platform/wayland/egl_api.h"
#include "platform/wayland/frame_callbacks.h"
#include "platform/wayland/wayland_windows.h"

#include <algorithm>
#include <cstring>

namespace vorlgl {

namespace {

EGLDisplay GEglDisplay = EGL_NO_DISPLAY;
bool GEglCompatibilityProfile = false;

// Every EGL context with a native context, in creation order: a new one joins the share group of
// the first, because EGL fixes sharing at creation, as GLX does.
std::vector<TEGLContext*> GNativeContexts;
int GLastShareGroup = 0;

/// Per-channel minimum for a colour depth: 24 bits ask 8 per channel, 16 ask 5.
int ChannelBits(int AColorBits) {
    return std::min(8, AColorBits / 3);
}

int ConfigAttrib(EGLConfig AConfig, EGLint AAttribute) {
    EGLint value = 0;
    eglGetConfigAttrib(GEglDisplay, AConfig, AAttribute, &value);
    return value;
}

bool HasWord(const char* AList, const char* AName) {
    if (!AList)
        return false;
    const size_t length = std::strlen(AName);
    for (const char* p = AList; (p = std::strstr(p, AName)) != nullptr; p += length)
        if ((p == AList || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' '))
            return true;
    return false;
}

/// The process's EGL display on the Wayland connection, initialised once for OpenGL.
EGLDisplay EglDisplay() {
    if (GEglDisplay != EGL_NO_DISPLAY)
        return GEglDisplay;
    if (!LoadEGLLibrary())
        throw EOSError("Cannot load the EGL library " + EGLLibraryName);
    wl_display* native = WaylandDisplay();
    if (!native)
        throw EGLContext("An EGL context needs the Wayland connection");
    EGLDisplay display = eglGetPlatformDisplay
                             ? eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, native, nullptr)
                             : eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(native));
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        throw EOSError(Format("Cannot initialise EGL on the Wayland display (EGL error 0x%x)",
                              eglGetError ? eglGetError() : 0));
    if (!HasWord(eglQueryString(display, EGL_CLIENT_APIS), "OpenGL"))
        throw EOSError("The EGL library offers no desktop OpenGL");
    GEglCompatibilityProfile =
        major > 1 || minor >= 5 || HasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_create_context");
    GEglDisplay = display;
    return display;
}

/// Closes the context drawing into a window (or a window below it) before the window goes.
void OnWindowDestroying(TWindowHandle AWindow) {
    for (TEGLContext* context : std::vector<TEGLContext*>(GNativeContexts)) {
        if (std::find(GNativeContexts.begin(), GNativeContexts.end(), context) == GNativeContexts.end())
            continue;
        if (!IsWaylandWindowOrDescendant(AWindow, context->DrawableWindow()))
            continue;
        try {
            context->CloseContext();
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
}

int GDestroyHook = 0;

} // namespace

std::unique_ptr<TGLDevice> NewEGLWindowDevice(TWindowHandle AWindow) {
    auto device = std::make_unique<TEGLDevice>();
    device->Window = AWindow;
    return device;
}

void RegisterEGLContextClass() {
    InstallEglBinding();
    TGLContextManager::RegisterContextClass("TEGLContext", [] { return new TEGLContext; });
}

TEGLContext::TEGLContext() = default;

TEGLContext::~TEGLContext() {
    if (HasContext()) {
        try {
            CloseContext();
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
    GNativeContexts.erase(std::remove(GNativeContexts.begin(), GNativeContexts.end(), this),
                          GNativeContexts.end());
}

int TEGLContext::CountConfigs(void* ADisplay, void*& AConfig) {
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(static_cast<EGLDisplay>(ADisplay), FIntAttributes.data(), &config, 1, &count) ||
        count < 1)
        return 0;
    AConfig = config;
    return count;
}

void* TEGLContext::ChooseConfig(void* ADisplay) {
    // The request as the GLX choice makes it, in EGL's names. No alpha unless asked for: the
    // compositor would blend a surface with alpha over the desktop.
    FIntAttributes = {EGL_NONE};
    SetAttribute(EGL_SURFACE_TYPE, EGL_WINDOW_BIT);
    SetAttribute(EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT);
    SetAttribute(EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER);
    // "Hardware accelerated" is a configuration without the slow caveat.
    SetAttribute(EGL_CONFIG_CAVEAT, EGL_NONE);
    const int channel = ChannelBits(ColorBitCount());
    SetAttribute(EGL_RED_SIZE, channel);
    SetAttribute(EGL_GREEN_SIZE, channel);
    SetAttribute(EGL_BLUE_SIZE, channel);
    if (AlphaBitCount() > 0)
        SetAttribute(EGL_ALPHA_SIZE, AlphaBitCount());
    SetAttribute(EGL_DEPTH_SIZE, DepthBitCount());
    if (StencilBitCount() > 0)
        SetAttribute(EGL_STENCIL_SIZE, StencilBitCount());
    const TGLAntiAliasing aa = AntiAliasingMode();
    if (aa == TGLAntiAliasing::aaNone) {
        SetAttribute(EGL_SAMPLE_BUFFERS, 0);
    } else if (aa != TGLAntiAliasing::aaDefault) {
        SetAttribute(EGL_SAMPLE_BUFFERS, 1);
        SetAttribute(EGL_SAMPLES, (aa == TGLAntiAliasing::aa2x || aa == TGLAntiAliasing::aa2xHQ) ? 2 : 4);
    }
    void* config = nullptr;
    int n = CountConfigs(ADisplay, config);
    if (n == 0 && aa != TGLAntiAliasing::aaDefault) {
        RemoveAttribute(EGL_SAMPLE_BUFFERS);
        RemoveAttribute(EGL_SAMPLES);
        n = CountConfigs(ADisplay, config);
    }
    if (n == 0 && DepthBitCount() >= 32) {
        SetAttribute(EGL_DEPTH_SIZE, 24);
        n = CountConfigs(ADisplay, config);
    }
    if (n == 0 && DepthBitCount() >= 24) {
        SetAttribute(EGL_DEPTH_SIZE, 16);
        n = CountConfigs(ADisplay, config);
    }
    if (n == 0 && ColorBitCount() >= 24) {
        for (int name : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE})
            SetAttribute(name, 5);
        n = CountConfigs(ADisplay, config);
    }
    if (n == 0) {
        for (int name : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE})
            SetAttribute(name, channel);
        SetAttribute(EGL_DEPTH_SIZE, DepthBitCount());
        RemoveAttribute(EGL_CONFIG_CAVEAT);
        n = CountConfigs(ADisplay, config);
    }
    return n == 0 ? nullptr : config;
}

void TEGLContext::CreateForDevice(TGLDevice* ADevice) {
    auto* device = dynamic_cast<TEGLDevice*>(ADevice);
    if (!device || !device->Window)
        throw EGLContext("An EGL context needs a Wayland window device");
    if (!LoadGLLibraries())
        throw EOSError("Cannot load the OpenGL libraries (" + OpenGLLibraryName + ", " + GLULibraryName +
                       ")");
    InstallEglBinding();
    const EGLDisplay display = EglDisplay();
    if (!eglBindAPI(EGL_OPENGL_API))
        throw EOSError("The EGL library offers no desktop OpenGL");
    ClearGLErrors(7);
    auto* config = static_cast<EGLConfig>(ChooseConfig(display));
    if (!config)
        throw EOSError("No OpenGL framebuffer configuration fits the request");
    wl_egl_window* native = WaylandEglWindow(device->Window);
    if (!native)
        throw EOSError("Cannot create the window to render into");
    EGLSurface surface =
        eglCreateWindowSurface(display, config, reinterpret_cast<EGLNativeWindowType>(native), nullptr);
    if (surface == EGL_NO_SURFACE)
        throw EOSError(Format("Cannot create the OpenGL surface (EGL error 0x%x)", eglGetError()));
    SetAccelerationKind(ConfigAttrib(config, EGL_CONFIG_CAVEAT) == EGL_SLOW_CONFIG
                            ? TContextAcceleration::accSoftware
                            : TContextAcceleration::accHardware);
    TEGLContext* partner = nullptr;
    for (TEGLContext* live : GNativeContexts)
        if (live != this && live->FContext) {
            partner = live;
            break;
        }
    // A compatibility context: the engine speaks OpenGL 1.1.
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    const EGLint* attributes = GEglCompatibilityProfile ? compatibility : nullptr;
    ::EGLContext context =
        eglCreateContext(display, config, partner ? partner->FContext : nullptr, attributes);
    if (!context && partner) {
        partner = nullptr;
        context = eglCreateContext(display, config, nullptr, attributes);
    }
    if (!context) {
        const EGLint error = eglGetError();
        eglDestroySurface(display, surface);
        SetAccelerationKind(TContextAcceleration::accUnknown);
        throw EOSError(Format("Cannot create the OpenGL context (EGL error 0x%x)", error));
    }
    FContext = context;
    FSurface = surface;
    FConfig = config;
    FWindow = device->Window;
    WaylandWindowSize(FWindow, FSurfaceWidth, FSurfaceHeight);
    FConfigId = ConfigAttrib(config, EGL_CONFIG_ID);
    FShareGroup = partner ? partner->FShareGroup : ++GLastShareGroup;
    if (GNativeContexts.empty() && !GDestroyHook)
        GDestroyHook = AddWindowDestroyHook(&OnWindowDestroying);
    GNativeContexts.push_back(this);
    // The next activation reads the capabilities of this configuration's driver.
    LastPixelFormat = 0;
}

void TEGLContext::FollowWindowSize() {
    int width = 0, height = 0;
    if (!WaylandWindowSize(FWindow, width, height) || (width == FSurfaceWidth && height == FSurfaceHeight))
        return;
    // Mesa's software rasteriser keeps drawing at the size the surface was made with when its
    // wl_egl_window is resized (it hands over buffers of the new size, filled only that far): a new
    // surface on the window draws at its new size. A window holds one surface at a time.
    eglMakeCurrent(GEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, nullptr);
    eglDestroySurface(GEglDisplay, FSurface);
    FSurface =
        eglCreateWindowSurface(GEglDisplay, static_cast<EGLConfig>(FConfig),
                               reinterpret_cast<EGLNativeWindowType>(WaylandEglWindow(FWindow)), nullptr);
    if (FSurface == EGL_NO_SURFACE) {
        FSurface = nullptr;
        throw EGLContext(Format("Cannot remake the OpenGL surface (EGL error 0x%x)", eglGetError()));
    }
    FSurfaceWidth = width;
    FSurfaceHeight = height;
}

void TEGLContext::MakeCurrent() {
    FollowWindowSize();
    if (!eglMakeCurrent(GEglDisplay, FSurface, FSurface, FContext))
        throw EGLContext(Format("Context activation failed: %X", eglGetError()));
    ContextMadeCurrent(FConfigId);
}

void TEGLContext::ReleaseCurrent() {
    if (!eglMakeCurrent(GEglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, nullptr))
        throw Exception("Context deactivation failed");
}

void TEGLContext::ShareObjectsWith(TGLContext* AOther) {
    auto* other = dynamic_cast<TEGLContext*>(AOther);
    if (!other)
        throw Exception("Incompatible contexts");
    if (other->FShareGroup != FShareGroup)
        throw EGLContext("Contexts created apart cannot share their lists");
}

void TEGLContext::ReleaseNativeContext() {
    ::EGLContext context = FContext;
    EGLSurface surface = FSurface;
    FContext = nullptr;
    FSurface = nullptr;
    FWindow = 0;
    FConfigId = 0;
    FShareGroup = 0;
    GNativeContexts.erase(std::remove(GNativeContexts.begin(), GNativeContexts.end(), this),
                          GNativeContexts.end());
    if (GNativeContexts.empty() && GDestroyHook) {
        RemoveWindowDestroyHook(GDestroyHook);
        GDestroyHook = 0;
    }
    bool failed = false;
    if (surface)
        failed |= !eglDestroySurface(GEglDisplay, surface);
    if (context)
        failed |= !eglDestroyContext(GEglDisplay, context);
    if (failed)
        throw EGLContext("Delete context failed");
}

void TEGLContext::Present() {
    if (FContext && FSurface && Flags().Contains(TContextFlag::cfDoubleBuffer)) {
        // Asked for before the swap, which commits the surface: the callback goes with this frame.
        WaylandFrameShown(FWindow);
        eglSwapBuffers(GEglDisplay, FSurface);
    }
}

} // namespace vorlgl
