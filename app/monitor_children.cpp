/*
 * Keeps one child process of the same program running for each monitor other than the primary.
 * Follow compares the current monitors with the child list and starts or stops children to match,
 * while Reap collects those that ended and tells the caller whether the end of one must end them
 * all. An entry leaves the list only once its process has been waited for, so a stopped child
 * stays listed, marked StopAsked, until then. SignalAll sets FEnding, which blocks further starts
 * and makes later ends count as expected. The free functions hold the decisions and touch no
 * process, except FollowSupervisor, which runs in the child.
 */
#include "monitor_children.h"

#include "base/application.h"
#include "base/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorlgl {

namespace {

bool SameArea(const TScreenArea& A, const TScreenArea& B) {
    return A.Left == B.Left && A.Top == B.Top && A.Width == B.Width && A.Height == B.Height;
}

// Name and area must both match, so a monitor that changed size counts as uncovered and its child
// as one without a monitor. Follow relies on both answers to replace that child.
bool Covers(const std::vector<TMonitor>& AList, const TMonitor& AMonitor) {
    return std::any_of(AList.begin(), AList.end(), [&AMonitor](const TMonitor& AOther) {
        return AOther.Name == AMonitor.Name && SameArea(AOther.Area, AMonitor.Area);
    });
}

bool Named(const std::vector<TMonitor>& AList, const std::string& AName) {
    return std::any_of(AList.begin(), AList.end(),
                       [&AName](const TMonitor& AMonitor) { return AMonitor.Name == AName; });
}

std::string DescribeEnd(const std::string& AMonitor, int AWaitStatus) {
    // The longest text, "ended with exit status 255", takes 26 characters, well within the buffer.
    char how[64];
    if (WIFSIGNALED(AWaitStatus))
        std::snprintf(how, sizeof how, "was ended by signal %d", WTERMSIG(AWaitStatus));
    else
        std::snprintf(how, sizeof how, "ended with exit status %d", WEXITSTATUS(AWaitStatus));
    return "the saver on the monitor " + AMonitor + " " + how + ": ending them all";
}

} // namespace

TChildEnd ClassifyChildEnd(int AWaitStatus, bool AStopAsked, bool AMonitorPresent) {
    // Tested before the status, because a child ended by the supervisor's own SIGTERM would
    // otherwise read as a fault.
    if (AStopAsked || !AMonitorPresent)
        return TChildEnd::ceExpected;
    if (WIFEXITED(AWaitStatus) && WEXITSTATUS(AWaitStatus) == kMonitorGoneStatus)
        return TChildEnd::ceExpected;
    if (WIFEXITED(AWaitStatus) && WEXITSTATUS(AWaitStatus) == 0)
        return TChildEnd::ceUserEnded;
    return TChildEnd::ceFault;
}

std::string PrimaryMonitorName(const std::vector<TMonitor>& AMonitors) {
    for (const TMonitor& monitor : AMonitors)
        if (monitor.Primary)
            return monitor.Name;
    return {};
}

std::vector<TMonitor> MonitorsWithoutChild(const std::vector<TMonitor>& AMonitors,
                                           const std::string& APrimary,
                                           const std::vector<TMonitor>& ACovered) {
    std::vector<TMonitor> result;
    // The name check against the result keeps a name listed twice from getting two children, since
    // a child is told its monitor by name alone.
    for (const TMonitor& monitor : AMonitors)
        if (monitor.Name != APrimary && !Covers(ACovered, monitor) && !Named(result, monitor.Name))
            result.push_back(monitor);
    return result;
}

std::vector<TMonitor> ChildrenWithoutMonitor(const std::vector<TMonitor>& AMonitors,
                                             const std::vector<TMonitor>& ACovered) {
    std::vector<TMonitor> result;
    for (const TMonitor& child : ACovered)
        if (!Covers(AMonitors, child))
            result.push_back(child);
    return result;
}

std::string OwnProgramPath() {
    char path[4096];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "/proc/self/exe";
    path[length] = '\0';
    // Once the running file is deleted or replaced, the kernel adds " (deleted)" to the link text;
    // that path fails the check and the link itself is used.
    return access(path, X_OK) == 0 ? std::string(path) : std::string("/proc/self/exe");
}

void FollowSupervisor() {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const char* supervisor = std::getenv(kSupervisorVariable);
    if (supervisor == nullptr)
        return;
    // The signal is only armed now: a supervisor that ended before this is no longer the parent.
    const long expected = std::strtol(supervisor, nullptr, 10);
    // Removed so that programs this process starts do not inherit an id that is not their
    // parent's.
    unsetenv(kSupervisorVariable);
    if (getppid() != static_cast<pid_t>(expected))
        EndBySignal(SIGTERM);
}

TMonitorChildren::TMonitorChildren(std::string AProgram, int AArgc, const char* const* AArgv,
                                   TListMonitors AListMonitors)
    : FProgram(std::move(AProgram)), FListMonitors(std::move(AListMonitors)) {
    for (int i = 0; i < AArgc; ++i)
        FArguments.emplace_back(AArgv[i] != nullptr ? AArgv[i] : "");
}

TMonitorChildren::~TMonitorChildren() {
    StopAll();
}

