#include "base/application.h"
#include "base/exceptions.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "timing/cadencer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vorlgl;

namespace {

/// A subscriber that records the times it is ticked with.
class TTickRecorder : public TGLCadenceAbleComponent {
public:
    explicit TTickRecorder(TComponent* AOwner) : TGLCadenceAbleComponent(AOwner) {}
    void Tick(const TTickTimes& ATimes) override { Times.push_back(ATimes); }
    std::vector<TTickTimes> Times;
};

/// Cadencers read a clock the test steps by hand: the counter in microseconds, local time in days.
class CadencerTest : public ::testing::Test {
protected:
    CadencerTest() {
        Clock.Counter = [this] { return Counter; };
        Clock.Frequency = 1000000;
        Clock.LocalDateTime = [this] { return Days; };
        Previous = SetCadencerClock(&Clock);
        Application->ResetTerminated();
    }
    ~CadencerTest() override {
        Owner.reset();
        SetCadencerClock(Previous);
        Application->ResetTerminated();
        Application->SetTickSource(nullptr);
        Application->OnException = nullptr;
    }
    void Advance(double ASeconds) { Counter += static_cast<int64_t>(std::llround(ASeconds * 1e6)); }
    TGLCadencer* MakeCadencer(TGLCadencerMode AMode = TGLCadencerMode::cmManual) {
        auto* cadencer = new TGLCadencer(Owner.get());
        cadencer->SetMode(AMode);
        return cadencer;
    }
    /// Scene ticks seen at the object root: (deltaTime, newTime).
    std::vector<std::pair<double, double>> SceneTicks;
    TGLScene* MakeScene() {
        auto* scene = new TGLScene(Owner.get());
        scene->ObjectRoot()->OnProgress = [this](TObject*, double d, double t) {
            SceneTicks.emplace_back(d, t);
        };
        return scene;
    }

    TCadencerClock Clock;
    const TCadencerClock* Previous = nullptr;
    int64_t Counter = 1000000000; // 1000 s
    double Days = 45000.5;
    std::unique_ptr<TComponent> Owner = std::make_unique<TComponent>(nullptr);
};

struct TProgress {
    double Delta;
    double Time;
};

} // namespace

TEST_F(CadencerTest, ManualWithoutSceneStillTicksSubscribersAndProgressFromConstruction) {
    TGLCadencer* cadencer = MakeCadencer();
    EXPECT_EQ(cadencer->TimeReference(), TGLCadencerTimeReference::cmPerformanceCounter);
    EXPECT_TRUE(cadencer->Enabled());
    auto* subscriber = new TTickRecorder(Owner.get());
    cadencer->AddSubscriber(subscriber);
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
    cadencer->OnProgress = [&](TObject*, double d, double) { lastDelta = d; };
    cadencer->Advance();
    EXPECT_EQ(SceneTicks.size(), 2u);
    EXPECT_EQ(lastDelta, 0.0);
}

TEST_F(CadencerTest, MaxDeltaTimeBoundsAStallAndSceneTimeLagsFromThenOn) {
    TGLCadencer* cadencer = MakeCadencer();
    cadencer->SetScene(MakeScene());
    cadencer->SetTimeMultiplier(2);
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
    EXPECT_NEAR(cadencer->ScaledTime(), (2.03 - 1.95) * 2 + 0.0, 1e-6);
}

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

    cadencer->SetTimeReference(TGLCadencerTimeReference::cmRTC);
    EXPECT_DOUBLE_EQ(cadencer->RawTime(), Days * 86400.0);
    cadencer->Advance();
    EXPECT_GT(SceneTicks.back().second, 1e9) << "the origin is not re-based: the time jumps";
    cadencer->SetTimeReference(TGLCadencerTimeReference::cmExternal);
    const double latest = cadencer->ScaledTime();
    EXPECT_DOUBLE_EQ(cadencer->RawTime(), latest);
}

TEST_F(CadencerTest, EnrolsOnlyInASAPModeWithASceneAndAfterLoading) {
    TGLCadencer* first = MakeCadencer(TGLCadencerMode::cmASAP);
    EXPECT_TRUE(ASAPCadencers().empty()) << "no scene: not enrolled";
    TGLScene* scene = MakeScene();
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
    second->SetMode(TGLCadencerMode::cmManual);
    first->SetEnabled(false);
    EXPECT_TRUE(ASAPCadencers().empty());
    EXPECT_EQ(TickHandler(), nullptr);
    EXPECT_EQ(Application->PostedCount(), 0u) << "the handler's pending tick goes with it";
}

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

TEST_F(CadencerTest, OnceTerminatingATickDisablesInsteadOfAdvancingAndTheChainEnds) {
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    int steps = 0;
    cadencer->OnProgress = [&](TObject*, double, double) { ++steps; };
    Application->Terminate();
    Application->HandleMessage();
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(cadencer->Enabled());
    EXPECT_EQ(TickHandler(), nullptr);
    EXPECT_EQ(Application->PostedCount(), 0u) << "nothing is posted after the last cadencer went";
}

TEST_F(CadencerTest, ReentrantStepsReturnWithoutEffect) {
    TGLCadencer* cadencer = MakeCadencer();
    TGLScene* scene = MakeScene();
    cadencer->SetScene(scene);
    int progress = 0;
    scene->ObjectRoot()->OnProgress = [&](TObject*, double, double) {
        EXPECT_LT(cadencer->ProgressDepth(), 0);
        cadencer->Advance(); // from inside the scene's tick: nothing happens
    };
    cadencer->OnProgress = [&](TObject*, double, double) { ++progress; };
    Advance(0.1);
    cadencer->Advance();
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(cadencer->ProgressDepth(), 0);
}

TEST_F(CadencerTest, TooManyTicksWithinOneMillisecondPauseTheChainForOneTimer) {
    uint32_t tick = 77;
    Application->SetTickSource([&] { return tick; });
    TGLCadencer* cadencer = MakeCadencer(TGLCadencerMode::cmASAP);
    cadencer->SetScene(MakeScene());
    int steps = 0;
    cadencer->OnProgress = [&](TObject*, double, double) { ++steps; };
    int handled = 0;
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
