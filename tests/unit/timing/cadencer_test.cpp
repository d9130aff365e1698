/*
 * Steps cadencers on a clock moved by hand, so that times, enrolment, message order, failures and
 * pauses can be checked without waiting. A manual cadencer is stepped by calling its Advance; an
 * ASAP one by handling the tick message in the Application's queue, upon which the tick handler
 * walks the enrolled cadencers and posts the next tick. Within such a step pending messages are
 * pumped first, and the scene and OnProgress come after. The clock, the Application, the list of
 * enrolled cadencers and the tick handler are shared beyond a single test, so the fixture restores
 * what a test has changed. A test moves the clock before it triggers the step that is to see the
 * new time.
 */
#include "base/application.h"
#include "base/exceptions.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "timing/cadencer.h"
#include "timing/cadencer_pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vorlgl;

namespace {

/// A subscriber that records the times it is ticked with.
class TTickRecorder : public TGLCadenceAbleComponent {
public:
    explicit TTickRecorder(TComponent* AOwner) : TGLCadenceAbleComponent(AOwner) {}
    // Keeps a copy of each tick's times, so a test can check both how often and with what values
    // it was called.
    void Tick(const TTickTimes& ATimes) override { Times.push_back(ATimes); }
    std::vector<TTickTimes> Times;
};

/// Cadencers read a clock the test steps by hand: the counter in microseconds, local time in days.
class CadencerTest : public ::testing::Test {
protected:
    // The clock's functions read the members through this, so later changes to Counter and Days
    // are seen at once. The clock must be installed before a cadencer is made, because a cadencer
    // counts its time from construction. ResetTerminated is needed because a test may call
    // Terminate on the shared Application.
    CadencerTest() {
        Clock.Counter = [this] { return Counter; };
        Clock.Frequency = 1000000;
        Clock.LocalDateTime = [this] { return Days; };
        Previous = SetCadencerClock(&Clock);
        Application->ResetTerminated();
    }
    // The order matters: the components go first, while the clock they were made with is still
    // installed, and the old clock returns before the Clock member dies. The tick source and
    // OnException may capture locals of the test body, which are already gone here, so both are
    // dropped before another test can trigger them.
    ~CadencerTest() override {
        Owner.reset();
        SetCadencerClock(Previous);
        Application->ResetTerminated();
        Application->SetTickSource(nullptr);
        Application->OnException = nullptr;
    }
    // Moves only the clock and steps nothing; the cadencer's own Advance does the step. Rounding
    // keeps a product just below a whole number from losing a microsecond: Advance(0.25) adds
    // 250000 counts.
    void Advance(double ASeconds) { Counter += static_cast<int64_t>(std::llround(ASeconds * 1e6)); }
    // The cadencer belongs to Owner, so tests delete one by hand only where its removal is what
    // they examine.
    TGLCadencer* MakeCadencer(TGLCadencerMode AMode = TGLCadencerMode::cmManual) {
        auto* cadencer = new TGLCadencer(Owner.get());
        cadencer->SetMode(AMode);
        return cadencer;
    }
    /// Scene ticks seen at the object root: (deltaTime, newTime).
    std::vector<std::pair<double, double>> SceneTicks;
    // Scenes made here all append to the same SceneTicks. A test that puts its own OnProgress on
    // the object root replaces this recorder, and that scene then adds nothing to the list.
    TGLScene* MakeScene() {
        auto* scene = new TGLScene(Owner.get());
        scene->ObjectRoot()->OnProgress = [this](TObject*, double d, double t) {
            SceneTicks.emplace_back(d, t);
        };
        return scene;
    }

    // Installed by address, so it has to outlive its time as the current clock; the destructor
    // sees to that.
    TCadencerClock Clock;
    const TCadencerClock* Previous = nullptr;
    int64_t Counter = 1000000000; // 1000 s
    // In seconds this is 45000.5 * 86400 = 3888043200, far above the counter's 1000 s, which makes
    // a change of time reference easy to see.
    double Days = 45000.5;
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
};

struct TProgress {
    double Delta;
    double Time;
};

} // namespace

