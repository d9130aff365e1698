#pragma once
// Waiting for the compositor's answer without hanging on it: a compositor that is stuck, or that
// never sends what was asked for, must neither keep the saver from starting nor from ending. Every
// wait has a deadline and gives up as soon as the program is being stopped. Borrows the display.

#include "base/stop_signals.h"

#include <functional>

struct wl_display;

namespace vorlgl {

/// Whether a stop signal has come: what every wait asks unless told otherwise.
inline bool StopSignalCaught() {
    return StopSignal() != 0;
}

/// How a wait on the compositor ended.
enum class TCompositorWait {
    cwAnswered, ///< what it waited for came
    cwTimedOut, ///< the deadline passed first
    cwStopped,  ///< the program is being stopped
    cwLost      ///< the connection failed
};

/// Reads and dispatches the compositor's events (the default queue) until AAnswered() holds, for at
/// most ATimeoutMs milliseconds; AStopRequested is asked at least every 100 ms and after every
/// signal, and true ends the wait at once.
TCompositorWait WaitForCompositor(wl_display* ADisplay, const std::function<bool()>& AAnswered,
                                  int ATimeoutMs,
                                  const std::function<bool()>& AStopRequested = StopSignalCaught);

/// A round trip (wl_display.sync, and its answer), bounded as WaitForCompositor: every request made
/// before it has been handled and its events dispatched once it answers.
TCompositorWait CompositorRoundTrip(wl_display* ADisplay, int ATimeoutMs,
                                    const std::function<bool()>& AStopRequested = StopSignalCaught);

} // namespace vorlgl
