#pragma once
// The application object and its message queue: posted messages stamped with a millisecond tick
// count, paint requests coalesced per target, timers, and the loop that also drains the window
// system's events through a pluggable event source. Portable: the X connection plugs in from the
// platform layer, and tests drive the queue without any display.

#include "base/component.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace vorlgl {

using TMessageId = uint32_t;

/// Message numbers the system's windows and handlers use; registered messages start at 0xC000.
constexpr TMessageId WM_NULL = 0x0000;
constexpr TMessageId WM_DESTROY = 0x0002;
constexpr TMessageId WM_SIZE = 0x0005;
constexpr TMessageId WM_PAINT = 0x000F;
constexpr TMessageId WM_ERASEBKGND = 0x0014;
constexpr TMessageId WM_CHAR = 0x0102;
constexpr TMessageId WM_TIMER = 0x0113;
constexpr TMessageId WM_USER = 0x0400;

/// One message as its target sees it; Time is the tick count at which it was posted.
struct TMessage {
    TMessageId Msg = WM_NULL;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    uint32_t Time = 0;
    intptr_t Result = 0;
};

/// Milliseconds of CLOCK_MONOTONIC, wrapping at 2^32 (the system tick count).
uint32_t GetTickCount();
/// A message number unique to AName for the life of the process (the same name gives the same number).
TMessageId RegisterWindowMessage(const std::string& AName);

class TApplication;

/// Anything that receives messages from an application's queue: windows and hidden utility targets.
class TMessageTarget {
public:
    /// AApplication null: the process-wide Application.
    explicit TMessageTarget(TApplication* AApplication = nullptr);
    /// Drops every message, timer and paint request still queued for this target.
    virtual ~TMessageTarget();
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;

    /// Handles one message; exceptions that escape reach the application's exception handler.
    virtual void WndProc(TMessage& AMessage) = 0;
    /// The application whose queue serves this target.
    TApplication* App() const { return FApplication; }

private:
    TApplication* FApplication;
};

/// Hidden message target without any window: posted messages and timers reach AProc.
class TUtilityWindow : public TMessageTarget {
public:
    explicit TUtilityWindow(std::function<void(TMessage&)> AProc, TApplication* AApplication = nullptr)
        : TMessageTarget(AApplication), FProc(std::move(AProc)) {}
    void WndProc(TMessage& AMessage) override;

private:
    std::function<void(TMessage&)> FProc;
};

/// The window system's side of the loop: native events are read and translated here.
class TEventSource {
public:
    virtual ~TEventSource() = default;
    /// True when at least one native event can be dispatched without blocking.
    virtual bool EventsPending() = 0;
    /// Translates and dispatches one pending native event.
    virtual void DispatchEvent() = 0;
    /// Blocks until a native event arrives or ATimeoutMs passes (negative: no limit).
    virtual void WaitForEvents(int ATimeoutMs) = 0;
};

/// Handler of exceptions that escape message handlers.
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

/// The application: title, message queue, timers, paint requests and the message loop.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    VORLGL_CLASS_NAME(TApplication)

    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& ATitle) { FTitle = ATitle; }

    /// Queues a message for ATarget, stamped with the current tick count; false for a null target.
    bool PostMessage(TMessageTarget* ATarget, TMessageId AMsg, uintptr_t AWParam = 0, intptr_t ALParam = 0);
    /// Starts or restarts timer AId of ATarget: a WM_TIMER (WParam AId) whenever AIntervalMs have passed
    /// and nothing more urgent waits. Returns AId, or 0 when ATarget is null or AId is 0.
    uintptr_t SetTimer(TMessageTarget* ATarget, uintptr_t AId, uint32_t AIntervalMs);
    /// Stops a timer; false when there was none.
    bool KillTimer(TMessageTarget* ATarget, uintptr_t AId);
    /// Requests one WM_PAINT for ATarget; requests made before it is delivered coalesce into it.
    void InvalidateTarget(TMessageTarget* ATarget);
    /// Withdraws a pending paint request.
    void ValidateTarget(TMessageTarget* ATarget);
    /// True while a paint request for ATarget is pending.
    bool PaintPending(TMessageTarget* ATarget) const;
    /// Forgets every queued message, timer and paint request of ATarget (its destructor calls this).
    void ForgetTarget(TMessageTarget* ATarget);

    /// Dispatches one message if one is available now, in this order: posted messages, window-system
    /// events, paint requests, due timers; after a posted message a pending event goes first once.
    /// False when there was none.
    bool ProcessMessage();
    /// Handles everything pending, paints and due timers included, then returns.
    void ProcessMessages();
    /// Handles one message, waiting for one (up to the next timer) when none is pending.
    void HandleMessage();
    /// Shows the main form and runs the loop until Terminate.
    void Run();
    /// Ends the loop; a running message handler finishes first.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    /// Lets a terminated application run its loop again (tests, embedding).
    void ResetTerminated() { FTerminated = false; }

    /// Reports an exception that escaped a handler: OnException when assigned, otherwise
    /// "vorlgl: " followed by the message on standard error. The program goes on.
    void HandleException(const std::exception& E);
    /// Reports the exception being handled; call it only from a catch block. A std::exception goes to
    /// HandleException as it is, anything else as "unknown exception".
    void HandleCurrentException();
    TExceptionEvent OnException;

    /// The window-system event source (the X connection); null without a display.
    TEventSource* EventSource() const { return FEventSource; }
    void SetEventSource(TEventSource* ASource) { FEventSource = ASource; }

    /// The main form and how to show it; the first form created becomes the main form.
    TComponent* MainForm() const { return FMainForm; }
    void SetMainForm(TComponent* AForm, std::function<void()> AShow);

    /// The clock messages are stamped with (GetTickCount unless replaced, for tests).
    uint32_t TickCount() const { return FTickSource ? FTickSource() : GetTickCount(); }
    void SetTickSource(std::function<uint32_t()> ASource) { FTickSource = std::move(ASource); }

    /// Number of posted messages waiting.
    size_t PostedCount() const { return FPosted.size(); }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    struct TPosted {
        TMessageTarget* Target;
        TMessage Message;
    };
    struct TTimerEntry {
        TMessageTarget* Target;
        uintptr_t Id;
        uint32_t Interval;
        uint64_t Due; // monotonic milliseconds, 64-bit so that it never wraps
    };

    void Dispatch(TMessageTarget* ATarget, TMessage& AMessage);
    bool DispatchPosted();
    bool DispatchEvent();
    bool DispatchPaint();
    bool DispatchTimer();
    /// Milliseconds until the next timer is due (0 when one is due, -1 when none runs).
    int MsUntilNextTimer() const;
    static uint64_t NowMs();

    std::string FTitle;
    std::deque<TPosted> FPosted;
    std::vector<TMessageTarget*> FPaints;
    std::vector<TTimerEntry> FTimers;
    TEventSource* FEventSource = nullptr;
    TComponent* FMainForm = nullptr;
    std::function<void()> FShowMainForm;
    std::function<uint32_t()> FTickSource;
    bool FTerminated = false;
    bool FEventTurn = false;
};

/// The process-wide application.
extern TApplication* const Application;

} // namespace vorlgl