// Time runs from construction, not from the counter's zero: the clock stands at 1000 s, yet the
// first step reports 0.5. With no scene to move LastTickTime on, the second delta is measured from
// 0 again, 0.5 + 0.25 = 0.75.
TEST_F(CadencerTest, ManualWithoutSceneStillTicksSubscribersAndProgressFromConstruction) {
    TGLCadencer* cadencer = MakeCadencer();
    EXPECT_EQ(cadencer->TimeReference(), TGLCadencerTimeReference::cmPerformanceCounter);
    EXPECT_TRUE(cadencer->Enabled());
    auto* subscriber = new TTickRecorder(Owner.get());
    cadencer->AddSubscriber(subscriber);
    // Adding the same subscriber twice must leave one entry, or it would be ticked twice per step
    // and the count of two recorded ticks below would fail.
    cadencer->AddSubscriber(subscriber);
    EXPECT_EQ(cadencer->SubscriberCount(), 1);
    std::vector<TProgress> progress;
    cadencer->OnProgress = [&](TObject* Sender, double d, double t) {
        EXPECT_EQ(Sender, cadencer);
        progress.push_back({d, t});
    };
    Advance(0.5);
    cadencer->Advance();
    Advance(0.25);
    cadencer->Advance();
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_DOUBLE_EQ(progress[0].Delta, 0.5);
    EXPECT_DOUBLE_EQ(progress[1].Delta, 0.75) << "LastTickTime stays 0 without a scene";
    EXPECT_DOUBLE_EQ(progress[1].Time, 0.75);
    ASSERT_EQ(subscriber->Times.size(), 2u);
    EXPECT_DOUBLE_EQ(subscriber->Times[1].deltaTime, 0.75);
    EXPECT_TRUE(ASAPCadencers().empty());
    delete subscriber; // the removal notice takes it out of the list
    EXPECT_EQ(cadencer->SubscriberCount(), 0);
    // One more step after the deletion: a pointer left in the subscriber list would be used here
    // after its object is gone.
    cadencer->Advance();
}

TEST_F(CadencerTest, SceneIsTickedWithScaledTimesAndTheLastTickTimeFollows) {
    TGLCadencer* cadencer = MakeCadencer();
    cadencer->SetScene(MakeScene());
    cadencer->SetTimeMultiplier(10);
    Advance(0.1);
    cadencer->Advance();
    Advance(0.2);
    cadencer->Advance();
    ASSERT_EQ(SceneTicks.size(), 2u);
    EXPECT_NEAR(SceneTicks[0].first, 1.0, 1e-9);
    EXPECT_NEAR(SceneTicks[1].first, 2.0, 1e-9);
    EXPECT_NEAR(SceneTicks[1].second, 3.0, 1e-9);
    EXPECT_NEAR(cadencer->LastTickTime(), 3.0, 1e-9);
    // Two steps within one counter tick: the scene is left alone, the rest runs with deltaTime 0.
    double lastDelta = -1;
    // Starts from -1 so that a callback that never ran cannot pass for a delta of 0.
    cadencer->OnProgress = [&](TObject*, double d, double) { lastDelta = d; };
    cadencer->Advance();
    EXPECT_EQ(SceneTicks.size(), 2u);
    EXPECT_EQ(lastDelta, 0.0);
}

// The first step reaches scaled time 0.02 * 2 = 0.04. The stall would give a delta of 4.0, which
// is cut to 0.1, so the scene's time becomes 0.14. The cut-off 3.9 is taken out of the time for
// good, and the next 0.01 s gives an ordinary delta of 0.02.
TEST_F(CadencerTest, MaxDeltaTimeBoundsAStallAndSceneTimeLagsFromThenOn) {
    TGLCadencer* cadencer = MakeCadencer();
    cadencer->SetScene(MakeScene());
    cadencer->SetTimeMultiplier(2);
    // The limit applies to scaled time: with a multiplier of 2 it is reached after 0.05 s on the
    // clock.
    cadencer->SetMaxDeltaTime(0.1);
    Advance(0.02);
    cadencer->Advance();
    const double last = cadencer->LastTickTime();
    Advance(2.0);
    cadencer->Advance();
    EXPECT_NEAR(SceneTicks.back().first, 0.1, 1e-9);
    EXPECT_NEAR(SceneTicks.back().second, last + 0.1, 1e-9);
    Advance(0.01);
    cadencer->Advance();
    EXPECT_NEAR(SceneTicks.back().first, 0.02, 1e-9) << "no catching up";
    // The origin moved on by the lost 3.9 scaled units, or 3.9 / 2 = 1.95 s of clock time. The
    // clock has run 2.03 s in all, so the scaled time is 0.08 * 2 = 0.16.
    EXPECT_NEAR(cadencer->ScaledTime(), (2.03 - 1.95) * 2 + 0.0, 1e-6);
}

