#include "platform/glx_context.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "platform/controls.h"
#include "platform/x11_display.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

namespace vorlgl {

namespace {

#ifndef GLX_VISUAL_CAVEAT_EXT
#define GLX_VISUAL_CAVEAT_EXT 0x20
#define GLX_SLOW_VISUAL_EXT 0x8001
#endif

struct TTrackedWindow {
    Window XWindow;
    TGLContext* Context;
};

// The destroy hook is registered exactly while this list has entries; GDestroyHook is 0 otherwise.
std::vector<TTrackedWindow> GTracked;
int GDestroyHook = 0;

// Every GLX context that has a native context, in creation order: a new context is created in the
// share group of the first one on its display, because GLX fixes sharing at creation.
std::vector<TGLXContext*> GNativeContexts;
// Groups count from 1, since 0 marks a context without a native one.
int GLastShareGroup = 0;

// AWindow may be an ancestor of the tracked windows, so each entry is tested for being inside it.
void OnWindowDestroying(TWindowHandle AWindow) {
    // Last to first, within the list as each close shortens it.
    for (int i = static_cast<int>(GTracked.size()) - 1; i >= 0; --i) {
        // One close can remove several entries. With five entries, if closing number 4 leaves two,
        // indexes 3 and 2 lie past the end and are skipped.
        if (i >= static_cast<int>(GTracked.size()))
            continue;
        // A copy, because closing the context erases the entry from the list.
        const TTrackedWindow pair = GTracked[static_cast<size_t>(i)];
        if (!IsWindowOrDescendant(AWindow, pair.XWindow))
            continue;
        try {
            pair.Context->CloseContext();
        } catch (const std::exception& e) {
            // Reported rather than passed on, so that the remaining contexts are still closed.
            Application->HandleException(e);
        }
        UntrackWindow(pair.XWindow); // in case the close failed before it untracked
    }
}

bool GlxVersionAtLeast13(Display* ADisplay) {
    int major = 0, minor = 0;
    const bool answered = glXQueryVersion && glXQueryVersion(ADisplay, &major, &minor);
    // A server that died before or while it was asked ends the program here, not as "no version" on
    // the way to errors that would not name the cause.
    CheckXConnection(ADisplay);
    return answered && (major > 1 || (major == 1 && minor >= 3));
}

bool GlxHasExtension(Display* ADisplay, int AScreen, const char* AName) {
    // The first extension query sets up Mesa's screen: it loads the driver and then asks the server
    // over xcb without checking for a missing reply. A connection that broke before is reported
    // here; one that breaks during it, by the guard of the caller.
    CheckXConnection(ADisplay);
    const char* list = glXQueryExtensionsString ? glXQueryExtensionsString(ADisplay, AScreen) : nullptr;
    if (!list)
        return false;
    const size_t length = std::strlen(AName);
    for (const char* p = list; (p = std::strstr(p, AName)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' '))
            return true;
    return false;
}

// The query's result code is not looked at: a failed query reads as 0.
int ConfigAttrib(Display* ADisplay, GLXFBConfig AConfig, int AAttribute) {
    int value = 0;
    glXGetFBConfigAttrib(ADisplay, AConfig, AAttribute, &value);
    return value;
}

/// Per-channel minimum for a colour depth: 24 bits ask 8 per channel, 16 ask 5.
int ChannelBits(int AColorBits) {
    // A depth of 32 would give 10 per channel and is held to 8.
    return std::min(8, AColorBits / 3);
}

} // namespace

// Tracking a window twice makes two entries, and each UntrackWindow call removes one.
void TrackWindow(Window AWindow, TGLContext* AContext) {
    if (!AWindow)
        return;
    if (GTracked.empty())
        GDestroyHook = AddWindowDestroyHook(&OnWindowDestroying);
    GTracked.push_back({AWindow, AContext});
}

// A zero or unknown window is ignored, so the release of a context and OnWindowDestroying can both
// call this for the same window.
void UntrackWindow(Window AWindow) {
    if (!AWindow || GTracked.empty())
        return;
    auto it = std::find_if(GTracked.begin(), GTracked.end(),
                           [&](const TTrackedWindow& t) { return t.XWindow == AWindow; });
    if (it == GTracked.end())
        return;
    GTracked.erase(it);
    if (GTracked.empty()) {
        RemoveWindowDestroyHook(GDestroyHook);
        GDestroyHook = 0;
    }
}

int TrackedWindowCount() {
    return static_cast<int>(GTracked.size());
}

// The binding goes in first, so that a context made by this factory finds the engine reading its
// entries through GLX.
void RegisterGLXContextClass() {
    InstallGlxBinding();
    TGLContextManager::RegisterContextClass("TGLXContext", [] { return new TGLXContext; });
}

TGLXContext::TGLXContext() = default;

TGLXContext::~TGLXContext() {
    // Closed here rather than left to the base destructor, where virtual calls would no longer
    // reach this class.
    if (HasContext()) {
        try {
            CloseContext();
        } catch (const std::exception& e) {
            Application->HandleException(e);
        }
    }
    // Even when closing failed: no later context may take this one as its share partner.
    GNativeContexts.erase(std::remove(GNativeContexts.begin(), GNativeContexts.end(), this),
                          GNativeContexts.end());
}

// Fills AConfigs in the driver's order, best match first, and returns how many were kept.
// FIntAttributes must already be a terminated list.
int TGLXContext::ChooseConfigs(Display* ADisplay, int AScreen, VisualID ARequiredVisual,
                               std::vector<GLXFBConfig>& AConfigs) {
    AConfigs.clear();
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(ADisplay, AScreen, FIntAttributes.data(), &count);
    if (!configs)
        return 0;
    // The limit of 32 counts the configurations kept, not those examined, so a fitting one late in
    // the list is still found.
    for (int i = 0; i < count && AConfigs.size() < 32; ++i) {
        // A window that exists already has its visual: only configurations of that visual fit it.
        if (ARequiredVisual &&
            static_cast<VisualID>(ConfigAttrib(ADisplay, configs[i], GLX_VISUAL_ID)) != ARequiredVisual)
            continue;
        AConfigs.push_back(configs[i]);
    }
    // Frees only the array; the configuration handles copied from it stay valid.
    XFree(configs);
    return static_cast<int>(AConfigs.size());
}

// Asks for everything first, then relaxes the request in steps until something fits. Alpha,
// stencil, accumulation and auxiliary buffer requests are not relaxed in any step. Returns null
// when even the last step finds nothing.
GLXFBConfig TGLXContext::ChooseFBConfig(Display* ADisplay, int AScreen, VisualID ARequiredVisual,
                                        bool AMultisample) {
    // Back to the bare terminator, so that no attribute of an earlier choice is left in the list.
    FIntAttributes = {0};
    SetAttribute(GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT);
    SetAttribute(GLX_STEREO, Flags().Contains(TContextFlag::cfStereo) ? 1 : 0);
    SetAttribute(GLX_DOUBLEBUFFER, Flags().Contains(TContextFlag::cfDoubleBuffer) ? 1 : 0);
    SetAttribute(GLX_RENDER_TYPE, GLX_RGBA_BIT);
    SetAttribute(GLX_X_RENDERABLE, 1);
    // "Hardware accelerated" is a configuration without the slow caveat.
    SetAttribute(GLX_CONFIG_CAVEAT, GLX_NONE);
    SetAttribute(GLX_BUFFER_SIZE, ColorBitCount());
    if (AlphaBitCount() > 0)
        SetAttribute(GLX_ALPHA_SIZE, AlphaBitCount());
    SetAttribute(GLX_DEPTH_SIZE, DepthBitCount());
    if (StencilBitCount() > 0)
        SetAttribute(GLX_STENCIL_SIZE, StencilBitCount());
    if (AccumBitCount() > 0) {
        // The total covers four channels, so 64 bits ask 16 for each; the alpha share is not
        // requested.
        SetAttribute(GLX_ACCUM_RED_SIZE, AccumBitCount() / 4);
        SetAttribute(GLX_ACCUM_GREEN_SIZE, AccumBitCount() / 4);
        SetAttribute(GLX_ACCUM_BLUE_SIZE, AccumBitCount() / 4);
    }
    if (AuxBufferCount() > 0)
        SetAttribute(GLX_AUX_BUFFERS, AuxBufferCount());
    const TGLAntiAliasing aa = AntiAliasingMode();
    // Without multisample support these attribute names are unknown to GLX and would make the
    // whole choice fail, so AMultisample must be false then.
    if (aa != TGLAntiAliasing::aaDefault && AMultisample) {
        if (aa == TGLAntiAliasing::aaNone) {
            SetAttribute(GLX_SAMPLE_BUFFERS_ARB, 0);
        } else {
            SetAttribute(GLX_SAMPLE_BUFFERS_ARB, 1);
            // The two 2x modes ask 2 samples, and the modes left over ask 4.
            SetAttribute(GLX_SAMPLES_ARB,
                         (aa == TGLAntiAliasing::aa2x || aa == TGLAntiAliasing::aa2xHQ) ? 2 : 4);
        }
    }
    std::vector<GLXFBConfig> configs;
    int n = ChooseConfigs(ADisplay, AScreen, ARequiredVisual, configs);
    // The retries below all go without the sample attributes.
    if (n == 0 && aa != TGLAntiAliasing::aaDefault) {
        RemoveAttribute(GLX_SAMPLE_BUFFERS_ARB);
        RemoveAttribute(GLX_SAMPLES_ARB);
    }
    if (n == 0 && DepthBitCount() >= 32) {
        SetAttribute(GLX_DEPTH_SIZE, 24);
        n = ChooseConfigs(ADisplay, AScreen, ARequiredVisual, configs);
    }
    // Tests the requested depth, not the one last tried: a request for 32 bits goes to 24 and then
    // to 16, a request for 24 straight to 16.
    if (n == 0 && DepthBitCount() >= 24) {
        SetAttribute(GLX_DEPTH_SIZE, 16);
        n = ChooseConfigs(ADisplay, AScreen, ARequiredVisual, configs);
    }
    if (n == 0 && ColorBitCount() >= 24) {
        SetAttribute(GLX_BUFFER_SIZE, 16);
        n = ChooseConfigs(ADisplay, AScreen, ARequiredVisual, configs);
    }
    // The last try returns to the full colour and depth but accepts a slow configuration, which
    // CreateForDevice then reports as software.
    if (n == 0) {
        SetAttribute(GLX_BUFFER_SIZE, ColorBitCount());
        SetAttribute(GLX_DEPTH_SIZE, DepthBitCount());
        RemoveAttribute(GLX_CONFIG_CAVEAT);
        n = ChooseConfigs(ADisplay, AScreen, ARequiredVisual, configs);
    }
    if (n == 0)
        return nullptr;
    // A request for aaNone needs this check too: its demand for no sample buffers was dropped from
    // the list if the first try failed.
    if (AMultisample && (aa == TGLAntiAliasing::aaDefault || aa == TGLAntiAliasing::aaNone)) {
        // The first configuration without sample buffers; the last one when every one has them.
        for (GLXFBConfig config : configs)
            if (ConfigAttrib(ADisplay, config, GLX_SAMPLE_BUFFERS_ARB) == 0)
                return config;
        return configs.back();
    }
    return configs.front();
}

// The route for GLX before 1.3, or for when no configuration fits. The caller owns the returned
// visual and frees it with XFree; null means that none of the three tries fitted.
XVisualInfo* TGLXContext::ChooseLegacyVisual(Display* ADisplay, int AScreen, VisualID ARequiredVisual) {
    auto choose = [&](int AColorBits, int ADepthBits, bool AAccelerated) -> XVisualInfo* {
        // In this older list format GLX_RGBA, GLX_DOUBLEBUFFER and GLX_STEREO stand alone, while
        // the other names are followed by a value. A value after one of those three would be read
        // as the next attribute name.
        std::vector<int> attributes{GLX_RGBA};
        if (Flags().Contains(TContextFlag::cfDoubleBuffer))
            attributes.push_back(GLX_DOUBLEBUFFER);
        if (Flags().Contains(TContextFlag::cfStereo))
            attributes.push_back(GLX_STEREO);
        const int channel = ChannelBits(AColorBits);
        for (int name : {GLX_RED_SIZE, GLX_GREEN_SIZE, GLX_BLUE_SIZE})
            attributes.insert(attributes.end(), {name, channel});
        attributes.insert(attributes.end(),
                          {GLX_ALPHA_SIZE, AlphaBitCount(), GLX_DEPTH_SIZE, ADepthBits, GLX_STENCIL_SIZE,
                           StencilBitCount(), GLX_AUX_BUFFERS, AuxBufferCount()});
        if (AccumBitCount() > 0)
            for (int name : {GLX_ACCUM_RED_SIZE, GLX_ACCUM_GREEN_SIZE, GLX_ACCUM_BLUE_SIZE})
                attributes.insert(attributes.end(), {name, AccumBitCount() / 4});
        attributes.push_back(None);
        XVisualInfo* visual = glXChooseVisual(ADisplay, AScreen, attributes.data());
        // glXChooseVisual offers a single visual, so when it is not the window's own, this try has
        // failed.
        if (visual && ARequiredVisual && visual->visualid != ARequiredVisual) {
            XFree(visual);
            return nullptr;
        }
        if (visual && AAccelerated) {
            // Stays GLX_NONE when the rating extension is absent or the query fails, and the
            // visual then passes as accelerated.
            int caveat = GLX_NONE;
            if (GlxHasExtension(ADisplay, AScreen, "GLX_EXT_visual_rating") &&
                glXGetConfig(ADisplay, visual, GLX_VISUAL_CAVEAT_EXT, &caveat) == 0 &&
                caveat == GLX_SLOW_VISUAL_EXT) {
                XFree(visual);
                return nullptr;
            }
        }
        return visual;
    };
    // First the request as made, then with 16 depth bits, then 16 bits for both with slow visuals
    // allowed.
    XVisualInfo* visual = choose(ColorBitCount(), DepthBitCount(), true);
    if (!visual)
        visual = choose(ColorBitCount(), 16, true);
    if (!visual)
        visual = choose(16, 16, false);
    return visual;
}

void TGLXContext::CreateForDevice(TGLDevice* ADevice) {
    auto* device = dynamic_cast<TGLXDevice*>(ADevice);
    if (!device || !device->XDisplay)
        throw EGLContext("A GLX context needs an X window device");
    if (!LoadGLLibraries())
        throw EOSError("Cannot load the OpenGL libraries (" + OpenGLLibraryName + ", " + GLULibraryName +
                       ")");
    InstallGlxBinding();
    if (!glXChooseVisual || !glXCreateContext || !glXMakeCurrent || !glXDestroyContext)
        throw EOSError("The OpenGL library " + OpenGLLibraryName + " offers no GLX");
    Display* display = device->XDisplay;
    // The server may die while Mesa sets up GLX, which then crashes rather than fails.
    const TXConnectionLossGuard guard(display);
    const int screen = device->Screen;
    Window window = device->XWindow;
    VisualID required = 0;
    if (window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes))
            throw EOSError("Cannot read the attributes of the window to render into");
        required = XVisualIDFromVisual(attributes.visual);
    }
    GLXFBConfig config = nullptr;
    std::unique_ptr<XVisualInfo, int (*)(void*)> visual(nullptr, XFree);
    if (!FLegacyOnly && GlxVersionAtLeast13(display) && glXChooseFBConfig && glXGetVisualFromFBConfig &&
        glXCreateNewContext) {
        ClearGLErrors(7);
        config = ChooseFBConfig(display, screen, required,
                                GlxHasExtension(display, screen, "GLX_ARB_multisample"));
        if (config)
            visual.reset(glXGetVisualFromFBConfig(display, config));
        if (!visual)
            config = nullptr;
    }
    if (!config) {
        visual.reset(ChooseLegacyVisual(display, screen, required));
        if (!visual) {
            CheckXConnection(display); // no configuration because no server: that is the news
            throw EOSError(window ? "No OpenGL framebuffer configuration fits the window's visual"
                                  : "No OpenGL framebuffer configuration fits the request");
        }
        ClearGLErrors(7);
    }
    if (!window) {
        if (!device->CreateWindow)
            throw EGLContext("A GLX context needs an X window device");
        window = device->CreateWindow(visual.get());
        if (!window)
            throw EOSError("Cannot create the window to render into");
        device->XWindow = window;
    }
    TrackWindow(window, this);
    if (config) {
        const int caveat = ConfigAttrib(display, config, GLX_CONFIG_CAVEAT);
        SetAccelerationKind(caveat == GLX_SLOW_CONFIG ? TContextAcceleration::accSoftware
                                                      : TContextAcceleration::accHardware);
    } else {
        int caveat = GLX_NONE;
        if (GlxHasExtension(display, screen, "GLX_EXT_visual_rating"))
            glXGetConfig(display, visual.get(), GLX_VISUAL_CAVEAT_EXT, &caveat);
        SetAccelerationKind(caveat == GLX_SLOW_VISUAL_EXT ? TContextAcceleration::accSoftware
                                                          : TContextAcceleration::accHardware);
    }
    // The share group is fixed now or never: join the first live context of this display, so that
    // the scene's buffers can share their lists later (ShareObjectsWith). The group outlives any
    // one member: GLX keeps shared objects while a context of the group exists.
    TGLXContext* partner = nullptr;
    for (TGLXContext* live : GNativeContexts)
        if (live != this && live->FDisplay == display && live->FRenderContext) {
            partner = live;
            break;
        }
    auto create = [&](GLXContext AShare) {
        ClearXError();
        GLXContext made = config ? glXCreateNewContext(display, config, GLX_RGBA_TYPE, AShare, True)
                                 : glXCreateContext(display, visual.get(), AShare, True);
        const unsigned long failure = SyncAndGetXError();
        if (made && failure) {
            glXDestroyContext(display, made);
            made = nullptr;
        }
        return std::make_pair(made, failure);
    };
    auto [context, error] = create(partner ? partner->FRenderContext : nullptr);
    if (!context && partner) {
        // A context the driver cannot share with (direct against indirect rendering): a group of its own.
        partner = nullptr;
        std::tie(context, error) = create(nullptr);
    }
    if (!context) {
        CheckXConnection(display);
        UntrackWindow(window);
        SetAccelerationKind(TContextAcceleration::accUnknown);
        throw EOSError(Format("Cannot create the OpenGL context (X error %lu)", error));
    }
    FRenderContext = context;
    FShareGroup = partner ? partner->FShareGroup : ++GLastShareGroup;
    GNativeContexts.push_back(this);
    FDisplay = display;
    FWindow = window;
    FConfig = config;
    FVisualID = visual->visualid;
    FPixelFormat =
        config ? ConfigAttrib(display, config, GLX_FBCONFIG_ID) : static_cast<int>(visual->visualid);
    // The next activation reads the capabilities of this configuration's driver.
    LastPixelFormat = 0;
}

