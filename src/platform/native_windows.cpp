// The window system in use: the backend the choice made, X11 before any choice where it is built.
#include "platform/native_windows.h"

#include "base/exceptions.h"

namespace vorlgl {

namespace {

TNativeWindows* GNativeWindows = nullptr;

} // namespace

void TNativeWindows::PrepareCapture(const std::function<bool()>&) {
}

bool TNativeWindows::AllowDesktopCapture(const std::function<bool()>&, std::string& AReport) {
    AReport = "The saver photographs the desktop itself here: there is nothing to allow";
    return true;
}

TNativeWindows& NativeWindows() {
    if (!GNativeWindows) {
#if VORLGL_HAVE_X11
        GNativeWindows = &X11NativeWindows();
#else
        throw EOSError("No window system is open");
#endif
    }
    return *GNativeWindows;
}

void SetNativeWindows(TNativeWindows* ASystem) {
    GNativeWindows = ASystem;
}

} // namespace vorlgl