// The cadencer has run for 1 s before it is disabled. The 5 s that follow must not count, so after
// another 0.5 s the scene sees delta 0.5 and time 1.5, not 5.5 and 6.5.
TEST_F(CadencerTest, TimeStandsStillWhileDisabledAndTheReferenceSwitchesWithoutRebasing) {
    TGLCadencer* cadencer = MakeCadencer();
    cadencer->SetScene(MakeScene());
    Advance(1);
    cadencer->Advance();
    cadencer->SetEnabled(false);
    Advance(5);
    int calls = 0;
    cadencer->OnProgress = [&](TObject*, double, double) { ++calls; };
    cadencer->Advance();
    EXPECT_EQ(calls, 0) << "a disabled cadencer does nothing";
    cadencer->SetEnabled(true);
    Advance(0.5);
    cadencer->Advance();
    EXPECT_NEAR(SceneTicks.back().first, 0.5, 1e-9);
    EXPECT_NEAR(SceneTicks.back().second, 1.5, 1e-9);

    // The origin still comes from the counter, about 1005 s with the disabled time included, while
    // the raw time is now 3888043200 s. The next step therefore lands billions of seconds ahead.
    cadencer->SetTimeReference(TGLCadencerTimeReference::cmRTC);
    EXPECT_DOUBLE_EQ(cadencer->RawTime(), Days * 86400.0);
    cadencer->Advance();
    EXPECT_GT(SceneTicks.back().second, 1e9) << "the origin is not re-based: the time jumps";
    cadencer->SetTimeReference(TGLCadencerTimeReference::cmExternal);
    // Read after the switch to cmExternal, since RawTime is then expected to give this same value
    // back.
    const double latest = cadencer->ScaledTime();
    EXPECT_DOUBLE_EQ(cadencer->RawTime(), latest);
}

// Enrolment needs ASAP mode, a scene, finished loading and an enabled cadencer. The first
// enrolment brings the tick handler and its first message; a second joins the list without posting
// another.
TEST_F(CadencerTest, EnrolsOnlyInASAPModeWithASceneAndAfterLoading) {
    TGLCadencer* first = MakeCadencer(TGLCadencerMode::cmASAP);
    EXPECT_TRUE(ASAPCadencers().empty()) << "no scene: not enrolled";
    TGLScene* scene = MakeScene();
    // Must come before SetScene: outside loading, setting the scene of an ASAP cadencer enrols it
    // at once.
    first->BeginLoading();
    first->SetScene(scene);
    EXPECT_TRUE(ASAPCadencers().empty()) << "loading defers enrolment";
    first->Loaded();
    EXPECT_EQ(ASAPCadencers(), (std::vector<TGLCadencer*>{first}));
    ASSERT_NE(TickHandler(), nullptr);
    EXPECT_EQ(Application->PostedCount(), 1u) << "the first tick message is posted";
    TGLCadencer* second = MakeCadencer(TGLCadencerMode::cmASAP);
    second->SetScene(scene);
    EXPECT_EQ(ASAPCadencers(), (std::vector<TGLCadencer*>{first, second}));
    EXPECT_EQ(Application->PostedCount(), 1u);
    // Two different ways out of the list, a change of mode and disabling. Once both cadencers are
    // out, the handler must be gone as well.
    second->SetMode(TGLCadencerMode::cmManual);
    first->SetEnabled(false);
    EXPECT_TRUE(ASAPCadencers().empty());
    EXPECT_EQ(TickHandler(), nullptr);
    EXPECT_EQ(Application->PostedCount(), 0u) << "the handler's pending tick goes with it";
}