void TGLXContext::MakeCurrent() {
    // The first make-current sets up the driver's side of the window over xcb, as creation does.
    const TXConnectionLossGuard guard(FDisplay);
    const Window drawable = FStandIn ? FStandIn : FWindow;
    ClearXError();
    const bool made = glXMakeCurrent(FDisplay, drawable, FRenderContext);
    XWindowAttributes attributes;
    if (drawable == FWindow && LastXErrorCode() != 0 &&
        !XGetWindowAttributes(FDisplay, FWindow, &attributes)) {
        // Another client destroyed the window (a daemon's, handed to us to draw on) before we read its
        // DestroyNotify. The driver asked the server for the window's size while making the context
        // current, ignored the error and kept a garbage size, at which drawing writes far outside its
        // buffers. So nothing may be drawn before the context is current on a window that exists.
        MoveToStandIn();
    } else if (!made) {
        const unsigned long error = SyncAndGetXError();
        throw EGLContext(Format("Context activation failed: %lX", error));
    }
    ContextMadeCurrent(FPixelFormat);
}

void TGLXContext::MoveToStandIn() {
    // A hidden 1 x 1 window of the context's own visual: the frames until the loss is handled, and
    // the release of the context's objects, go there, and nobody else can destroy it.
    XVisualInfo wanted{};
    wanted.visualid = FVisualID;
    int count = 0;
    std::unique_ptr<XVisualInfo, int (*)(void*)> visual(
        XGetVisualInfo(FDisplay, VisualIDMask, &wanted, &count), XFree);
    if (visual) {
        const Window root = RootWindow(FDisplay, visual->screen);
        XSetWindowAttributes attributes{};
        FStandInColormap = XCreateColormap(FDisplay, root, visual->visual, AllocNone);
        attributes.colormap = FStandInColormap;
        attributes.border_pixel = 0;
        FStandIn = XCreateWindow(FDisplay, root, 0, 0, 1, 1, 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWBorderPixel, &attributes);
        // Only the call's result counts: X errors that come with it concern the lost window (the
        // driver lets go of what it held for it), never the stand-in, whose size is always known.
        if (glXMakeCurrent(FDisplay, FStandIn, FRenderContext))
            return;
    }
    // Not current anywhere rather than current at the garbage size.
    glXMakeCurrent(FDisplay, None, nullptr);
    throw EGLContext(Format("Context activation failed: the window 0x%lx is gone", FWindow));
}

