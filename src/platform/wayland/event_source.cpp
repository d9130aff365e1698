#include "platform/wayland/event_source.h"

#include "base/abrupt_exit.h"
#include "base/exceptions.h"
#include "platform/wayland/connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace vorlgl {

void TWaylandEventSource::ConnectionLost() {
    if (FLost)
        return;
    FLost = true;
    // Nothing can be shown any more and nothing can be closed in order: say why and end with a
    // failure, as the X11 side does when its connection goes. From the loop, not from inside a
    // Wayland dispatch.
    Post([] {
        Application->HandleException(EOSError("The connection to the Wayland compositor was lost"));
        std::fflush(nullptr);
        RemoveAbruptExitPaths();
        std::_Exit(1);
    });
}

void TWaylandEventSource::ReadEvents(int ATimeoutMs) {
    if (FLost)
        return;
    wl_display* display = FConnection.Display();
    if (wl_display_dispatch_pending(display) < 0)
        return ConnectionLost();
    if (!FQueue.empty())
        ATimeoutMs = 0;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return ConnectionLost();
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return ConnectionLost();
    }
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, ATimeoutMs) > 0) {
        if (wl_display_read_events(display) < 0)
            return ConnectionLost();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0)
        ConnectionLost();
}

bool TWaylandEventSource::EventsPending() {
    if (FQueue.empty())
        ReadEvents(0);
    return !FQueue.empty();
}

void TWaylandEventSource::DispatchEvent() {
    if (FQueue.empty())
        return;
    std::function<void()> event = std::move(FQueue.front());
    FQueue.pop_front();
    event();
}

void TWaylandEventSource::WaitForEvents(int ATimeoutMs) {
    if (!FQueue.empty())
        return;
    ReadEvents(ATimeoutMs);
}

} // namespace vorlgl
