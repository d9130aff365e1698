#pragma once
// Every monitor covered: the saver the user starts covers the primary monitor itself and supervises
// one child process per other monitor, the same program with the same options and -monitor NAME.
// One process per monitor keeps the engine's single form and single rendering context as they are,
// as a screen-saver daemon runs one hack per monitor. The supervisor starts the children, follows
// the monitors as they come and go, and ends them all together. Portable POSIX: the monitors come
// from the window system through a function given to it.

#include "platform/native_windows.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorlgl {

/// What the end of one child means to its supervisor.
enum class TChildEnd {
    ceExpected,  ///< it was asked to stop, or its monitor went: the others go on
    ceUserEnded, ///< exit status 0, a key or a click on its monitor: all end, with status 0
    ceFault,     ///< any other end (a crash, its window or display lost, a signal): all end
};

/// The exit status of a child that ends by itself because its monitor went (where the window system
/// tells it before the supervisor's list does): never taken for a fault.
constexpr int kMonitorGoneStatus = 3;

/// The environment variable that hands a child its supervisor's process id (see FollowSupervisor).
constexpr char kSupervisorVariable[] = "VORLGL_SUPERVISOR";

/// What a child's end means: AWaitStatus as waitpid gives it; AStopAsked when the supervisor sent
/// it SIGTERM; AMonitorPresent while its monitor is still among the monitors.
TChildEnd ClassifyChildEnd(int AWaitStatus, bool AStopAsked, bool AMonitorPresent);

/// The monitor the supervisor covers itself: the one flagged Primary, empty while none is.
std::string PrimaryMonitorName(const std::vector<TMonitor>& AMonitors);

/// The monitors of AMonitors that need a child: every one but APrimary that no child in ACovered
/// covers (same name and area), in AMonitors' order.
std::vector<TMonitor> MonitorsWithoutChild(const std::vector<TMonitor>& AMonitors,
                                           const std::string& APrimary,
                                           const std::vector<TMonitor>& ACovered);

/// The children of ACovered to stop: those whose monitor is gone from AMonitors or has moved or
/// changed size (a new child covers it as it is now).
std::vector<TMonitor> ChildrenWithoutMonitor(const std::vector<TMonitor>& AMonitors,
                                             const std::vector<TMonitor>& ACovered);

/// The running program's file, for its children: what /proc/self/exe links to, so that the children
/// carry the program's name (ps, pgrep); /proc/self/exe itself when that file is gone (replaced
/// while the saver ran).
std::string OwnProgramPath();

/// In a child: the parent-death signal SIGTERM, so that no child outlives its supervisor; when the
/// supervisor named in kSupervisorVariable is already gone, ends by SIGTERM at once. Does nothing
/// more for a process started by hand (no such variable). Call before anything slow.
void FollowSupervisor();

/// The children of the saver the user started, one per monitor but its own. Main thread only (the
/// parent-death signal follows the thread that started a child).
class TMonitorChildren {
public:
    using TListMonitors = std::function<std::vector<TMonitor>()>;

    /// AProgram: what a child runs (/proc/self/exe), with the supervisor's command line AArgv[0..AArgc-1]
    /// and -monitor NAME after it; AListMonitors: the monitors now, asked when a child ends by itself.
    TMonitorChildren(std::string AProgram, int AArgc, const char* const* AArgv, TListMonitors AListMonitors);
    /// StopAll with kStopAllGraceMs, if not done.
    ~TMonitorChildren();
    TMonitorChildren(const TMonitorChildren&) = delete;
    TMonitorChildren& operator=(const TMonitorChildren&) = delete;

    /// How long StopAll waits for the children to end by themselves before killing them: longer
    /// than a saver's own grace after a stop signal.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kStopAllGraceMs = 8000;
#else
    static constexpr int kStopAllGraceMs = 1500;
#endif

    /// Matches the children to AMonitors: once a monitor is flagged Primary (its name is then kept
    /// as the supervisor's own), starts a child for every other monitor without one and SIGTERMs those
    /// whose monitor went or changed. Nothing once SignalAll was called.
    void Follow(const std::vector<TMonitor>& AMonitors);
    /// Reaps every child that has ended; returns ceUserEnded or ceFault for the first end that ends
    /// them all (AWhat then says which child and how), ceExpected otherwise.
    TChildEnd Reap(std::string& AWhat);
    /// SIGTERMs every running child; from now on none is started.
    void SignalAll();
    /// SignalAll, waits up to AGraceMs for the children to end, kills those still running and reaps
    /// them all. Holds off a forced stop of this process meanwhile.
    void StopAll(int AGraceMs = kStopAllGraceMs);

    /// The supervisor's own monitor, empty while no primary is known.
    const std::string& PrimaryMonitor() const {
        return FPrimary;
    }
    /// The children not yet reaped.
    size_t Count() const {
        return FChildren.size();
    }
    /// The process ids of the children not yet reaped.
    std::vector<pid_t> Pids() const;

private:
    struct TChild {
        TMonitor Monitor;
        pid_t Pid = 0;
        bool StopAsked = false;
    };
    void Start(const TMonitor& AMonitor);
    void Stop(TChild& AChild);

    std::string FProgram;
    std::vector<std::string> FArguments;
    TListMonitors FListMonitors;
    std::string FPrimary;
    std::vector<TChild> FChildren;
    bool FEnding = false;
};

} // namespace vorlgl
