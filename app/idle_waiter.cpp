#include "idle_waiter.h"

namespace vorlgl {

TIdleAction TIdleWaiter::OnIdle() {
    FIdle = true;
    FReason.clear();
    return FState == TIdleState::isWaiting ? TryStart() : TIdleAction::iaNone;
}

void TIdleWaiter::OnActive() {
    FIdle = false;
    if (FState != TIdleState::isSaverRunning)
        FState = TIdleState::isWaiting;
}

void TIdleWaiter::OnSaverEnded() {
    if (FState != TIdleState::isSaverRunning)
        return;
    // Ended by the user's key or click: the return came with it. Ended otherwise (a signal, a fault)
    // while nobody touched anything: the next saver waits for a return and a whole idle time.
    FState = FIdle ? TIdleState::isAwaitingReturn : TIdleState::isWaiting;
    FIdle = false;
}

TIdleAction TIdleWaiter::OnRecheck() {
    return HeldBack() ? TryStart() : TIdleAction::iaNone;
}

TIdleAction TIdleWaiter::TryStart() {
    FReason = FHeldBackBy();
    if (!FReason.empty())
        return TIdleAction::iaNone; // stays idle and waiting: rechecked
    if (FSaverRunning()) {
        // That saver's end comes with the user's return, which starts the count afresh.
        FReason = "a saver runs already";
        FState = TIdleState::isAwaitingReturn;
        return TIdleAction::iaNone;
    }
    FState = TIdleState::isSaverRunning;
    return TIdleAction::iaStartSaver;
}

} // namespace vorlgl