void TGLXContext::ReleaseCurrent() {
    // GLX releases the current context only when drawable and context are both null; one alone is
    // an error.
    if (!glXMakeCurrent(FDisplay, None, nullptr))
        throw Exception("Context deactivation failed");
}

// Nothing is shared here: sharing was settled in CreateForDevice, and this only confirms that both
// contexts ended up in one group.
void TGLXContext::ShareObjectsWith(TGLContext* AOther) {
    auto* other = dynamic_cast<TGLXContext*>(AOther);
    if (!other)
        throw Exception("Incompatible contexts");
    // GLX fixes sharing when a context is created (each joins the first live context of its display):
    // contexts of different groups cannot share afterwards, and saying they do would let a closing
    // context hand over objects that die with it.
    if (other->FShareGroup != FShareGroup)
        throw EGLContext("Contexts created apart cannot share their lists");
}

void TGLXContext::ReleaseNativeContext() {
    UntrackWindow(FWindow);
    GLXContext context = FRenderContext;
    Display* display = FDisplay;
    const Window standIn = FStandIn;
    const Colormap standInColormap = FStandInColormap;
    FRenderContext = nullptr;
    FShareGroup = 0;
    GNativeContexts.erase(std::remove(GNativeContexts.begin(), GNativeContexts.end(), this),
                          GNativeContexts.end());
    FWindow = 0;
    FStandIn = 0;
    FStandInColormap = 0;
    FConfig = nullptr;
    unsigned long error = 0;
    if (context) {
        ClearXError();
        glXDestroyContext(display, context);
        error = SyncAndGetXError();
    }
    // After the context, which may have been current on it.
    if (standIn)
        XDestroyWindow(display, standIn);
    if (standInColormap)
        XFreeColormap(display, standInColormap);
    if (error)
        throw EGLContext("Delete context failed");
}

void TGLXContext::Present() {
    if (FRenderContext && FWindow && !FStandIn && Flags().Contains(TContextFlag::cfDoubleBuffer))
        glXSwapBuffers(FDisplay, FWindow);
}

} // namespace vorlgl
