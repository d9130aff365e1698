#pragma once
// Frame pacing for a delay per frame, as XScreenSaver's hacks take it: a frame starts no sooner than
// the delay after the previous one started, and only the rest of the delay is slept, so the time a
// frame takes to draw is not added on top.

#include <cstdint>
#include <functional>

namespace vorlgl {

/// Keeps the starts of frames at least Delay apart. Reads the cadencers' clock (see
/// SetCadencerClock), so a test steps it by hand together with the sleep function.
class TFramePacer {
public:
    /// Sleeps the given number of nanoseconds.
    using TSleepFunction = std::function<void(int64_t ANanoseconds)>;

    /// Microseconds from the start of one frame to the start of the next; 0 (the default): no pacing.
    int32_t Delay() const { return FDelayMicroseconds; }
    void SetDelay(int32_t ADelayMicroseconds);
    /// Null restores the real sleep.
    void SetSleepFunction(TSleepFunction ASleep) { FSleep = std::move(ASleep); }

    /// Called just before a frame is drawn: sleeps what is left of the delay since the previous
    /// frame's start, then takes the clock's time as this frame's start.
    void WaitForFrame();
    /// Nanoseconds slept by WaitForFrame so far: the idle share of the time between frames.
    int64_t SleptNanoseconds() const { return FSlept; }

private:
    int32_t FDelayMicroseconds = 0;
    bool FStarted = false;
    int64_t FLastStart = 0; // nanoseconds of the cadencers' clock
    int64_t FSlept = 0;
    TSleepFunction FSleep;
};

/// The cadencers' clock in nanoseconds (0 when it has no counter).
int64_t CadencerClockNanoseconds();

} // namespace vorlgl
