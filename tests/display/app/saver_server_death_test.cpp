// The real program on an X server of its own that dies while the program starts: at every moment,
// the GLX set-up included (Mesa's, which met the dead server with a crash), it ends with the one line
// of a lost connection and status 1, or, killed before it connected, with the line that says so.

#include <gtest/gtest.h>

#include "display/private_x_server.h"
#include "display/saver_process.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

using namespace vorlgl::testing;

namespace {

constexpr const char* kConnectionLost = "vorlgl: the connection to the X server was lost\n";

using TClock = std::chrono::steady_clock;

int ElapsedMs(TClock::time_point ASince) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - ASince).count());
}

} // namespace

TEST(SaverServerDeath, EveryMomentOfStartUpEndsWithTheLostConnectionLine) {
    // How long this build takes from its start to its window: the moments of death are spread over
    // that time, so that a slower build is killed at the same points of its start-up.
    int startUpMs = 0;
    {
        TPrivateXServer server(true);
        ASSERT_TRUE(server.Ready());
        Display* watch = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(watch, nullptr);
        TScratchDir dir;
        TSaverProcess saver;
        saver.Start(SaverPath(), {}, dir.Path(), {{"DISPLAY", server.Name()}, {"TMPDIR", dir.TmpDir()}});
        const auto started = TClock::now();
        while (ElapsedMs(started) < 30000 && saver.Running() && !HasViewableWindow(watch))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        startUpMs = ElapsedMs(started);
        const bool shown = HasViewableWindow(watch);
        XCloseDisplay(watch);
        ASSERT_TRUE(shown) << "the saver showed no window: " << saver.Output();
        server.Kill(SIGKILL);
        ASSERT_TRUE(saver.WaitExit(kEndWithinMs + 9000));
        EXPECT_EQ(saver.Output(), kConnectionLost);
    }

    constexpr int kRounds = 12;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        const int killAtMs = startUpMs * (round + 1) / (kRounds + 1);
        SCOPED_TRACE("killed " + std::to_string(killAtMs) + " ms after the start, of " +
                     std::to_string(startUpMs));
        TPrivateXServer server(true);
        ASSERT_TRUE(server.Ready());
        TScratchDir dir;
        TSaverProcess saver;
        saver.Start(SaverPath(), {}, dir.Path(), {{"DISPLAY", server.Name()}, {"TMPDIR", dir.TmpDir()}});
        std::this_thread::sleep_until(TClock::now() + std::chrono::milliseconds(killAtMs));
        server.Kill(SIGKILL);
        ASSERT_TRUE(saver.WaitExit(kEndWithinMs + 9000)) << "the saver hangs after its X server died";
        EXPECT_EQ(saver.TermSignal(), 0) << "ended by a signal: " << saver.Output();
        EXPECT_EQ(saver.ExitStatus(), 1);
        // Also when the server dies while the desktop's picture is being handed over on its own thread.
        EXPECT_TRUE(dir.TmpEntries().empty()) << "left behind: " << dir.TmpEntries().front();
        const std::string output = saver.Output();
        if (output == kConnectionLost)
            ++lost;
        else
            EXPECT_EQ(output, "vorlgl: cannot open the X display " + server.Name() + "\n");
    }
    // Most moments come after the connection: the test reached the set-up it is about.
    EXPECT_GE(lost, kRounds / 2);
}