// Handling one message uses up the tick in flight, steps both cadencers and posts one successor,
// so the count is 1 again before each pass. Three passes give six entries, the later enrolled
// cadencer first each time.
TEST_F(CadencerTest, EachTickAdvancesTheEnrolledCadencersLastToFirstAndPostsOneSuccessor) {
    TGLScene* scene = MakeScene();
    std::vector<std::string> order;
    TGLCadencer* first = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLCadencer* second = MakeCadencer(TGLCadencerMode::cmASAP);
    first->SetScene(scene);
    second->SetScene(scene);
    first->OnProgress = [&](TObject*, double, double) { order.push_back("first"); };
    second->OnProgress = [&](TObject*, double, double) { order.push_back("second"); };
    for (int i = 0; i < 3; ++i) {
        Advance(0.01);
        ASSERT_EQ(Application->PostedCount(), 1u) << "exactly one tick in flight";
        Application->HandleMessage();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "second", "first", "second", "first"}));
    EXPECT_EQ(Application->PostedCount(), 1u);
}

// In the first tick nothing is waiting, so only progress is recorded, and it invalidates the
// painter. The second HandleMessage takes the next tick, whose pump delivers the paint before that
// step's progress; hence two handled messages and three entries.
TEST_F(CadencerTest, EachStepPumpsPendingMessagesBeforeTheSceneMoves) {
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    std::vector<std::string> order;
    TUtilityWindow painter([&](TMessage& AMessage) {
        if (AMessage.Msg == WM_PAINT)
            order.push_back("paint");
    });
    cadencer->OnProgress = [&](TObject*, double, double) {
        order.push_back("progress");
        Application->InvalidateTarget(&painter);
    };
    Advance(0.01);
    Application->HandleMessage();
    Advance(0.01);
    Application->HandleMessage();
    EXPECT_EQ(order, (std::vector<std::string>{"progress", "paint", "progress"}));
}

// The failing cadencer is enrolled first and so walked last. In the first tick the healthy one has
// already stepped when the error comes; the two later ticks show that the chain goes on. One
// report for three ticks shows that the failing cadencer is not stepped again.
TEST_F(CadencerTest, AnExceptionDisablesOnlyTheFailingCadencer) {
    TGLScene* scene = MakeScene();
    TGLCadencer* failing = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLCadencer* healthy = MakeCadencer(TGLCadencerMode::cmASAP);
    failing->SetScene(scene);
    healthy->SetScene(scene);
    failing->OnProgress = [](TObject*, double, double) { throw EOpenGLError("invalid operation"); };
    int healthySteps = 0;
    healthy->OnProgress = [&](TObject*, double, double) { ++healthySteps; };
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    for (int i = 0; i < 3; ++i) {
        Advance(0.01);
        Application->HandleMessage();
    }
    EXPECT_EQ(reported, (std::vector<std::string>{"invalid operation"}));
    EXPECT_FALSE(failing->Enabled());
    EXPECT_TRUE(healthy->Enabled());
    EXPECT_EQ(healthySteps, 3);
    EXPECT_EQ(ASAPCadencers(), (std::vector<TGLCadencer*>{healthy}));
}

/// Something a step throws, where it comes from, and what the application's handler reports.
struct TStepFailure {
    // Becomes part of the generated test name, so it must be unique in the table and made of
    // letters, digits or underscores only.
    const char* Name;
    enum { FromScene, FromSubscriber, FromProgress } Where;
    // A callable rather than a stored value, because the rows throw objects of unrelated types.
    std::function<void()> Throw;
    // The text of what() for types derived from std::exception, and a fixed text for anything
    // else, whatever was thrown.
    const char* Reported;
};

// Has no base in common with std::exception, so a handler for const std::exception& cannot catch
// it.
struct TNotAnException {};

