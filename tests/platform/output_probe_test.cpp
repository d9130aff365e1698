// Which output the saver goes to, asked of a compositor that shows the probe or never does: it
// says, or the probe gives up by its deadline (the caller takes the first output).
#include "platform/wayland/output_probe.h"

#include "fake_compositor_process.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace vorlgl;

namespace {

using TClock = std::chrono::steady_clock;

long long MsSince(TClock::time_point AStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

TEST(OutputProbe, NamesTheOutputTheCompositorShowsItOn) {
    TFakeCompositorProcess compositor({});
    ASSERT_TRUE(compositor.Listening()) << compositor.Problem();
    std::string problem;
    std::unique_ptr<TWaylandConnection> connection = compositor.Connect(problem);
    ASSERT_TRUE(connection) << problem;
    EXPECT_EQ(ProbeSaverOutput(*connection), connection->Outputs().front().Output);
}

TEST(OutputProbe, GivesUpByItsDeadlineWhenNeverConfigured) {
    TFakeCompositorProcess compositor({"probe=mute"});
    ASSERT_TRUE(compositor.Listening()) << compositor.Problem();
    std::string problem;
    std::unique_ptr<TWaylandConnection> connection = compositor.Connect(problem);
    ASSERT_TRUE(connection) << problem;
    const TClock::time_point start = TClock::now();
    EXPECT_EQ(ProbeSaverOutput(*connection, 300), nullptr);
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 1300);
}

} // namespace
