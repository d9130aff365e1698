#pragma once
// What the idle waiter does as the session goes idle and comes back: start the saver once per idle
// time, unless something holds it back or a saver already runs; after the saver ends, wait for the
// user's return before the next idle time counts. Decisions only, no processes and no desktop: the
// loop (idle_session) feeds it the events and carries out its answers.

#include <functional>
#include <string>

namespace vorlgl {

/// Where the waiter stands.
enum class TIdleState {
    isWaiting,        ///< for the session to go idle (or, idle and held back, for the hold to end)
    isSaverRunning,   ///< its saver runs
    isAwaitingReturn, ///< idle time spent (a saver ran, or one ran elsewhere): until the user is back
};

/// What the loop must do now.
enum class TIdleAction { iaNone, iaStartSaver };

class TIdleWaiter {
public:
    /// AHeldBackBy names what holds the saver back now (an inhibitor), empty when nothing does;
    /// ASaverRunning tells whether a saver runs already, started elsewhere. Both are asked only when
    /// the saver would start.
    TIdleWaiter(std::function<std::string()> AHeldBackBy, std::function<bool()> ASaverRunning)
        : FHeldBackBy(std::move(AHeldBackBy)), FSaverRunning(std::move(ASaverRunning)) {}

    /// The session went idle.
    TIdleAction OnIdle();
    /// The user is back.
    void OnActive();
    /// The saver that iaStartSaver started has ended, however it ended.
    void OnSaverEnded();
    /// Asked again every so often while HeldBack: the hold may have ended while the user stays away.
    TIdleAction OnRecheck();

    TIdleState State() const { return FState; }
    /// Idle and waiting only because something held the saver back.
    bool HeldBack() const { return FState == TIdleState::isWaiting && FIdle; }
    /// Why the saver did not start at the last idle time or recheck, for the log: what held it back,
    /// or that a saver runs; empty when it started or was not due.
    const std::string& Reason() const { return FReason; }

private:
    TIdleAction TryStart();

    std::function<std::string()> FHeldBackBy;
    std::function<bool()> FSaverRunning;
    TIdleState FState = TIdleState::isWaiting;
    bool FIdle = false; // no input since the last idle event
    std::string FReason;
};

} // namespace vorlgl
