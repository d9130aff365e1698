/*
 * Drives a TApplication loop step by step and checks the order in which it delivers posted
 * messages, window-system events, paints and timers. Recording targets write a line per message
 * into one shared log, a fake event source runs callbacks in place of window-system events, and
 * the fixture's tick variable replaces the clock that stamps posted messages, so expectations can
 * be exact lists of lines. Timers do not follow that variable: they run on real time, which is why
 * timer tests sleep. Further tests cover exceptions thrown by handlers, the run loop, registered
 * message numbers and TTimer.
 */
#include "base/application.h"
#include "base/exceptions.h"
#include "base/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace vorlgl;

namespace {

/// Records what it receives as readable lines ("A:paint", "A:post 1024").
class TRecordingTarget : public TMessageTarget {
public:
    // The log is kept by reference, so it must outlive the target; targets that share one log show
    // their order relative to each other.
    TRecordingTarget(TApplication* AApp, std::string AName, std::vector<std::string>& ALog)
        : TMessageTarget(AApp), FName(std::move(AName)), FLog(ALog) {}
    void WndProc(TMessage& AMessage) override {
        if (AMessage.Msg == WM_PAINT)
            FLog.push_back(FName + ":paint");
        else if (AMessage.Msg == WM_TIMER)
            FLog.push_back(FName + ":timer " + std::to_string(AMessage.WParam));
        else
            FLog.push_back(FName + ":post " + std::to_string(AMessage.Msg) + " t" +
                           std::to_string(AMessage.Time));
        // Runs after the line is logged, so a message whose handler throws still counts in the
        // log.
        if (OnMessage)
            OnMessage(AMessage);
    }
    // May stay empty, in which case the target only records.
    std::function<void(TMessage&)> OnMessage;

private:
    std::string FName;
    std::vector<std::string>& FLog;
};

/// Window-system events stand-in: each pending event runs one callback.
class TFakeEventSource : public TEventSource {
public:
    bool EventsPending() override { return !Events.empty(); }
    // Call only while EventsPending is true, since front() needs an element. The callback is
    // copied and removed before it runs, so one that throws is not dispatched again and one that
    // adds events does not disturb itself.
    void DispatchEvent() override {
        auto event = Events.front();
        Events.erase(Events.begin());
        event();
    }
    // Keeps the timeout for the test to inspect. A positive one is really slept through, so timers
    // can fall due; -1, meaning no limit, returns at once instead of hanging the test.
    void WaitForEvents(int ATimeoutMs) override {
        Waits.push_back(ATimeoutMs);
        if (ATimeoutMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ATimeoutMs));
    }
    std::vector<std::function<void()>> Events;
    std::vector<int> Waits;
};

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() {
        // The lambda reads Tick at each call, so a test moves time simply by assigning to it.
        App.SetTickSource([this] { return Tick; });
    }
    TApplication App;
    // The starting value shows up in the logs as "t500".
    uint32_t Tick = 500;
    std::vector<std::string> Log;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(ApplicationTest, PostedMessagesArriveInOrderWithTheirPostingTime) {
    TRecordingTarget a(&App, "A", Log), b(&App, "B", Log);
    App.PostMessage(&a, WM_USER + 1);
    Tick = 501;
    App.PostMessage(&b, WM_USER + 2);
    // A null target is refused and queues nothing, as the two-line log and the final
    // ProcessMessage confirm.
    EXPECT_FALSE(App.PostMessage(nullptr, WM_USER));
    // Moves the clock between posting and delivery: a time taken on delivery would read t900 in
    // both lines.
    Tick = 900;
    App.ProcessMessages();
    EXPECT_EQ(Log, (Lines{"A:post 1025 t500", "B:post 1026 t501"}));
    EXPECT_FALSE(App.ProcessMessage());
}

TEST_F(ApplicationTest, PaintsCoalescePerTargetAndComeAfterPostedMessagesAndEvents) {
    TRecordingTarget a(&App, "A", Log), b(&App, "B", Log);
    TFakeEventSource events;
    App.SetEventSource(&events);
    App.InvalidateTarget(&a);
    App.InvalidateTarget(&b);
    // The repeated request adds no second paint and does not move A behind B.
    App.InvalidateTarget(&a);
    events.Events.push_back([&] {
        Log.push_back("event");
        App.InvalidateTarget(&a); // coalesces with the request already pending
    });
    App.PostMessage(&b, WM_USER);
    App.ProcessMessages();
    EXPECT_EQ(Log, (Lines{"B:post 1024 t500", "event", "A:paint", "B:paint"}));
}

TEST_F(ApplicationTest, PaintIsWithdrawnBeforeItIsHandledSoAChangeInsideItAsksForAnother) {
    TRecordingTarget a(&App, "A", Log);
    int paints = 0;
    a.OnMessage = [&](TMessage& m) {
        // The count goes up on each paint, but only the first asks for another; without that limit
        // ProcessMessages would never run dry.
        if (m.Msg == WM_PAINT && ++paints == 1) {
            // Were the request still pending here, the next call would coalesce with the paint
            // being handled and the change would never be drawn.
            EXPECT_FALSE(App.PaintPending(&a));
            App.InvalidateTarget(&a);
        }
    };
    App.InvalidateTarget(&a);
    App.ProcessMessages(); // handles the second paint too: everything pending is handled
    EXPECT_EQ(paints, 2);
    App.InvalidateTarget(&a);
    // Withdraws the request just made, leaving the loop with nothing to handle.
    App.ValidateTarget(&a);
    EXPECT_FALSE(App.ProcessMessage());
}

