/*
 * Keeps one child process, the saver, tied to the session's idle state. After taking a lock and
 * opening an idle monitor, a loop turns each monitor event into a call on TIdleWaiter, which
 * decides, and carries out the answer by fork and exec. The loop alone holds the child's process
 * id, nonzero from a successful start until the child is reaped. A stop signal or an exception
 * leaves the loop, and a child still running is then stopped before the function returns.
 */
#include "idle_session.h"

#include "base/exceptions.h"
#include "base/stop_signals.h"
#include "idle_waiter.h"
#include "monitor_children.h"
#include "platform/idle_monitor.h"
#include "saver_lock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vorlgl {

namespace {

// While the saver runs its end is looked for this often; while held back, the hold.
constexpr int kSaverPollMs = 250;
// Both the wait passed to the monitor while held back and the least time between two rechecks.
constexpr int kRecheckMs = 1000;
constexpr int kIdleWaitMs = 5000;
// How long the saver may take to end after SIGTERM before it is killed: its own forced end comes
// well before, even in a sanitizer build.
constexpr int kSaverStopMs = 10000;

void Log(const std::string& ALine) {
    std::fprintf(stderr, "vorlgl: %s\n", ALine.c_str());
    std::fflush(stderr);
}

// The saver: this program, with the user's options but -idle. It goes with the waiter, however the
// waiter ends (a parent-death signal).
pid_t StartSaver(const std::string& AProgram, const std::vector<std::string>& AArguments) {
    // Built before the fork, since allocating memory in the child is not async-signal-safe; the
    // pointers borrow from AArguments, which outlives the exec.
    std::vector<char*> argv;
    for (const std::string& arg : AArguments)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect would send no death signal; the changed
        // parent id reveals that case.
        if (getppid() != parent)
            _exit(127);
        execv(AProgram.c_str(), argv.data());
        // Reached only when the first execv failed, for instance because the program's file was
        // moved; this link still leads to the running executable.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return child;
}

// 0 while the child runs; else its status as the log tells it.
bool SaverEnded(pid_t AChild, std::string& AHow, bool ABlock) {
    int status = 0;
    pid_t ended;
    do
        ended = waitpid(AChild, &status, ABlock ? 0 : WNOHANG);
    while (ended < 0 && errno == EINTR && ABlock);
    // An interrupted non-blocking call counts as still running, and the next poll asks again. Any
    // other error counts as ended, so no caller polls forever for a child that cannot be waited
    // for.
    if (ended == 0 || (ended < 0 && errno == EINTR))
        return false;
    if (ended < 0)
        AHow = "is gone";
    else if (WIFSIGNALED(status))
        AHow = "ended by signal " + std::to_string(WTERMSIG(status));
    else
        AHow = "ended with status " + std::to_string(WEXITSTATUS(status));
    return true;
}

// Polls every 20 ms up to the deadline, then kills and blocks until the child is reaped. AChild
// must not have been reaped yet, or its id could belong to another process.
void StopSaver(pid_t AChild) {
    const TStopCleanup cleanup; // the saver goes first, however long it takes
    kill(AChild, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSaverStopMs);
    std::string how;
    while (!SaverEnded(AChild, how, false)) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(AChild, SIGKILL);
            SaverEnded(AChild, how, true);
            break;
        }
        usleep(20000);
    }
}

} // namespace

int RunIdleSession(const TSaverOptions& AOptions, int AArgc, const char* const* AArgv) {
    DeferStopSignals(2000);
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const std::string waiterLockPath = SessionLockPath(runtimeDir, "vorlgl-idle.lock");
    const TSaverLock waiterLock(waiterLockPath, true);
    if (!waiterLockPath.empty() && !waiterLock.Held()) {
        Log("another vorlgl -idle waits in this session already (" + waiterLockPath + ")");
        return 1;
    }
    const std::string saverLockPath = SessionLockPath(runtimeDir, "vorlgl-saver.lock");

    const int idleMs = AOptions.IdleSeconds * 1000;
    std::string error;
    std::unique_ptr<TIdleMonitor> monitor = OpenIdleMonitor(
        AOptions.WindowSystem, idleMs, [] { return StopSignal() != 0; }, error);
    // A stop during opening also yields no monitor; that is a normal end, status 0 and no log
    // line.
    if (!monitor) {
        if (!StopSignal())
            Log(error);
        return StopSignal() ? 0 : 1;
    }
    Log("waiting for " + std::to_string(AOptions.IdleSeconds) + " s of idle time (" + monitor->Source() +
        ")");

    const std::string program = OwnProgramPath();
    std::vector<std::string> saverArguments{AArgc > 0 && AArgv[0] ? AArgv[0] : "vorlgl"};
    for (const std::string& arg : SaverArguments(AArgc, AArgv))
        saverArguments.push_back(arg);

    TIdleWaiter waiter([&monitor] { return monitor->HeldBackBy(); },
                       [&saverLockPath] { return SaverRunning(saverLockPath); });
    pid_t saver = 0;
    int status = 0;
    auto lastRecheck = std::chrono::steady_clock::now();
    try {
        while (!StopSignal()) {
            const int wait = saver ? kSaverPollMs : waiter.HeldBack() ? kRecheckMs : kIdleWaitMs;
            const TIdleEvent event = monitor->Wait(wait);
            // Checked before the event is used, so a stop that arrived during the wait starts no
            // new saver.
            if (StopSignal())
                break;
            TIdleAction action = TIdleAction::iaNone;
            if (event == TIdleEvent::ieIdle) {
                action = waiter.OnIdle();
                // Restarts the recheck interval, as OnIdle has just asked about holds; otherwise
                // the recheck below could ask again in the same pass.
                lastRecheck = std::chrono::steady_clock::now();
                if (action == TIdleAction::iaNone && !waiter.Reason().empty())
                    Log("idle, but the saver is held back: " + waiter.Reason());
            } else if (event == TIdleEvent::ieActive) {
                waiter.OnActive();
            }
            std::string how;
            // Comes after the event: activity seen in this pass has already cleared the idle flag,
            // so OnSaverEnded goes back to waiting instead of awaiting a return.
            if (saver && SaverEnded(saver, how, false)) {
                Log("the saver " + how);
                saver = 0;
                waiter.OnSaverEnded();
            }
            if (waiter.HeldBack() &&
                std::chrono::steady_clock::now() - lastRecheck >= std::chrono::milliseconds(kRecheckMs)) {
                lastRecheck = std::chrono::steady_clock::now();
                action = waiter.OnRecheck();
            }
            if (action == TIdleAction::iaStartSaver) {
                saver = StartSaver(program, saverArguments);
                if (saver < 0) {
                    Log("cannot start the saver");
                    saver = 0;
                    // A failed fork is treated as a saver that ended at once: with the session
                    // still idle, nothing is retried until the user returns.
                    waiter.OnSaverEnded();
                } else {
                    Log("idle for " + std::to_string(AOptions.IdleSeconds) +
                        " s: the saver starts (process " + std::to_string(saver) + ")");
                }
            }
        }
    } catch (const std::exception& e) {
        Log(e.what());
        status = 1;
    }
    if (saver)
        StopSaver(saver);
    return status;
}

} // namespace vorlgl
