/*
 * Gives the engine an OpenGL context on a Wayland window through EGL. CreateForDevice takes the
 * EGL display that all these contexts share through WaylandEglState, picks a configuration, makes
 * the surface and then the context, and stores them in the members only when all of them exist.
 * From then on each activation passes through MakeCurrent, which first replaces the surface if the
 * window has changed size, and Present shows the drawn frame. ReleaseNativeContext gives up the
 * surface and the context but leaves the shared display initialised.
 */
#include "platform/wayland/egl_context.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "platform/wayland/config_choice.h"
#include "platform/wayland/egl_api.h"
#include "platform/wayland/frame_callbacks.h"
#include "platform/wayland/wayland_windows.h"

#include <algorithm>

namespace vorlgl {

namespace {

/// Per-channel minimum for a colour depth: 24 bits ask 8 per channel, 16 ask 5.
int ChannelBits(int AColorBits) {
    // A depth of 32 would give 10 per channel, so the result is capped at 8.
    return std::min(8, AColorBits / 3);
}

// A failed query is not reported: the value then reads as 0.
int ConfigAttrib(EGLDisplay ADisplay, EGLConfig AConfig, EGLint AAttribute) {
    EGLint value = 0;
    eglGetConfigAttrib(ADisplay, AConfig, AAttribute, &value);
    return value;
}

/// The process's EGL display on the Wayland connection, initialised once for OpenGL.
EGLDisplay EglDisplay() {
    // The display is stored only at the very end, after every check has passed, so a call that
    // threw leaves nothing behind and the next one starts over.
    TEglDisplayState* state = WaylandEglState();
    if (state && state->Display)
        return state->Display;
    if (!LoadEGLLibrary())
        throw EOSError("Cannot load the EGL library " + EGLLibraryName);
    wl_display* native = WaylandDisplay();
    if (!native || !state)
        throw EGLContext("An EGL context needs the Wayland connection");
    // The platform call names Wayland outright; without it, the library has to work out from the
    // bare pointer which platform it belongs to.
    EGLDisplay display = eglGetPlatformDisplay
                             ? eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, native, nullptr)
                             : eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(native));
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        throw EOSError(Format("Cannot initialise EGL on the Wayland display (EGL error 0x%x)",
                              eglGetError ? eglGetError() : 0));
    if (!HasExtensionWord(eglQueryString(display, EGL_CLIENT_APIS), "OpenGL"))
        throw EOSError("The EGL library offers no desktop OpenGL");
    // The profile attribute exists from EGL 1.5 on or with this extension; elsewhere
    // eglCreateContext would refuse it as a bad attribute. So 1.5 gives true, and 1.4 gives true
    // only with the extension.
    state->CompatibilityProfile =
        major > 1 || minor >= 5 ||
        HasExtensionWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_create_context");
    state->Display = display;
    return display;
}

} // namespace

// Only records the handle; the surface and the context are made later, in CreateForDevice.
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

// Closing can throw, and an exception leaving a destructor would end the process, so it is handed
// to the application instead.
TEGLContext::~TEGLContext() {
    if (HasContext()) {
        try {
            CloseContext();
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
}

// Asks EGL twice, first for the number of matches and then for the matches themselves. AConfig is
// written only when the result is above 0.
int TEGLContext::CountConfigs(void* ADisplay, void*& AConfig) {
    auto* display = static_cast<EGLDisplay>(ADisplay);
    EGLint count = 0;
    if (!eglChooseConfig(display, FIntAttributes.data(), nullptr, 0, &count) || count < 1)
        return 0;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, FIntAttributes.data(), configs.data(), count, &count) || count < 1)
        return 0;
    // The second call sets count to the number it really wrote, so unused entries are cut off
    // before their channels are read.
    configs.resize(static_cast<size_t>(count));
    // EGL's order puts 10-bit configurations first where the compositor lists such formats.
    std::vector<TConfigChannels> channels;
    for (EGLConfig config : configs)
        channels.push_back({ConfigAttrib(display, config, EGL_RED_SIZE),
                            ConfigAttrib(display, config, EGL_GREEN_SIZE),
                            ConfigAttrib(display, config, EGL_BLUE_SIZE)});
    // channels was filled in the order of configs, so an index into one is valid for the other.
    AConfig = configs[static_cast<size_t>(PreferredConfigIndex(channels))];
    return count;
}

