#include "base/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace vorlgl {

namespace {

volatile std::sig_atomic_t GStopSignal = 0;
volatile std::sig_atomic_t GDeferred = 0;

// Only async-signal-safe calls: it also runs inside the handler.
[[noreturn]] void EndBySignalNow(int ASignal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(ASignal, &fallback, nullptr);
    // Inside the handler the signal is blocked: raised, it waits until unblocked, and then its default
    // action ends the process, whichever thread takes it.
    raise(ASignal);
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, ASignal);
    sigprocmask(SIG_UNBLOCK, &signal, nullptr);
    _exit(128 + ASignal); // not reached
}

void OnStopSignal(int ASignal, siginfo_t* AInfo, void*) {
    // The kernel sends SIGPIPE for a write to a closed pipe as if the writer had sent it itself; the
    // write then fails with EPIPE, which the writer handles (a lost server connection says so).
    if (ASignal == SIGPIPE && AInfo && AInfo->si_code == SI_USER && AInfo->si_pid == getpid())
        return;
    if (!GDeferred)
        EndBySignalNow(ASignal);
    if (!GStopSignal)
        GStopSignal = ASignal;
}

} // namespace

std::vector<int> TerminatingSignals() {
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                             SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        signals.push_back(s);
    return signals;
}

void InstallStopSignals() {
    const std::vector<int> signals = TerminatingSignals();
    struct sigaction action {};
    action.sa_sigaction = OnStopSignal;
    action.sa_flags = SA_SIGINFO; // no SA_RESTART: a stop cuts sleeps and waits short
    // One stop at a time: a second one waits until the first is recorded.
    sigemptyset(&action.sa_mask);
    for (int s : signals)
        sigaddset(&action.sa_mask, s);
    for (int s : signals) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        sigaction(s, &action, nullptr);
    }
}

void DeferStopSignals() {
    GDeferred = 1;
}

int StopSignal() {
    return GStopSignal;
}

void EndBySignal(int ASignal) {
    EndBySignalNow(ASignal);
}

} // namespace vorlgl