// The thrown text is a const char*, not an exception object, so its words are not passed on: the
// same "scene broke" is reported as it stands from a runtime_error and as "unknown exception" from
// the bare literal.
const TStepFailure kStepFailures[] = {
    {"EngineErrorFromProgress", TStepFailure::FromProgress, [] { throw EOpenGLError("invalid operation"); },
     "invalid operation"},
    {"StdErrorFromTheScene", TStepFailure::FromScene, [] { throw std::runtime_error("scene broke"); },
     "scene broke"},
    {"IntegerFromProgress", TStepFailure::FromProgress, [] { throw 42; }, "unknown exception"},
    {"TextFromTheScene", TStepFailure::FromScene, [] { throw "scene broke"; }, "unknown exception"},
    {"PlainStructFromASubscriber", TStepFailure::FromSubscriber, [] { throw TNotAnException{}; },
     "unknown exception"},
};

/// A subscriber that runs a callback when ticked.
class TTickCallback : public TGLCadenceAbleComponent {
public:
    explicit TTickCallback(TComponent* AOwner, std::function<void()> ACallback)
        : TGLCadenceAbleComponent(AOwner), FCallback(std::move(ACallback)) {}
    // Catches nothing, so whatever the callback throws goes on to the cadencer that is ticking it.
    void Tick(const TTickTimes&) override { FCallback(); }

private:
    std::function<void()> FCallback;
};

class CadencerStepFailure : public CadencerTest, public ::testing::WithParamInterface<TStepFailure> {};

// Runs once per row of the table. The outcome must be the same for each origin and type: one
// report, only the failing cadencer disabled, and three steps for the other.
TEST_P(CadencerStepFailure, IsReportedAndDisablesOnlyTheFailingCadencerWhateverWasThrown) {
    const TStepFailure& c = GetParam();
    // Each cadencer has a scene of its own, so that a throwing scene fails only its own cadencer.
    TGLCadencer* failing = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLCadencer* healthy = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLScene* failingScene = MakeScene();
    failing->SetScene(failingScene);
    // Setting the scene is what enrols an ASAP cadencer, so the order here makes the healthy one
    // the last in the list and the first to step in each tick.
    healthy->SetScene(MakeScene());
    switch (c.Where) {
    case TStepFailure::FromScene:
        // Replaces the recorder from MakeScene. Capturing the row by reference is fine because the
        // parameter lives as long as the test.
        failingScene->ObjectRoot()->OnProgress = [&c](TObject*, double, double) { c.Throw(); };
        break;
    case TStepFailure::FromSubscriber:
        failing->AddSubscriber(new TTickCallback(Owner.get(), c.Throw));
        break;
    case TStepFailure::FromProgress:
        failing->OnProgress = [&c](TObject*, double, double) { c.Throw(); };
        break;
    }
    int healthySteps = 0;
    healthy->OnProgress = [&](TObject*, double, double) { ++healthySteps; };
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    for (int i = 0; i < 3; ++i) {
        Advance(0.01);
        Application->HandleMessage();
    }
    EXPECT_EQ(reported, (std::vector<std::string>{c.Reported}));
    EXPECT_FALSE(failing->Enabled());
    // The depth must return to 0 even when the step is left by a throw; it is below 0 while a step
    // runs, which is how a nested one shows.
    EXPECT_EQ(failing->ProgressDepth(), 0);
    EXPECT_TRUE(healthy->Enabled());
    EXPECT_EQ(healthySteps, 3) << "the other cadencer goes on";
    EXPECT_EQ(ASAPCadencers(), (std::vector<TGLCadencer*>{healthy}));
    EXPECT_EQ(Application->PostedCount(), 1u) << "the chain goes on";
}

INSTANTIATE_TEST_SUITE_P(Thrown, CadencerStepFailure, ::testing::ValuesIn(kStepFailures),
                         [](const ::testing::TestParamInfo<TStepFailure>& AInfo) {
                             return AInfo.param.Name;
                         });

