#include "base/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace vorlgl {

namespace {

volatile std::sig_atomic_t GStopSignal = 0;
volatile std::sig_atomic_t GDeferred = 0;

// The deadline: the handler posts the semaphore, the watch thread waits for it.
sem_t GStopNoted;
std::atomic<bool> GWatching{false};
int GGraceMs = 0;
std::atomic<int> GCleanups{0};
std::atomic<bool> GDeadlineOff{false};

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
    if (GStopSignal)
        return;
    GStopSignal = ASignal;
    if (GWatching)
        sem_post(&GStopNoted);
}

int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void* WatchTheDeadline(void*) {
    while (sem_wait(&GStopNoted) != 0) {
    }
    const int64_t deadline = MonotonicMs() + GGraceMs;
    for (;;) {
        const timespec step{0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
        if (GDeadlineOff)
            return nullptr;
        if (MonotonicMs() >= deadline && GCleanups == 0)
            EndBySignalNow(GStopSignal);
    }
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

void DeferStopSignals(int AGraceMs) {
    GGraceMs = AGraceMs;
    // Started before any signal can be deferred, so that the handler sees the semaphore ready.
    if (!GWatching && sem_init(&GStopNoted, 0, 0) == 0) {
        pthread_t watch;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        // Born with every signal blocked: the stop signals go to the other threads, whose waits they
        // cut short.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        GWatching = pthread_create(&watch, &attributes, WatchTheDeadline, nullptr) == 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        pthread_attr_destroy(&attributes);
    }
    GDeferred = 1;
}

void StopDeadlineOff() {
    GDeadlineOff = true;
}

TStopCleanup::TStopCleanup() {
    ++GCleanups;
}

TStopCleanup::~TStopCleanup() {
    --GCleanups;
}

int StopSignal() {
    return GStopSignal;
}

void EndBySignal(int ASignal) {
    EndBySignalNow(ASignal);
}

} // namespace vorlgl
