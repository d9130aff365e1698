#include "platform/wayland/compositor_wait.h"

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vorlgl {

namespace {

/// The longest the wait sleeps before it asks again whether to stop: a signal that comes just
/// before the sleep begins does not wake it.
constexpr int cStopCheckMs = 100;

void SyncDone(void* AData, wl_callback*, uint32_t) {
    *static_cast<bool*>(AData) = true;
}
const wl_callback_listener cSyncListener = {SyncDone};

} // namespace

TCompositorWait WaitForCompositor(wl_display* ADisplay, const std::function<bool()>& AAnswered,
                                  int ATimeoutMs, const std::function<bool()>& AStopRequested) {
    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(std::max(ATimeoutMs, 0));
    for (;;) {
        if (wl_display_dispatch_pending(ADisplay) < 0)
            return TCompositorWait::cwLost;
        if (AAnswered())
            return TCompositorWait::cwAnswered;
        if (AStopRequested && AStopRequested())
            return TCompositorWait::cwStopped;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0)
            return TCompositorWait::cwTimedOut;
        // Events another reader queued come first: dispatched at the top of the loop.
        if (wl_display_prepare_read(ADisplay) != 0)
            continue;
        // Sent without blocking; what does not fit now waits for the socket to take it.
        short events = POLLIN;
        if (wl_display_flush(ADisplay) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(ADisplay);
                return TCompositorWait::cwLost;
            }
            events |= POLLOUT;
        }
        pollfd fd{wl_display_get_fd(ADisplay), events, 0};
        const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left, cStopCheckMs)));
        if (ready > 0 && (fd.revents & (POLLIN | POLLERR | POLLHUP))) {
            if (wl_display_read_events(ADisplay) < 0)
                return TCompositorWait::cwLost;
        } else {
            // Nothing came in time, the socket only took our requests, or a signal came (EINTR):
            // the loop asks again.
            wl_display_cancel_read(ADisplay);
        }
    }
}

TCompositorWait CompositorRoundTrip(wl_display* ADisplay, int ATimeoutMs,
                                    const std::function<bool()>& AStopRequested) {
    bool done = false;
    wl_callback* callback = wl_display_sync(ADisplay);
    wl_callback_add_listener(callback, &cSyncListener, &done);
    const TCompositorWait result = WaitForCompositor(
        ADisplay, [&done] { return done; }, ATimeoutMs, AStopRequested);
    // Unanswered, it is forgotten: a late answer then finds no listener.
    wl_callback_destroy(callback);
    return result;
}

} // namespace vorlgl