// Relies on OnException being unset, which is why the fixture clears it after each test. The
// capture has to begin before the message is handled, or the text would go to the real stream.
TEST_F(CadencerTest, AnUnknownExceptionIsReportedOnStandardErrorByDefault) {
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    cadencer->OnProgress = [](TObject*, double, double) { throw 42; };
    Advance(0.01);
    ::testing::internal::CaptureStderr();
    Application->HandleMessage();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vorlgl: unknown exception\n");
    EXPECT_FALSE(cadencer->Enabled());
    EXPECT_EQ(TickHandler(), nullptr) << "the last cadencer went, and the handler with it";
}

TEST_F(CadencerTest, TheDispatchFlagIsClearedEvenWhenReportingAFailureThrows) {
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    bool fail = true;
    int steps = 0;
    cadencer->OnProgress = [&](TObject*, double, double) {
        ++steps;
        if (fail) {
            // Cleared before the throw, so that only the first step fails and the second can show
            // that dispatching works again.
            fail = false;
            throw EOpenGLError("invalid operation");
        }
    };
    // A report that itself throws leaves the tick handler and the loop.
    Application->OnException = [](TObject*, const std::exception&) {
        throw std::runtime_error("report failed");
    };
    Advance(0.01);
    EXPECT_THROW(Application->HandleMessage(), std::runtime_error);
    EXPECT_EQ(steps, 1);
    Application->OnException = nullptr;
    // Whether the failed dispatch had already posted a successor is left open. The test posts a
    // tick itself only if none is waiting, so the next HandleMessage has one to take either way.
    ASSERT_NE(TickHandler(), nullptr);
    // A new tick must advance the cadencer again: the failed dispatch did not leave it marked running.
    if (Application->PostedCount() == 0)
        Application->PostMessage(TickHandler()->Window(), TickMessage());
    Advance(0.01);
    Application->HandleMessage();
    EXPECT_EQ(steps, 2);
}

TEST_F(CadencerTest, OnceTerminatingATickDisablesInsteadOfAdvancingAndTheChainEnds) {
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    int steps = 0;
    cadencer->OnProgress = [&](TObject*, double, double) { ++steps; };
    // The tick was posted when the scene was set, so it is still in the queue and is delivered
    // after Terminate.
    Application->Terminate();
    Application->HandleMessage();
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(cadencer->Enabled());
    EXPECT_EQ(TickHandler(), nullptr);
    EXPECT_EQ(Application->PostedCount(), 0u) << "nothing is posted after the last cadencer went";
}

// Setting enabled to false withdraws the last cadencer and its handler, and setting it to true
// makes a new one. The handler that is dispatching cannot be freed at that point, because control
// still has to return through it.
TEST_F(CadencerTest, WithdrawingTwiceWithinOneTickKeepsTheRunningHandlerUntilItsTickEnds) {
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    int steps = 0;
    cadencer->OnProgress = [&](TObject*, double, double) { ++steps; };
    // An input handler, reached from the step's message pump, switches the last cadencer off, on and
    // off again: the handler that is dispatching the tick is withdrawn, a second one is made, and that
    // one is withdrawn too.
    bool handled = false;
    TUtilityWindow input([&](TMessage& AMessage) {
        if (AMessage.Msg != WM_USER)
            return;
        // Set before the assertions: a failed ASSERT leaves only this callback, and the flag still
        // tells the test body that the message arrived.
        handled = true;
        TASAPHandler* running = TickHandler();
        ASSERT_NE(running, nullptr);
        cadencer->SetEnabled(false);
        cadencer->SetEnabled(true);
        TASAPHandler* second = TickHandler();
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, running);
        cadencer->SetEnabled(false);
        EXPECT_EQ(TickHandler(), nullptr);
        EXPECT_EQ(Application->PostedCount(), 0u)
            << "the second handler never ran: it went at once, with its tick";
        // The running handler is still whole: its message handler is below us on the stack.
        EXPECT_EQ(running->Window()->App(), Application);
        EXPECT_EQ(running->FallbackTimer(), 0u);
    });
    // Posted after the tick from SetScene, so HandleMessage takes the tick first and this message
    // is reached only from the step's pump.
    Application->PostMessage(&input, WM_USER);
    Advance(0.01);
    Application->HandleMessage(); // the tick; its step pumps the input message
    // Would run any tick left behind by either handler, which would show in the step count or the
    // queue below.
    Application->ProcessMessages();
    EXPECT_TRUE(handled);
    // The cadencer was disabled during its own pump, so the step ends before OnProgress.
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(TickHandler(), nullptr);
    EXPECT_EQ(Application->PostedCount(), 0u) << "nothing posted by the handler that was withdrawn";

    // The chain starts again with the next enrolment.
    cadencer->SetEnabled(true);
    Advance(0.01);
    Application->HandleMessage();
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(Application->PostedCount(), 1u);
}

