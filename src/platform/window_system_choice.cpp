// The one place that knows which backends a build holds and picks the window system at start (until
// then NativeWindows gives the X11 backend where there is one), with the platform's component classes.
#include "base/timer.h"
#include "platform/controls.h"
#include "platform/native_windows.h"
#include "platform/scene_viewer.h"
#include "stream/class_registry.h"
#include "timing/cadencer.h"

#include <cstdio>
#include <cstdlib>

namespace vorlgl {

namespace {

TNativeWindows* OpenChosen(TWindowSystemChoice AChoice, std::string& AError) {
#if VORLGL_HAVE_WAYLAND
    if (AChoice == TWindowSystemChoice::wsWayland ||
        (AChoice == TWindowSystemChoice::wsAuto && WaylandSessionReachable(std::getenv("WAYLAND_DISPLAY"))))
        return OpenWaylandWindowSystem(AError);
#else
    if (AChoice == TWindowSystemChoice::wsWayland) {
        AError = "this build of vorlgl has no Wayland support";
        return nullptr;
    }
#endif
#if VORLGL_HAVE_X11
    return OpenX11WindowSystem(AError);
#else
    (void)AChoice;
    AError = "this build of vorlgl has no X11 support";
    return nullptr;
#endif
}

} // namespace

bool TryInitializePlatform(std::string& AError) {
    return TryInitializePlatform(TWindowSystemChoice::wsX11, AError);
}

bool TryInitializePlatform(TWindowSystemChoice AChoice, std::string& AError) {
    TNativeWindows* system = OpenChosen(AChoice, AError);
    if (!system)
        return false;
    SetNativeWindows(system);
    RegisterTimingClasses();
    RegisterPlatformClasses();
    return true;
}

void RegisterPlatformClasses(TClassRegistry& ARegistry) {
    ARegistry.RegisterComponentClass<TTimer>("TTimer");
    ARegistry.RegisterComponentClass<TGLSceneViewer>("TGLSceneViewer");
}

void InitializePlatform(TWindowSystemChoice AChoice) {
    std::string error;
    if (!TryInitializePlatform(AChoice, error)) {
        std::fprintf(stderr, "vorlgl: %s\n", error.c_str());
        std::fflush(stderr);
        std::exit(1);
    }
}

} // namespace vorlgl
