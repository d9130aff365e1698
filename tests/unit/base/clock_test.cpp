// The cadencers' clock leaves out the time the process stood stopped (SIGSTOP, then SIGCONT).
#include "base/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorlgl {
namespace {

TEST(StopExcludingCounter, LeavesOutTheGapBeforeAContinueOnly) {
    struct Step {
        int64_t Raw;
        bool Continued;
        int64_t Expected;
    };
    const Step steps[] = {
        {1000, false, 1000},                     // the first reading is taken as it is, even after a continue
        {1010, false, 1010}, {5000, true, 1010}, // stopped after 1010: the gap does not count
        {5020, false, 1030}, {5020, true, 1030}, // a continue without time passing changes nothing
        {9000, false, 5010},                     // a long gap without a continue is running time
    };
    TStopExcludingCounter counter;
    for (const Step& step : steps)
        EXPECT_EQ(counter.Read(step.Raw, step.Continued), step.Expected) << "raw " << step.Raw;
}

// The real clock in a child process that the test stops for 1.5 s: the child reads the clock every
// millisecond and reports the largest step it saw.
TEST(StopExcludingCounter, TheSystemClockStandsStillWhileTheProcessIsStopped) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        ExcludeStopsFromClock();
        const TCadencerClock& clock = CadencerClock();
        int64_t previous = clock.Counter(), largest = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int64_t now = clock.Counter();
            largest = std::max(largest, now - previous);
            previous = now;
        }
        const ssize_t written = write(fds[1], &largest, sizeof largest);
        _exit(written == sizeof largest ? 0 : 1);
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGCONT);
    int64_t largest = -1;
    const ssize_t got = read(fds[0], &largest, sizeof largest);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof largest));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Running, a step is a millisecond or a little more; the stop alone would be 1500 ms.
    EXPECT_LT(largest, 700 * int64_t{1000000}) << "largest step " << largest / 1000000 << " ms";
}

} // namespace
} // namespace vorlgl