TEST_F(CadencerTest, ReentrantStepsReturnWithoutEffect) {
    TGLCadencer* cadencer = MakeCadencer();
    TGLScene* scene = MakeScene();
    cadencer->SetScene(scene);
    int progress = 0;
    scene->ObjectRoot()->OnProgress = [&](TObject*, double, double) {
        // A negative depth marks a step in progress; the nested Advance returns at once, and
        // OnProgress therefore runs once, for the outer step.
        EXPECT_LT(cadencer->ProgressDepth(), 0);
        cadencer->Advance(); // from inside the scene's tick: nothing happens
    };
    cadencer->OnProgress = [&](TObject*, double, double) { ++progress; };
    Advance(0.1);
    cadencer->Advance();
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(cadencer->ProgressDepth(), 0);
}

// The tick source stands at 77, so all ticks seem to fall within the same millisecond. The first
// 5000 step the cadencer; number 5001 steps nothing, posts nothing, resets the count and starts
// the timer instead. The hand-stepped clock does not move either, which does not stop OnProgress
// from running.
TEST_F(CadencerTest, TooManyTicksWithinOneMillisecondPauseTheChainForOneTimer) {
    uint32_t tick = 77;
    Application->SetTickSource([&] { return tick; });
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    int steps = 0;
    cadencer->OnProgress = [&](TObject*, double, double) { ++steps; };
    int handled = 0;
    // Ends when the chain stops posting; the limit of 6000 keeps the test finite if it never does.
    while (Application->PostedCount() == 1 && handled < 6000) {
        Application->HandleMessage();
        ++handled;
    }
    EXPECT_EQ(handled, 5001) << "the 5001st tick at the same tick count is consumed without a successor";
    EXPECT_EQ(steps, 5000);
    ASSERT_NE(TickHandler(), nullptr);
    EXPECT_NE(TickHandler()->FallbackTimer(), 0u);
    EXPECT_EQ(TickHandler()->TooFastCount(), 0);
    // The timer's WM_TIMER restarts the chain.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    Application->HandleMessage();
    EXPECT_EQ(steps, 5001);
    EXPECT_EQ(TickHandler()->FallbackTimer(), 0u);
    EXPECT_EQ(Application->PostedCount(), 1u);
}

// A scene is needed to enrol but not to stay enrolled: without it the step still reaches
// OnProgress. Deleting the cadencer is what takes it off the list and, as the last one, ends the
// handler.
TEST_F(CadencerTest, SceneRemovalClearsTheReferenceButKeepsTheEnrolment) {
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLScene* scene = MakeScene();
    cadencer->SetScene(scene);
    delete scene;
    EXPECT_EQ(cadencer->Scene(), nullptr);
    EXPECT_EQ(ASAPCadencers(), (std::vector<TGLCadencer*>{cadencer}));
    int steps = 0;
    cadencer->OnProgress = [&](TObject*, double, double) { ++steps; };
    Advance(0.01);
    Application->HandleMessage();
    EXPECT_EQ(steps, 1);
    delete cadencer;
    EXPECT_EQ(TickHandler(), nullptr);
}

// --- pausing the ticking while nothing is seen --------------------------------------------------------

