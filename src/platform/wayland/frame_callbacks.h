#pragma once
// The compositor's frame callbacks, as the one sign a Wayland client gets that its frames are seen:
// a compositor that sleeps with its outputs off, or that hides a surface, stops sending them. One
// callback is asked for with a frame whenever none is outstanding; one that has not come after a
// while means that nobody sees the window, and its arrival that the window is seen again.
// Platform-internal; includes no Wayland header.

#include "platform/controls.h"

#include <cstdint>

namespace vorlgl {

/// Milliseconds an outstanding frame callback may take before the window counts as unseen: many
/// frames at any refresh rate, and more than a busy compositor takes to repaint.
constexpr uint64_t kFrameStallMs = 500;

/// The bookkeeping of one window's callbacks, on a clock in milliseconds.
class TFrameCallbackState {
public:
    /// A frame is about to be shown at ANowMs; true when a callback is to be asked for with it (none
    /// is outstanding).
    bool FrameShown(uint64_t ANowMs);
    /// The outstanding callback came.
    void CallbackDone() { FOutstanding = false; }
    bool Outstanding() const { return FOutstanding; }
    /// True when the outstanding callback was asked for kFrameStallMs or longer before ANowMs.
    bool Stalled(uint64_t ANowMs) const { return FOutstanding && ANowMs - FAskedAt >= kFrameStallMs; }

private:
    bool FOutstanding = false;
    uint64_t FAskedAt = 0;
};

/// Called before AWindow's frame is committed (by the buffer swap): asks for a callback with it
/// when none is outstanding. Its arrival reports urFramesStalled cleared to AWindow's control.
void WaylandFrameShown(TWindowHandle AWindow);
/// True when AWindow's outstanding callback is overdue.
bool WaylandFramesStalled(TWindowHandle AWindow);
/// Drops what is kept for AWindow (its surface is going).
void WaylandForgetFrames(TWindowHandle AWindow);

} // namespace vorlgl
