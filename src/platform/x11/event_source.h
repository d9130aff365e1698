#pragma once
// The application loop's view of the X connection: waits for X events and translates each into the
// report (TWindowEvents) of the window it concerns. Part of the X11 backend.

#include "base/application.h"
#include "platform/controls.h"

#include <X11/Xlib.h>

namespace vorlgl {

/// Reads X events and hands them to the controls of their windows.
class TX11EventSource : public TEventSource {
public:
    bool EventsPending() override;
    void DispatchEvent() override;
    void WaitForEvents(int ATimeoutMs) override;

    /// Lets go of what was kept for AWindow, which is destroyed or no longer ours.
    void ForgetWindow(TWindowHandle AWindow);

private:
    void Translate(XEvent& AEvent);

    /// The window button 1 went down in, until it comes up: a click is a press and release in one.
    TWindowHandle FPressedWindow = 0;
};

} // namespace vorlgl