TEST_F(ApplicationTest, PostedMessageIsPreferredToAPendingPaint) {
    TRecordingTarget a(&App, "A", Log);
    // The second message is posted while the paint is already waiting, and still goes ahead of it.
    a.OnMessage = [&](TMessage& m) {
        if (m.Msg == WM_USER)
            App.PostMessage(&a, WM_USER + 1);
    };
    App.InvalidateTarget(&a);
    App.PostMessage(&a, WM_USER);
    App.ProcessMessages();
    EXPECT_EQ(Log, (Lines{"A:post 1024 t500", "A:post 1025 t500", "A:paint"}));
}

TEST_F(ApplicationTest, TimerFiresWhenDueOnceHoweverLateAndAfterPaints) {
    TRecordingTarget a(&App, "A", Log);
    EXPECT_EQ(App.SetTimer(&a, 7, 5), 7u);
    // Identifier 0 is refused, and 0 is also the result that reports this; an accepted timer
    // returns its own identifier.
    EXPECT_EQ(App.SetTimer(&a, 0, 5), 0u);
    App.ProcessMessages();
    EXPECT_TRUE(Log.empty()) << "not due yet";
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // six intervals late
    App.InvalidateTarget(&a);
    App.ProcessMessages();
    // Six missed intervals of 5 ms give one timer line, not six, and the paint comes first
    // although the timer was due before it was requested.
    EXPECT_EQ(Log, (Lines{"A:paint", "A:timer 7"}));
    EXPECT_TRUE(App.KillTimer(&a, 7));
    EXPECT_FALSE(App.KillTimer(&a, 7));
    // Twice the interval, so a timer that had survived KillTimer would add a third line.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    App.ProcessMessages();
    EXPECT_EQ(Log.size(), 2u);
}

TEST_F(ApplicationTest, HandleMessageWaitsOnTheEventSourceUntilTheNextTimer) {
    TRecordingTarget a(&App, "A", Log);
    TFakeEventSource events;
    App.SetEventSource(&events);
    App.SetTimer(&a, 1, 20);
    App.HandleMessage(); // nothing pending: waits, bounded by the timer
    ASSERT_EQ(events.Waits.size(), 1u);
    // The wait is the time left until the timer is due, so it may already be a little under 20 ms.
    EXPECT_GT(events.Waits[0], 0);
    EXPECT_LE(events.Waits[0], 20);
    App.KillTimer(&a, 1);
    App.HandleMessage();
    EXPECT_EQ(events.Waits.back(), -1) << "no timer: wait without limit";
}

TEST_F(ApplicationTest, DestroyedTargetReceivesNothingThatWasQueuedForIt) {
    auto a = std::make_unique<TRecordingTarget>(&App, "A", Log);
    TRecordingTarget b(&App, "B", Log);
    App.PostMessage(a.get(), WM_USER);
    App.PostMessage(&b, WM_USER);
    App.InvalidateTarget(a.get());
    App.SetTimer(a.get(), 1, 1);
    // The target goes away with a message, a paint and a timer outstanding; delivering any of them
    // would use a freed object.
    a.reset();
    // Longer than the 1 ms interval, so the timer would be due if it still existed.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    App.ProcessMessages();
    EXPECT_EQ(Log, (Lines{"B:post 1024 t500"}));
}

TEST_F(ApplicationTest, ExceptionFromAHandlerIsReportedOnStandardErrorAndTheLoopGoesOn) {
    TRecordingTarget a(&App, "A", Log);
    TFakeEventSource events;
    App.SetEventSource(&events);
    a.OnMessage = [](TMessage& m) {
        if (m.Msg == WM_USER)
            throw EGLContext("Context not created");
    };
    events.Events.push_back([] { throw EOSError("event failed"); });
    App.PostMessage(&a, WM_USER);
    App.PostMessage(&a, WM_USER + 1);
    ::testing::internal::CaptureStderr();
    App.ProcessMessages();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The lines also show the order: the posted message's failure comes before the event's, and
    // each text is the exception's own.
    EXPECT_EQ(err, "vorlgl: Context not created\nvorlgl: event failed\n");
    EXPECT_EQ(Log.size(), 2u) << "the second message still arrives";

    std::vector<std::string> seen;
    App.OnException = [&](TObject*, const std::exception& e) { seen.push_back(e.what()); };
    App.PostMessage(&a, WM_USER);
    App.ProcessMessages();
    EXPECT_EQ(seen, (Lines{"Context not created"}));
}