// Starts from the full request and loosens it step by step until something matches; null when even
// the last step finds nothing. FIntAttributes keeps the list as the last attempt left it.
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
    // EGL treats these sizes as minimums, so asking for 8 also matches 10-bit channels;
    // CountConfigs then chooses among the matches.
    SetAttribute(EGL_RED_SIZE, channel);
    SetAttribute(EGL_GREEN_SIZE, channel);
    SetAttribute(EGL_BLUE_SIZE, channel);
    if (AlphaBitCount() > 0)
        SetAttribute(EGL_ALPHA_SIZE, AlphaBitCount());
    SetAttribute(EGL_DEPTH_SIZE, DepthBitCount());
    if (StencilBitCount() > 0)
        SetAttribute(EGL_STENCIL_SIZE, StencilBitCount());
    // aaDefault sets neither sample attribute and so leaves multisampling to EGL's own order. The
    // two 2x modes ask for 2 samples, every other multisampling mode for 4.
    const TGLAntiAliasing aa = AntiAliasingMode();
    if (aa == TGLAntiAliasing::aaNone) {
        SetAttribute(EGL_SAMPLE_BUFFERS, 0);
    } else if (aa != TGLAntiAliasing::aaDefault) {
        SetAttribute(EGL_SAMPLE_BUFFERS, 1);
        SetAttribute(EGL_SAMPLES, (aa == TGLAntiAliasing::aa2x || aa == TGLAntiAliasing::aa2xHQ) ? 2 : 4);
    }
    void* config = nullptr;
    int n = CountConfigs(ADisplay, config);
    // Antialiasing is the first thing given up, and the later steps do not bring it back.
    if (n == 0 && aa != TGLAntiAliasing::aaDefault) {
        RemoveAttribute(EGL_SAMPLE_BUFFERS);
        RemoveAttribute(EGL_SAMPLES);
        n = CountConfigs(ADisplay, config);
    }
    // A depth of 32 is tried as 24 here and, if that fails too, as 16 in the next step; a request
    // for 24 goes straight to 16.
    if (n == 0 && DepthBitCount() >= 32) {
        SetAttribute(EGL_DEPTH_SIZE, 24);
        n = CountConfigs(ADisplay, config);
    }
    if (n == 0 && DepthBitCount() >= 24) {
        SetAttribute(EGL_DEPTH_SIZE, 16);
        n = CountConfigs(ADisplay, config);
    }
    // Colour drops to 5 bits per channel while the depth stays at its lowered value.
    if (n == 0 && ColorBitCount() >= 24) {
        for (int name : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE})
            SetAttribute(name, 5);
        n = CountConfigs(ADisplay, config);
    }
    // The last attempt restores the requested colour and depth and drops the caveat instead, which
    // lets slow configurations match. CreateForDevice then reports such a one as software
    // rendering.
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
    // The bound API is a per-thread setting that starts as OpenGL ES, so without this call
    // eglCreateContext would not make a desktop OpenGL context.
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
    SetAccelerationKind(ConfigAttrib(display, config, EGL_CONFIG_CAVEAT) == EGL_SLOW_CONFIG
                            ? TContextAcceleration::accSoftware
                            : TContextAcceleration::accHardware);
    // EGL fixes sharing at creation, as GLX does.
    auto* partner = static_cast<TEGLContext*>(FirstSharePartner([](const TGLContext& ALive) {
        auto* live = dynamic_cast<const TEGLContext*>(&ALive);
        return live && live->FContext;
    }));
    // A compatibility context: the engine speaks OpenGL 1.1.
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    const EGLint* attributes = WaylandEglState()->CompatibilityProfile ? compatibility : nullptr;
    ::EGLContext context =
        eglCreateContext(display, config, partner ? partner->FContext : nullptr, attributes);
    // When EGL refuses to share, the context is made on its own. Clearing partner matters beyond
    // this call, as NativeContextMade is told of it below.
    if (!context && partner) {
        partner = nullptr;
        context = eglCreateContext(display, config, nullptr, attributes);
    }
    if (!context) {
        // Read before the surface is destroyed, since each EGL call replaces the stored error. The
        // surface is still only a local here, so nothing else would free it.
        const EGLint error = eglGetError();
        eglDestroySurface(display, surface);
        SetAccelerationKind(TContextAcceleration::accUnknown);
        throw EOSError(Format("Cannot create the OpenGL context (EGL error 0x%x)", error));
    }
    FDisplay = display;
    FContext = context;
    FSurface = surface;
    FConfig = config;
    FWindow = device->Window;
    // The size the surface was made for, which FollowWindowSize compares with the window's.
    WaylandWindowSize(FWindow, FSurfaceWidth, FSurfaceHeight);
    FConfigId = ConfigAttrib(display, config, EGL_CONFIG_ID);
    NativeContextMade(partner);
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
    eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, nullptr);
    // A surface that is still current is only marked for destruction and would go on holding the
    // window, hence the release just before.
    eglDestroySurface(FDisplay, FSurface);
    FSurface =
        eglCreateWindowSurface(FDisplay, static_cast<EGLConfig>(FConfig),
                               reinterpret_cast<EGLNativeWindowType>(WaylandEglWindow(FWindow)), nullptr);
    if (FSurface == EGL_NO_SURFACE) {
        FSurface = nullptr;
        throw EGLContext(Format("Cannot remake the OpenGL surface (EGL error 0x%x)", eglGetError()));
    }
    // Recorded only once the new surface exists: after a failure the next activation tries again
    // as long as the window's size still differs.
    FSurfaceWidth = width;
    FSurfaceHeight = height;
}

