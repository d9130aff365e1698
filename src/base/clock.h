#pragma once
// The time sources behind the cadencer and the frame-rate measure: a performance counter and the local
// date and time. Tests install their own to step exact times.

#include <cstdint>
#include <functional>

namespace vorlgl {

/// The time sources the cadencer reads; tests replace them to step exact times.
struct TCadencerClock {
    /// Performance counter value (counts).
    std::function<int64_t()> Counter;
    /// Counts per second; 0 when no counter is available.
    int64_t Frequency = 0;
    /// Local date and time as days since 30 December 1899.
    std::function<double()> LocalDateTime;
};
/// Installs the time sources (null: the system's: CLOCK_MONOTONIC nanoseconds and local time) and
/// returns the previous ones.
const TCadencerClock* SetCadencerClock(const TCadencerClock* AClock);
/// The time sources in force.
const TCadencerClock& CadencerClock();

} // namespace vorlgl
