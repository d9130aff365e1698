// Frame pacing on a clock the test steps by hand: every sleep and every frame's drawing moves the
// clock, so the starts of frames are known exactly.
#include "timing/cadencer.h"
#include "timing/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace vorlgl;

namespace {

constexpr int64_t kMs = 1000000; // nanoseconds

struct TPacedRun {
    std::vector<int64_t> Starts; ///< the clock when each frame began drawing
    std::vector<int64_t> Sleeps; ///< what the pacer asked to sleep
    int64_t Slept = 0;           ///< what the pacer says it slept
};

class FramePacerTest : public ::testing::Test {
protected:
    FramePacerTest() {
        Clock.Counter = [this] { return Now; };
        Clock.Frequency = 1000000000;
        Clock.LocalDateTime = [] { return 0.0; };
        Previous = SetCadencerClock(&Clock);
    }
    ~FramePacerTest() override { SetCadencerClock(Previous); }

    /// Draws one frame per entry of ADrawTimes (cycled) through a pacer at ADelay microseconds; a
    /// sleep lasts what was asked plus AOversleep, as a real timer wakes a little late.
    TPacedRun Run(int32_t ADelay, const std::vector<int64_t>& ADrawTimes, int AFrames,
                  int64_t AOversleep = 0) {
        TFramePacer pacer;
        pacer.SetDelay(ADelay);
        TPacedRun run;
        pacer.SetSleepFunction([&](int64_t ANanoseconds) {
            run.Sleeps.push_back(ANanoseconds);
            Now += ANanoseconds + AOversleep;
        });
        for (int i = 0; i < AFrames; ++i) {
            pacer.WaitForFrame();
            run.Starts.push_back(Now);
            Now += ADrawTimes[static_cast<size_t>(i) % ADrawTimes.size()];
        }
        run.Slept = pacer.SleptNanoseconds();
        return run;
    }

    static std::vector<int64_t> Intervals(const TPacedRun& ARun) {
        std::vector<int64_t> result;
        for (size_t i = 1; i < ARun.Starts.size(); ++i)
            result.push_back(ARun.Starts[i] - ARun.Starts[i - 1]);
        return result;
    }

    int64_t Now = 123 * kMs;
    TCadencerClock Clock;
    const TCadencerClock* Previous = nullptr;
};

} // namespace

TEST_F(FramePacerTest, FramesStartTheDelayApartOrAsSoonAsTheDrawingAllows) {
    const struct {
        const char* Name;
        int32_t Delay;                 // microseconds
        std::vector<int64_t> Draw;     // nanoseconds per frame, cycled
        std::vector<int64_t> Expected; // start-to-start intervals
    } cases[] = {
        // Only the rest of the delay is slept: drawing time is not added on top.
        {"fast drawing", 20000, {5 * kMs}, {20 * kMs, 20 * kMs, 20 * kMs, 20 * kMs}},
        {"drawing slower than the delay", 20000, {30 * kMs}, {30 * kMs, 30 * kMs, 30 * kMs, 30 * kMs}},
        // A slow frame is not made up for by hurrying the next one.
        {"one slow frame",
         20000,
         {5 * kMs, 45 * kMs, 5 * kMs, 5 * kMs},
         {20 * kMs, 45 * kMs, 20 * kMs, 20 * kMs}},
        {"no delay", 0, {5 * kMs}, {5 * kMs, 5 * kMs, 5 * kMs, 5 * kMs}},
        {"the longest delay", 1000000, {5 * kMs}, {1000 * kMs, 1000 * kMs, 1000 * kMs, 1000 * kMs}},
        {"a microsecond", 1, {0}, {1000, 1000, 1000, 1000}},
    };
    for (const auto& c : cases) {
        const TPacedRun run = Run(c.Delay, c.Draw, 5);
        EXPECT_EQ(Intervals(run), c.Expected) << c.Name;
        EXPECT_EQ(run.Slept, std::accumulate(run.Sleeps.begin(), run.Sleeps.end(), int64_t{0})) << c.Name;
        if (c.Delay == 0) {
            EXPECT_TRUE(run.Sleeps.empty()) << c.Name;
        }
    }
}

TEST_F(FramePacerTest, TheFirstFrameIsNotDelayed) {
    const TPacedRun run = Run(100000, {kMs}, 1);
    EXPECT_TRUE(run.Sleeps.empty());
    EXPECT_EQ(run.Slept, 0);
}

TEST_F(FramePacerTest, AWakeUpLateByATimerStaysWithinTenPercentOfTheAskedRate) {
    // Linux wakes a sleeper some tens of microseconds late; a busy machine more.
    for (const int32_t delay : {20000, 100000})
        for (const int64_t oversleep : {int64_t{60000}, int64_t{1 * kMs}}) {
            const TPacedRun run = Run(delay, {3 * kMs}, 101, oversleep);
            const std::vector<int64_t> intervals = Intervals(run);
            EXPECT_GE(*std::min_element(intervals.begin(), intervals.end()), delay * int64_t{1000})
                << "frames closer than the delay at " << delay << " us";
            const double rate = 100 / ((run.Starts.back() - run.Starts.front()) / 1e9);
            EXPECT_NEAR(rate, 1e6 / delay, 0.1 * 1e6 / delay) << delay << " us, " << oversleep << " ns late";
            // What was really slept, late wake-ups included: the idle time behind the load figure.
            EXPECT_EQ(run.Slept, 100 * (delay * int64_t{1000} - 3 * kMs + oversleep));
        }
}

TEST_F(FramePacerTest, AClockThatStandsStillSleepsTheWholeDelay) {
    // Without a counter the cadencers' time is always 0: the pacer cannot subtract the drawing time.
    Clock.Frequency = 0;
    TFramePacer pacer;
    pacer.SetDelay(20000);
    std::vector<int64_t> sleeps;
    pacer.SetSleepFunction([&](int64_t ANanoseconds) { sleeps.push_back(ANanoseconds); });
    for (int i = 0; i < 3; ++i)
        pacer.WaitForFrame();
    EXPECT_EQ(sleeps, (std::vector<int64_t>{20 * kMs, 20 * kMs}));
}
