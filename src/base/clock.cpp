#include "base/clock.h"

#include <atomic>
#include <csignal>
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

// Set by the SIGCONT handler, taken by the next reading of the counter.
std::atomic<bool> GContinued{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The animation goes on after SIGSTOP/SIGCONT from where it stood, as after a pause of the drawing:
// the cadencers' time leaves the stop out.
int64_t SaverNanoseconds() {
    static TStopExcludingCounter counter;
    return counter.Read(MonotonicNanoseconds(), GContinued.exchange(false));
}

const TCadencerClock& SystemClock() {
    static const TCadencerClock clock{SaverNanoseconds, 1000000000, LocalDaysSince1899};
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

void NoteProcessContinued() {
    GContinued.store(true);
}

void ExcludeStopsFromClock() {
    struct sigaction action {};
    action.sa_handler = [](int) { NoteProcessContinued(); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &action, nullptr);
}

int64_t TStopExcludingCounter::Read(int64_t ARaw, bool AContinued) {
    if (AContinued && FRead && ARaw > FLastRaw)
        FExcluded += ARaw - FLastRaw;
    FRead = true;
    FLastRaw = ARaw;
    return ARaw - FExcluded;
}

} // namespace vorlgl
