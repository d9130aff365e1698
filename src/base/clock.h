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

/// Tells the system's counter that the process was stopped and has just continued (SIGCONT), so
/// that the time it stood stopped does not count. Safe to call from a signal handler.
void NoteProcessContinued();
/// Installs a SIGCONT handler that calls NoteProcessContinued (the program does it at start).
void ExcludeStopsFromClock();

/// A counter that leaves out the time its process stood stopped: after a continue is noted, the
/// whole gap since the previous reading counts as stopped (the running part of it is at most one
/// frame). The system clock's counter is one of these over CLOCK_MONOTONIC.
class TStopExcludingCounter {
public:
    /// ARaw: the raw counter now; AContinued: a continue was noted since the previous reading.
    int64_t Read(int64_t ARaw, bool AContinued);

private:
    bool FRead = false;
    int64_t FLastRaw = 0;
    int64_t FExcluded = 0;
};

} // namespace vorlgl