TEST_F(CadencerTest, PauseStopsTheTickingAndResumeGoesOnInOrderWithoutCountingThePause) {
    TGLScene* scene = MakeScene();
    TGLCadencer* first = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLCadencer* second = MakeCadencer(TGLCadencerMode::cmASAP);
    first->SetScene(scene);
    second->SetScene(scene);
    std::vector<std::pair<std::string, double>> steps; // (cadencer, deltaTime)
    first->OnProgress = [&](TObject*, double d, double) { steps.emplace_back("first", d); };
    second->OnProgress = [&](TObject*, double d, double) { steps.emplace_back("second", d); };
    Advance(0.01);
    Application->HandleMessage();
    // The first tick only brings both cadencers up to the present; its entries are dropped so that
    // the checks below see the pause alone.
    steps.clear();

    TCadencerPause pause;
    pause.Pause();
    EXPECT_TRUE(pause.Paused());
    EXPECT_TRUE(ASAPCadencers().empty());
    EXPECT_EQ(TickHandler(), nullptr);
    EXPECT_EQ(Application->PostedCount(), 0u) << "no tick in flight while paused";
    Advance(5);
    Application->ProcessMessages();
    EXPECT_TRUE(steps.empty()) << "nothing steps while paused";

    pause.Resume();
    EXPECT_FALSE(pause.Paused());
    EXPECT_EQ(ASAPCadencers(), (std::vector<TGLCadencer*>{first, second}));
    EXPECT_EQ(Application->PostedCount(), 1u);
    Advance(0.02);
    Application->HandleMessage();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].first, "second");
    EXPECT_EQ(steps[1].first, "first");
    for (const auto& step : steps)
        EXPECT_NEAR(step.second, 0.02, 1e-9) << step.first << ": the 5 s pause must not count";
}

TEST_F(CadencerTest, PausedFromAStepsPumpTheWalkEndsAndResumeRestartsIt) {
    TGLScene* scene = MakeScene();
    TGLCadencer* first = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLCadencer* second = MakeCadencer(TGLCadencerMode::cmASAP);
    first->SetScene(scene);
    second->SetScene(scene);
    int firstSteps = 0, secondSteps = 0;
    first->OnProgress = [&](TObject*, double, double) { ++firstSteps; };
    second->OnProgress = [&](TObject*, double, double) { ++secondSteps; };
    TCadencerPause pause;
    // As a window found hidden while painting: the pause comes from inside the second's pump.
    TUtilityWindow painter([&](TMessage& AMessage) {
        if (AMessage.Msg == WM_PAINT)
            pause.Pause();
    });
    // The paint waits until the tick's first step pumps messages. That step belongs to the second
    // cadencer, so Pause disables both before either reaches OnProgress.
    Application->InvalidateTarget(&painter);
    Advance(0.01);
    Application->HandleMessage();
    EXPECT_EQ(secondSteps, 0) << "disabled during its own pump: the step stops";
    EXPECT_EQ(firstSteps, 0) << "disabled before its turn";
    EXPECT_EQ(Application->PostedCount(), 0u);
    EXPECT_EQ(TickHandler(), nullptr);

    // Resuming after a pause made in the middle of a walk must bring back both cadencers and a
    // single tick in flight.
    pause.Resume();
    Advance(0.01);
    Application->HandleMessage();
    EXPECT_EQ(secondSteps, 1);
    EXPECT_EQ(firstSteps, 1);
    EXPECT_EQ(Application->PostedCount(), 1u);
}

// Resume brings back only what Pause itself switched off. The stopped cadencer was not enrolled
// when the pause began, and the freed one must have been dropped from what the pause remembers, or
// Resume would use a dead pointer. That leaves one enrolled cadencer out of three.
TEST_F(CadencerTest, PauseLeavesADisabledCadencerAloneAndForgetsOneFreedWhilePaused) {
    TGLScene* scene = MakeScene();
    TGLCadencer* stopped = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLCadencer* freed = MakeCadencer(TGLCadencerMode::cmASAP);
    TGLCadencer* kept = MakeCadencer(TGLCadencerMode::cmASAP);
    for (TGLCadencer* cadencer : {stopped, freed, kept})
        cadencer->SetScene(scene);
    stopped->SetEnabled(false); // as after a failed step: it stays stopped
    TCadencerPause pause;
    pause.Pause();
    delete freed;
    pause.Resume();
    EXPECT_FALSE(stopped->Enabled());
    EXPECT_EQ(ASAPCadencers(), (std::vector<TGLCadencer*>{kept}));
}
