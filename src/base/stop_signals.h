#pragma once
// The signals that ask the program to stop: every one whose default action ends the process.

#include <vector>

namespace vorlgl {

/// The signals whose default action ends the process and that a handler may catch: SIGHUP, SIGINT,
/// SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, the resource and timer signals, SIGIO,
/// SIGPWR, SIGSTKFLT and the real-time signals. The faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
/// SIGTRAP, SIGSYS) are not among them: they are reported, not asked for.
std::vector<int> TerminatingSignals();

/// Catches every signal of TerminatingSignals except those ignored when the program started (a
/// background job's SIGINT, nohup's SIGHUP stay ignored), and except SIGPIPE raised by the
/// process's own write to a closed pipe or socket (that write fails with EPIPE instead). Until
/// DeferStopSignals, a caught signal ends the process at once, by that signal: nothing needs undoing
/// yet, and a client library connecting to a server that never answers polls on after a signal.
/// Call once, before anything slow.
void InstallStopSignals();

/// From now on a caught signal only records itself (StopSignal): the program then undoes what it
/// made and ends by the signal (EndBySignal). A program still running AGraceMs milliseconds after
/// the signal (a display that stopped answering holds it in the client library) is ended by the
/// signal then, though not while a TStopCleanup lives, nor after StopDeadlineOff.
void DeferStopSignals(int AGraceMs);

/// The program has undone what it made and ends by itself now, however long that takes (a
/// sanitizer's leak check takes seconds): the grace period of DeferStopSignals no longer applies.
void StopDeadlineOff();

/// While one lives a stop is never forced: what it guards (a private folder, a helper process) is
/// undone first. Any thread, nested as needed.
class TStopCleanup {
public:
    TStopCleanup();
    ~TStopCleanup();
    TStopCleanup(const TStopCleanup&) = delete;
    TStopCleanup& operator=(const TStopCleanup&) = delete;
};

/// The first stop signal caught since InstallStopSignals, 0 while none has come.
int StopSignal();

/// Ends the process by ASignal as its default action does (a core too where that is the default).
[[noreturn]] void EndBySignal(int ASignal);

} // namespace vorlgl
