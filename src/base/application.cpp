/*
 * Keeps posted messages, paint requests and timers in three containers of raw target pointers and
 * hands them out one at a time. ProcessMessage picks the next item and Dispatch passes it to the
 * target's WndProc, sending whatever escapes to HandleException. Run repeats HandleMessage, which
 * waits only when nothing was pending. A target's destructor purges its entries from all three
 * containers, so the application must outlive its targets. The containers have no lock, so they
 * rely on being used from one thread.
 */
#include "base/application.h"

#include "base/exceptions.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace vorlgl {

namespace {

TApplication GlobalApplication;

} // namespace

// Initialised at compile time, so other static initialisers can read the pointer, although the
// object behind it may not be constructed yet.
TApplication* const Application = &GlobalApplication;

// Timer deadlines use this clock rather than TickCount, so a replaced tick source does not move
// them.
uint64_t TApplication::NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast drops the high bits: 4294967301 ms reads as 5. Intervals therefore need unsigned
    // 32-bit subtraction, which stays right across one wrap.
    return static_cast<uint32_t>(ms);
}

TMessageId RegisterWindowMessage(const std::string& AName) {
    static std::mutex lock;
    static std::map<std::string, TMessageId> registered;
    std::lock_guard<std::mutex> guard(lock);
    auto it = registered.find(AName);
    if (it != registered.end())
        return it->second;
    // Entries are never removed, so the map's size is the next free offset: the first name gets
    // 0xC000, the second 0xC001.
    const TMessageId id = 0xC000 + static_cast<TMessageId>(registered.size());
    registered.emplace(AName, id);
    return id;
}

TMessageTarget::TMessageTarget(TApplication* AApplication)
    : FApplication(AApplication ? AApplication : Application) {
}

TMessageTarget::~TMessageTarget() {
    FApplication->ForgetTarget(this);
}

void TUtilityWindow::WndProc(TMessage& AMessage) {
    if (FProc)
        FProc(AMessage);
}

TApplication::TApplication() : TComponent(nullptr) {
}

TApplication::~TApplication() = default;

bool TApplication::PostMessage(TMessageTarget* ATarget, TMessageId AMsg, uintptr_t AWParam,
                               intptr_t ALParam) {
    if (!ATarget)
        return false;
    TMessage message;
    message.Msg = AMsg;
    message.WParam = AWParam;
    message.LParam = ALParam;
    message.Time = TickCount();
    FPosted.push_back({ATarget, message});
    return true;
}

uintptr_t TApplication::SetTimer(TMessageTarget* ATarget, uintptr_t AId, uint32_t AIntervalMs) {
    if (!ATarget || AId == 0)
        return 0;
    // An interval of 0 would leave the timer permanently due, and ProcessMessages would never run
    // out of work.
    const uint32_t interval = std::max<uint32_t>(AIntervalMs, 1);
    // Target and id together identify a timer. Setting it again at 1030 with interval 100 moves a
    // deadline of 1050 to 1130 instead of adding a second entry.
    for (TTimerEntry& timer : FTimers)
        if (timer.Target == ATarget && timer.Id == AId) {
            timer.Interval = interval;
            timer.Due = NowMs() + interval;
            return AId;
        }
    FTimers.push_back({ATarget, AId, interval, NowMs() + interval});
    return AId;
}

bool TApplication::KillTimer(TMessageTarget* ATarget, uintptr_t AId) {
    auto it = std::find_if(FTimers.begin(), FTimers.end(),
                           [&](const TTimerEntry& t) { return t.Target == ATarget && t.Id == AId; });
    if (it == FTimers.end())
        return false;
    FTimers.erase(it);
    return true;
}

void TApplication::InvalidateTarget(TMessageTarget* ATarget) {
    if (ATarget && std::find(FPaints.begin(), FPaints.end(), ATarget) == FPaints.end())
        FPaints.push_back(ATarget);
}

void TApplication::ValidateTarget(TMessageTarget* ATarget) {
    FPaints.erase(std::remove(FPaints.begin(), FPaints.end(), ATarget), FPaints.end());
}

bool TApplication::PaintPending(TMessageTarget* ATarget) const {
    return std::find(FPaints.begin(), FPaints.end(), ATarget) != FPaints.end();
}

// All three containers must be purged, since a leftover entry would make Dispatch call into a
// destroyed target.
void TApplication::ForgetTarget(TMessageTarget* ATarget) {
    FPosted.erase(
        std::remove_if(FPosted.begin(), FPosted.end(), [&](const TPosted& p) { return p.Target == ATarget; }),
        FPosted.end());
    FTimers.erase(std::remove_if(FTimers.begin(), FTimers.end(),
                                 [&](const TTimerEntry& t) { return t.Target == ATarget; }),
                  FTimers.end());
    ValidateTarget(ATarget);
}

void TApplication::Dispatch(TMessageTarget* ATarget, TMessage& AMessage) {
    try {
        ATarget->WndProc(AMessage);
    } catch (...) {
        HandleCurrentException();
    }
}