void TMonitorChildren::Follow(const std::vector<TMonitor>& AMonitors) {
    if (FEnding)
        return;
    // Chosen once and kept: if the primary flag later moves to another monitor, the supervisor
    // still leaves out the one it started on.
    if (FPrimary.empty())
        FPrimary = PrimaryMonitorName(AMonitors);
    if (FPrimary.empty())
        return; // the supervisor's own monitor is not known yet: every other one waits for it
    std::vector<TMonitor> covered;
    for (const TChild& child : FChildren)
        if (!child.StopAsked)
            covered.push_back(child.Monitor);
    for (const TMonitor& gone : ChildrenWithoutMonitor(AMonitors, covered))
        for (TChild& child : FChildren)
            if (!child.StopAsked && child.Monitor.Name == gone.Name)
                Stop(child);
    // Rebuilt because Stop has just marked some children. A monitor going from 1920 to 2560 wide
    // is now uncovered, but its old child is still listed, so the start waits for a Follow after
    // Reap has erased that entry.
    covered.clear();
    for (const TChild& child : FChildren)
        if (!child.StopAsked)
            covered.push_back(child.Monitor);
    for (const TMonitor& monitor : MonitorsWithoutChild(AMonitors, FPrimary, covered)) {
        // A monitor that moved or changed size gets its new saver only once the old one is gone:
        // started beside it, the new one would photograph the old one's scene as its desktop.
        const bool oldOneEnding =
            std::any_of(FChildren.begin(), FChildren.end(), [&monitor](const TChild& AChild) {
                return AChild.StopAsked && AChild.Monitor.Name == monitor.Name;
            });
        if (!oldOneEnding)
            Start(monitor);
    }
}

void TMonitorChildren::Start(const TMonitor& AMonitor) {
    std::vector<std::string> arguments = FArguments;
    arguments.push_back("-monitor");
    arguments.push_back(AMonitor.Name);
    std::vector<char*> argv;
    // These pointers reach into the strings, so the vector must not grow or go before the spawn.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The child checks that its parent is still this process once its parent-death signal is armed.
    std::vector<std::string> environment;
    const std::string prefix = std::string(kSupervisorVariable) + "=";
    // An inherited entry is dropped, as the child's getenv could otherwise find it ahead of the
    // new one.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            environment.emplace_back(*entry);
    environment.push_back(prefix + std::to_string(getpid()));
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // posix_spawn: a fork and exec that stay safe in a process whose OpenGL driver runs threads. The
    // child starts with no signal blocked, whatever this thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno, and the program is taken as a
    // path without a PATH search.
    const int error = posix_spawn(&pid, FProgram.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        // The monitor stays uncovered; the next look tries again.
        std::fprintf(stderr, "vorlgl: cannot start the saver for the monitor %s: %s\n", AMonitor.Name.c_str(),
                     std::strerror(error));
        return;
    }
    FChildren.push_back({AMonitor, pid, false});
}

void TMonitorChildren::Stop(TChild& AChild) {
    if (AChild.StopAsked)
        return;
    // The entry stays listed for Reap to collect; the mark keeps a second SIGTERM from being sent.
    AChild.StopAsked = true;
    kill(AChild.Pid, SIGTERM);
}

TChildEnd TMonitorChildren::Reap(std::string& AWhat) {
    TChildEnd verdict = TChildEnd::ceExpected;
    for (auto it = FChildren.begin(); it != FChildren.end();) {
        int status = 0;
        const pid_t ended = waitpid(it->Pid, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        // An end nobody asked for: whether the monitor is still there decides what it means.
        const bool present =
            it->StopAsked || FEnding || !FListMonitors || Named(FListMonitors(), it->Monitor.Name);
        // When waitpid fails, status is still 0, which would classify as a user's exit and end
        // every saver, so a failure counts as expected.
        const TChildEnd end =
            ended < 0 ? TChildEnd::ceExpected : ClassifyChildEnd(status, it->StopAsked || FEnding, present);
        // The first deciding end in list order wins, and the loop goes on so that the other ended
        // children are reaped too.
        if (end != TChildEnd::ceExpected && verdict == TChildEnd::ceExpected) {
            verdict = end;
            AWhat = DescribeEnd(it->Monitor.Name, status);
        }
        it = FChildren.erase(it);
    }
    return verdict;
}

void TMonitorChildren::SignalAll() {
    // Set before the signals, so that Reap takes even a child that crashes now as expected.
    FEnding = true;
    for (TChild& child : FChildren)
        Stop(child);
}

void TMonitorChildren::StopAll(int AGraceMs) {
    SignalAll();
    if (FChildren.empty())
        return;
    const TStopCleanup reaping; // no forced end of this process while a child may outlive it
    const uint32_t start = GetTickCount();
    std::string ignored;
    // The unsigned difference stays right when the tick count wraps: from 4294967290 to 10 gives
    // 16 ms.
    while (!FChildren.empty() && GetTickCount() - start < static_cast<uint32_t>(AGraceMs)) {
        Reap(ignored);
        if (!FChildren.empty())
            usleep(5000);
    }
    for (TChild& child : FChildren) {
        kill(child.Pid, SIGKILL);
        // Blocks until the killed child is collected; a signal arriving meanwhile only restarts
        // the wait.
        while (waitpid(child.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    FChildren.clear();
}

std::vector<pid_t> TMonitorChildren::Pids() const {
    std::vector<pid_t> pids;
    for (const TChild& child : FChildren)
        pids.push_back(child.Pid);
    return pids;
}

} // namespace vorlgl
