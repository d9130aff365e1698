#include "timing/frame_pacer.h"

#include "timing/cadencer.h"

#include <ctime>

namespace vorlgl {

namespace {

void SleepNanoseconds(int64_t ANanoseconds) {
    timespec left{static_cast<time_t>(ANanoseconds / 1000000000),
                  static_cast<long>(ANanoseconds % 1000000000)};
    // A stop signal (the daemon's SIGTERM) cuts the sleep short: the saver then ends without
    // waiting out a long delay.
    nanosleep(&left, nullptr);
}

} // namespace

int64_t CadencerClockNanoseconds() {
    const TCadencerClock& clock = CadencerClock();
    if (clock.Frequency <= 0)
        return 0;
    // Whole seconds and the rest apart, so that nothing overflows for any counter of up to 1 GHz.
    const int64_t counts = clock.Counter();
    return counts / clock.Frequency * 1000000000 + counts % clock.Frequency * 1000000000 / clock.Frequency;
}

void TFramePacer::SetDelay(int32_t ADelayMicroseconds) {
    FDelayMicroseconds = ADelayMicroseconds > 0 ? ADelayMicroseconds : 0;
}

void TFramePacer::WaitForFrame() {
    if (FDelayMicroseconds == 0)
        return;
    int64_t now = CadencerClockNanoseconds();
    if (FStarted) {
        // A clock without a counter stands still: then the whole delay is slept every time.
        const int64_t remaining = FLastStart + int64_t{FDelayMicroseconds} * 1000 - now;
        if (remaining > 0) {
            if (FSleep)
                FSleep(remaining);
            else
                SleepNanoseconds(remaining);
            const int64_t woken = CadencerClockNanoseconds();
            FSlept += woken > now ? woken - now : 0;
            now = woken;
        }
    }
    FStarted = true;
    FLastStart = now;
}

} // namespace vorlgl
