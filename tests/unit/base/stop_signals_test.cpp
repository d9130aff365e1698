// Stop signals: every signal that would end the process is caught; before DeferStopSignals it ends
// the process at once by that signal, after it only notes itself, and is forced once the grace
// period is over and no clean-up runs; what was ignored at start stays ignored; the SIGPIPE of the
// process's own write to a closed pipe ends nothing.
#include <gtest/gtest.h>

#include "base/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace vorlgl {
namespace {

class CaughtStopSignal : public ::testing::TestWithParam<int> {};

// Death tests fork; the child must not leave a core file behind for SIGQUIT, SIGXCPU and SIGXFSZ.
void NoCoreFiles() {
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
}

TEST_P(CaughtStopSignal, EndsTheProcessAtOnceBeforeItIsDeferred) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            NoCoreFiles();
            InstallStopSignals();
            raise(signal);
            std::fprintf(stderr, "went on");
            _exit(0);
        },
        ::testing::KilledBySignal(signal), "^$");
}

TEST_P(CaughtStopSignal, IsOnlyNotedOnceDeferredAndThenEndsTheProcessByItself) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            NoCoreFiles();
            InstallStopSignals();
            DeferStopSignals(60000);
            // Sent by another process: sigqueue marks it so, as kill from elsewhere does.
            sigqueue(getpid(), signal, sigval{});
            raise(SIGUSR2 == signal ? SIGUSR1 : SIGUSR2); // a later one does not replace the first
            std::fprintf(stderr, "noted %d", StopSignal());
            EndBySignal(StopSignal());
        },
        ::testing::KilledBySignal(signal), "noted " + std::to_string(signal));
}

TEST_P(CaughtStopSignal, IgnoredAtStartStaysIgnored) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            std::signal(signal, SIG_IGN);
            InstallStopSignals();
            raise(signal);
            _exit(StopSignal() == 0 ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

INSTANTIATE_TEST_SUITE_P(Terminating, CaughtStopSignal, ::testing::ValuesIn(TerminatingSignals()),
                         [](const auto& AInfo) {
                             const char* name = sigabbrev_np(AInfo.param);
                             return name ? std::string(name) : "RT" + std::to_string(AInfo.param - SIGRTMIN);
                         });

TEST(StopSignals, CoverEverySignalWhoseDefaultEndsTheProcessButTheFaults) {
    const std::vector<int> signals = TerminatingSignals();
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX})
        EXPECT_NE(std::find(signals.begin(), signals.end(), s), signals.end()) << sigabbrev_np(s);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGKILL, SIGCHLD, SIGWINCH})
        EXPECT_EQ(std::find(signals.begin(), signals.end(), s), signals.end()) << sigabbrev_np(s);
}

// Sleeps the whole time, however often a signal cuts the sleep short.
void SleepMs(int AMs) {
    timespec left{AMs / 1000, (AMs % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

TEST(StopSignals, AProgramThatDoesNotEndInTimeIsEndedByTheSignalAfterItsCleanUp) {
    EXPECT_EXIT(
        {
            InstallStopSignals();
            DeferStopSignals(50);
            {
                const TStopCleanup folder;
                sigqueue(getpid(), SIGTERM, sigval{});
                SleepMs(300); // long past the grace period: the clean-up is still waited for
                std::fprintf(stderr, "cleaned up");
            }
            SleepMs(10000); // held where it does not look at the stop
            _exit(7);
        },
        ::testing::KilledBySignal(SIGTERM), "^cleaned up$");
}

TEST(StopSignals, AProgramEndingByItselfIsNotCutShort) {
    EXPECT_EXIT(
        {
            InstallStopSignals();
            DeferStopSignals(50);
            sigqueue(getpid(), SIGTERM, sigval{});
            StopDeadlineOff();
            SleepMs(300); // a slow exit-time leak check, say
            _exit(StopSignal() == SIGTERM ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(StopSignals, AWriteToAClosedPipeFailsWithEpipeInsteadOfEndingTheProcess) {
    EXPECT_EXIT(
        {
            InstallStopSignals();
            int ends[2];
            if (pipe(ends) != 0)
                _exit(2);
            close(ends[0]);
            const bool failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
            _exit(failed && StopSignal() == 0 ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
} // namespace vorlgl
