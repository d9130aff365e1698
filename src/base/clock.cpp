/*
 * Hands out the time sources in force: the installed ones if GClock is set, otherwise a system
 * clock built on first use.
 */
#include "base/clock.h"

#include <ctime>

namespace vorlgl {

namespace {

int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double LocalDaysSince1899() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t seconds = ts.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    const double localSeconds = static_cast<double>(seconds + local.tm_gmtoff) + ts.tv_nsec / 1e9;
    // Local noon on 1 January 1970 gives 43200 / 86400 + 25569 = 25569.5.
    return localSeconds / 86400.0 + 25569.0; // 1 January 1970 is day 25569 after 30 December 1899
}

const TCadencerClock& SystemClock() {
    static const TCadencerClock clock{MonotonicNanoseconds, 1000000000, LocalDaysSince1899};
    return clock;
}

const TCadencerClock* GClock = nullptr;

} // namespace

const TCadencerClock* SetCadencerClock(const TCadencerClock* AClock) {
    const TCadencerClock* previous = GClock;
    // Only the pointer is kept, so the clock must outlive its installation. Passing the returned
    // value back restores the earlier state, null included.
    GClock = AClock;
    return previous;
}

const TCadencerClock& CadencerClock() {
    return GClock ? *GClock : SystemClock();
}

} // namespace vorlgl