// The size check comes first because it may release the context and replace FSurface.
void TEGLContext::MakeCurrent() {
    FollowWindowSize();
    if (!eglMakeCurrent(FDisplay, FSurface, FSurface, FContext))
        throw EGLContext(Format("Context activation failed: %X", eglGetError()));
    ContextMadeCurrent(FConfigId);
}

void TEGLContext::ReleaseCurrent() {
    if (!eglMakeCurrent(FDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, nullptr))
        throw Exception("Context deactivation failed");
}

// Sharing cannot be added to a finished context, so this only checks that both already belong to
// one share group.
void TEGLContext::ShareObjectsWith(TGLContext* AOther) {
    auto* other = dynamic_cast<TEGLContext*>(AOther);
    if (!other)
        throw Exception("Incompatible contexts");
    if (other->ShareGroup() != ShareGroup())
        throw EGLContext("Contexts created apart cannot share their lists");
}

// The members are cleared before anything is destroyed, so HasContext is already false if this
// throws. A failure on the surface does not keep the context from being destroyed; both are tried
// before the error is raised.
void TEGLContext::ReleaseNativeContext() {
    ::EGLContext context = FContext;
    EGLSurface surface = FSurface;
    FContext = nullptr;
    FSurface = nullptr;
    FWindow = 0;
    FConfigId = 0;
    NativeContextReleased();
    bool failed = false;
    if (surface)
        failed |= !eglDestroySurface(FDisplay, surface);
    if (context)
        failed |= !eglDestroyContext(FDisplay, context);
    if (failed)
        throw EGLContext("Delete context failed");
}

void TEGLContext::Present() {
    if (FContext && FSurface && Flags().Contains(TContextFlag::cfDoubleBuffer)) {
        // Asked for before the swap, which commits the surface: the callback goes with this frame.
        WaylandFrameShown(FWindow);
        eglSwapBuffers(FDisplay, FSurface);
    }
}

} // namespace vorlgl