bool TApplication::DispatchPosted() {
    if (FPosted.empty())
        return false;
    // Copied and popped before the call, because the handler may post more messages or destroy
    // targets, both of which change FPosted.
    TPosted posted = FPosted.front();
    FPosted.pop_front();
    Dispatch(posted.Target, posted.Message);
    return true;
}

bool TApplication::DispatchEvent() {
    if (!FEventSource || !FEventSource->EventsPending())
        return false;
    // An event whose handling throws still counts as dispatched, so the caller sees true and the
    // loop moves on.
    try {
        FEventSource->DispatchEvent();
    } catch (...) {
        HandleCurrentException();
    }
    return true;
}

bool TApplication::DispatchPaint() {
    if (FPaints.empty())
        return false;
    // Taken out before it is handled: a change made while painting asks for a new paint.
    TMessageTarget* target = FPaints.front();
    FPaints.erase(FPaints.begin());
    TMessage message;
    message.Msg = WM_PAINT;
    message.Time = TickCount();
    Dispatch(target, message);
    return true;
}

// Among the due timers the one with the earliest deadline wins, and a tie goes to the one set
// first. At 120, deadlines 100 and 90 give 90 first; with an interval of 50 its next deadline is
// 170, not 140.
bool TApplication::DispatchTimer() {
    if (FTimers.empty())
        return false;
    const uint64_t now = NowMs();
    auto due = FTimers.end();
    for (auto it = FTimers.begin(); it != FTimers.end(); ++it)
        if (it->Due <= now && (due == FTimers.end() || it->Due < due->Due))
            due = it;
    if (due == FTimers.end())
        return false;
    // One WM_TIMER however late the loop is; the next one counts from now.
    due->Due = now + due->Interval;
    // Everything needed is copied out first: the handler may set or kill timers, which can
    // invalidate the iterator.
    TMessageTarget* target = due->Target;
    TMessage message;
    message.Msg = WM_TIMER;
    message.WParam = due->Id;
    message.Time = TickCount();
    Dispatch(target, message);
    return true;
}

int TApplication::MsUntilNextTimer() const {
    if (FTimers.empty())
        return -1;
    const uint64_t now = NowMs();
    uint64_t next = UINT64_MAX;
    for (const TTimerEntry& t : FTimers)
        next = std::min(next, t.Due);
    // The cap keeps the wait within an int; a timer further off merely causes an early wake-up and
    // a new calculation.
    return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 1000000));
}

bool TApplication::ProcessMessage() {
    // Posted messages come first, but after each one a pending window-system event gets its turn, so
    // that a message that reposts itself cannot shut out input.
    if (FEventTurn) {
        FEventTurn = false;
        if (DispatchEvent())
            return true;
    }
    // Setting the flag makes posted messages and events alternate while both are waiting. If no
    // event is pending on its turn, control falls through to here and no turn is lost.
    if (DispatchPosted()) {
        FEventTurn = true;
        return true;
    }
    return DispatchEvent() || DispatchPaint() || DispatchTimer();
}

void TApplication::ProcessMessages() {
    while (ProcessMessage()) {
    }
}

void TApplication::HandleMessage() {
    if (ProcessMessage())
        return;
    // With an event source, -1 blocks until an event arrives. Without one it returns at once, and
    // Run leaves its loop before reaching that state.
    const int wait = MsUntilNextTimer();
    if (FEventSource)
        FEventSource->WaitForEvents(wait);
    else if (wait > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

void TApplication::Run() {
    if (FShowMainForm)
        FShowMainForm();
    while (!FTerminated) {
        // Without an event source, no timer and nothing queued, nothing could ever arrive.
        if (!FEventSource && FPosted.empty() && FPaints.empty() && FTimers.empty())
            break;
        HandleMessage();
    }
}

void TApplication::HandleException(const std::exception& E) {
    if (OnException) {
        OnException(this, E);
        return;
    }
    std::fprintf(stderr, "vorlgl: %s\n", E.what());
    std::fflush(stderr);
}

void TApplication::HandleCurrentException() {
    try {
        // Rethrowing recovers the type of the exception in flight. With none in flight, a bare
        // throw terminates the program.
        throw;
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        // Whatever was thrown carries no text of its own; the program goes on all the same.
        HandleException(Exception("unknown exception"));
    }
}

void TApplication::SetMainForm(TComponent* AForm, std::function<void()> AShow) {
    // The old form's notification is dropped first, so that only the current main form is watched.
    if (FMainForm)
        RemoveFreeNotification(FMainForm);
    FMainForm = AForm;
    FShowMainForm = AForm ? std::move(AShow) : std::function<void()>();
    if (FMainForm)
        FreeNotification(FMainForm);
}

void TApplication::Notification(TComponent* AComponent, TOperation AOperation) {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == TOperation::opRemove && AComponent == FMainForm) {
        // The show callback goes along with the pointer, as it may refer to the form being
        // removed.
        FMainForm = nullptr;
        FShowMainForm = nullptr;
    }
}

} // namespace vorlgl