TEST_F(ApplicationTest, AnythingElseThrownIsReportedAsAnUnknownExceptionAndTheLoopGoesOn) {
    // Does not derive from std::exception, so a catch clause for that type alone would miss it, as
    // it would the int and the string literal thrown below.
    struct TNotAnException {};
    TRecordingTarget a(&App, "A", Log);
    TFakeEventSource events;
    App.SetEventSource(&events);
    a.OnMessage = [](TMessage& m) {
        if (m.Msg == WM_USER)
            throw 42;
        if (m.Msg == WM_USER + 1)
            throw TNotAnException{};
    };
    events.Events.push_back([] { throw "event failed"; });
    App.PostMessage(&a, WM_USER);
    App.PostMessage(&a, WM_USER + 1);
    App.PostMessage(&a, WM_USER + 2);
    ::testing::internal::CaptureStderr();
    App.ProcessMessages();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "vorlgl: unknown exception\nvorlgl: unknown exception\nvorlgl: unknown exception\n");
    EXPECT_EQ(Log.size(), 3u) << "every message still arrives";

    std::vector<std::string> seen;
    App.OnException = [&](TObject*, const std::exception& e) { seen.push_back(e.what()); };
    App.PostMessage(&a, WM_USER);
    App.ProcessMessages();
    // An int was thrown, yet the handler receives a std::exception with a fixed text, so it needs
    // to deal with one type only.
    EXPECT_EQ(seen, (Lines{"unknown exception"})) << "through the one handler";
}

TEST_F(ApplicationTest, RunShowsTheMainFormAndEndsOnTerminate) {
    TRecordingTarget a(&App, "A", Log);
    TFakeEventSource events;
    App.SetEventSource(&events);
    TComponent form(nullptr);
    bool shown = false;
    App.SetMainForm(&form, [&] { shown = true; });
    int ticks = 0;
    // Each message posts its successor until the third, which terminates instead; Run then returns
    // with nothing queued.
    a.OnMessage = [&](TMessage&) {
        if (++ticks == 3)
            App.Terminate();
        else
            App.PostMessage(&a, WM_USER);
    };
    App.PostMessage(&a, WM_USER);
    App.Run();
    EXPECT_TRUE(shown);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(App.Terminated());
    App.ResetTerminated();
    EXPECT_FALSE(App.Terminated());
}

TEST(ApplicationMainForm, FreedMainFormIsForgotten) {
    TApplication app;
    auto form = std::make_unique<TComponent>(nullptr);
    app.SetMainForm(form.get(), [] {});
    EXPECT_EQ(app.MainForm(), form.get());
    form.reset();
    EXPECT_EQ(app.MainForm(), nullptr);
}

TEST(RegisteredMessages, SameNameSameNumberAboveTheSystemRange) {
    const TMessageId tick = RegisterWindowMessage("TickGLCadencer");
    // 0xC000 is where Windows starts its registered messages, well clear of WM_USER at 1024.
    EXPECT_GE(tick, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("TickGLCadencer"), tick);
    EXPECT_NE(RegisterWindowMessage("SomethingElse"), tick);
}

TEST(TickCount, FollowsTheMonotonicClockInMilliseconds) {
    const uint32_t before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Unsigned subtraction stays right even if the 32-bit counter wraps between the two readings.
    const uint32_t elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 19u);
    // A generous limit for a busy machine that still catches a wrong unit: microseconds would give
    // about 20000.
    EXPECT_LT(elapsed, 1000u);
}

TEST(Timer, RunsOnlyWhenEnabledWithIntervalAndHandler) {
    TComponent owner(nullptr);
    auto* timer = new TTimer(&owner);
    EXPECT_EQ(timer->Interval(), 1000u);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_FALSE(timer->Active()) << "no handler yet";
    int fired = 0;
    timer->SetInterval(2);
    timer->SetOnTimer([&](TObject* Sender) {
        EXPECT_EQ(Sender, timer);
        ++fired;
    });
    EXPECT_TRUE(timer->Active());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A TTimer is served by the global Application, not by a loop the test creates.
    Application->ProcessMessages();
    EXPECT_EQ(fired, 1);
    timer->SetEnabled(false);
    EXPECT_FALSE(timer->Active());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Application->ProcessMessages();
    EXPECT_EQ(fired, 1);
    timer->SetEnabled(true);
    // An interval of 0 keeps the timer inactive although it is enabled and has a handler.
    timer->SetInterval(0);
    EXPECT_FALSE(timer->Active());
}

TEST_F(ApplicationTest, SelfRepostingMessageDoesNotShutOutWindowSystemEvents) {
    TRecordingTarget a(&App, "A", Log);
    TFakeEventSource events;
    App.SetEventSource(&events);
    a.OnMessage = [&](TMessage&) { App.PostMessage(&a, WM_USER); };
    App.PostMessage(&a, WM_USER);
    events.Events.push_back([&] { Log.push_back("event"); });
    // Uses a fixed number of steps because ProcessMessages would never finish with a message that
    // reposts itself. The second step goes to the event although a message is already waiting
    // again.
    for (int i = 0; i < 4; ++i)
        App.HandleMessage();
    EXPECT_EQ(Log, (Lines{"A:post 1024 t500", "event", "A:post 1024 t500", "A:post 1024 t500"}));
}
