/*
 * Tracks for each window whether the compositor has answered the latest frame callback, so that a
 * window whose frames go unanswered can be recognised. WaylandFrameShown asks for a callback ahead
 * of a swap, FrameDone notes the answer and withdraws the stalled report, and WaylandFramesStalled
 * measures the wait. All of them share one map keyed by window handle.
 */
#include "platform/wayland/frame_callbacks.h"

#include "platform/wayland/wayland_windows.h"

#include <wayland-client.h>

#include <ctime>
#include <map>

namespace vorlgl {

namespace {

struct TWindowFrames {
    TFrameCallbackState State;
    wl_callback* Callback = nullptr;
};

std::map<TWindowHandle, TWindowFrames>& Windows() {
    static std::map<TWindowHandle, TWindowFrames> windows;
    return windows;
}

// Monotonic, so setting the system clock cannot fake or hide a stall.
uint64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// AData carries the handle itself, not a pointer to the entry, so a window already forgotten is
// simply not found.
void FrameDone(void* AData, wl_callback* ACallback, uint32_t) {
    const auto window = static_cast<TWindowHandle>(reinterpret_cast<uintptr_t>(AData));
    wl_callback_destroy(ACallback);
    auto it = Windows().find(window);
    if (it == Windows().end() || it->second.Callback != ACallback)
        return;
    it->second.Callback = nullptr;
    it->second.State.CallbackDone();
    if (TWinControl* control = TWinControl::FindControl(window))
        control->ReportUnseen(TUnseenReason::urFramesStalled, false);
}

const wl_callback_listener cFrameListener = {FrameDone};

} // namespace

// True only when a callback must be requested. Frames shown while one is outstanding keep the
// first time, so the wait is not restarted.
bool TFrameCallbackState::FrameShown(uint64_t ANowMs) {
    if (FOutstanding)
        return false;
    FOutstanding = true;
    FAskedAt = ANowMs;
    return true;
}

void WaylandFrameShown(TWindowHandle AWindow) {
    wl_surface* surface = WaylandSurface(AWindow);
    if (!surface)
        return;
    TWindowFrames& frames = Windows()[AWindow];
    if (!frames.State.FrameShown(NowMs()))
        return;
    frames.Callback = wl_surface_frame(surface);
    wl_callback_add_listener(frames.Callback, &cFrameListener,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(AWindow)));
}

bool WaylandFramesStalled(TWindowHandle AWindow) {
    auto it = Windows().find(AWindow);
    return it != Windows().end() && it->second.State.Stalled(NowMs());
}

void WaylandForgetFrames(TWindowHandle AWindow) {
    auto it = Windows().find(AWindow);
    if (it == Windows().end())
        return;
    // Destroying the callback keeps FrameDone from being called for it later.
    if (it->second.Callback)
        wl_callback_destroy(it->second.Callback);
    Windows().erase(it);
}

} // namespace vorlgl
