// The real program on the test display: a known picture on the root window, a look at the screen
// after a few seconds, and the ways the standalone saver may and may not end.

#include <gtest/gtest.h>

#include "display/display_helpers.h"
#include "display/saver_process.h"
#include "platform/x11/connection.h"

#include <X11/keysym.h>

#include <csignal>
#include <fstream>
#include <memory>

using namespace vorlgl;
using namespace vorlgl::testing;

namespace {

class StandaloneSaver : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenX11Display(error)) << error;
        FRoot = RootWindow(XDisplay(), XScreen());
        FWidth = DisplayWidth(XDisplay(), XScreen());
        FHeight = DisplayHeight(XDisplay(), XScreen());
        PaintQuadrants(FRoot, 0, 0, FWidth, FHeight);
        // A user's own scr.bmp in the current folder must survive untouched.
        std::ofstream(FDir.Path() + "/scr.bmp") << "mine";
        FSaver.Start(SaverPath(), {}, FDir.Path(), {{"TMPDIR", FDir.TmpDir()}});
        // The red corner of the desktop turns black once the saver covers the screen; start-up may be
        // slow on a busy machine, so wait for that, then give the fire two seconds to build up.
        const auto covered = [this] {
            const TRgb c = WindowPixel(FRoot, 5, 5);
            return c.R + c.G + c.B < 60;
        };
        for (int i = 0; i < 300 && FSaver.Running() && !covered(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(FSaver.Running()) << "the saver ended early: " << FSaver.Output();
        ASSERT_TRUE(covered()) << "the saver did not cover the screen within 30 seconds";
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    void TearDown() override {
        FSaver.Signal(SIGKILL);
        FSaver.WaitExit(2000);
        std::string mine;
        std::getline(std::ifstream(FDir.Path() + "/scr.bmp"), mine);
        EXPECT_EQ(mine, "mine") << "the user's scr.bmp was changed";
        EXPECT_TRUE(FDir.TmpEntries().empty()) << "left behind: " << FDir.TmpEntries().front();
    }

    void ExpectCleanExit() {
        EXPECT_EQ(FSaver.ExitStatus(), 0) << FSaver.Output();
        EXPECT_EQ(FSaver.Output(), "");
    }

    TScratchDir FDir;
    TSaverProcess FSaver;
    Window FRoot = 0;
    int FWidth = 0, FHeight = 0;
};

TEST_F(StandaloneSaver, ShowsTheSceneOverTheCapturedDesktopAndEndsOnACharacterKey) {
    const int w = FWidth, h = FHeight;
    // The frame around the desktop quad is black (top corners: nothing burns there).
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{w - 6, 5}}) {
        const TRgb c = WindowPixel(FRoot, x, y);
        EXPECT_LT(c.R + c.G + c.B, 60)
            << "corner (" << x << ", " << y << ") is " << c.R << "," << c.G << "," << c.B;
    }
    // The captured picture, upright, on the quad behind everything: red top left, green top right.
    const TRgb topLeft = WindowPixel(FRoot, w * 16 / 100, h * 16 / 100);
    EXPECT_GT(topLeft.R, 150);
    EXPECT_LT(topLeft.G, 120);
    EXPECT_LT(topLeft.B, 120);
    const TRgb topRight = WindowPixel(FRoot, w * 84 / 100, h * 16 / 100);
    EXPECT_GT(topRight.G, 150);
    EXPECT_LT(topRight.B, 120);
    // The tumbling ring always shows its full width somewhere: bronze in the upper middle of the
    // screen, over the red and green quadrants (the fire keeps blue near zero there).
    EXPECT_GT(CountPixels(FRoot, w / 4, h * 15 / 100, w / 2, h * 35 / 100, IsBronze), 30)
        << "no textured ring or bar";
    // Fire burns around the sphere, below the desktop quad where the frame is otherwise black.
    EXPECT_GT(CountPixels(FRoot, w / 5, h * 88 / 100, w * 3 / 5, h * 12 / 100, IsFlame), 30) << "no fire";

    // Motion and keys that produce no character do not end it; the pointer stays hidden.
    FakeMotion(w / 3, h / 3);
    FakeMotion(w / 2, h / 2);
    EXPECT_FALSE(PointerVisible());
    FakeKey(XK_Shift_L);
    FakeKey(XK_Left);
    FakeKey(XK_F1);
    EXPECT_FALSE(FSaver.WaitExit(700)) << "the saver ended on motion or a key without a character";

    FakeKey(XK_a);
    ASSERT_TRUE(FSaver.WaitExit(kEndWithinMs)) << "a character key did not end the saver in time";
    ExpectCleanExit();
}

TEST_F(StandaloneSaver, EndsOnAClick) {
    FakeMotion(100, 100);
    FakeButton(1, true);
    FakeButton(1, false);
    ASSERT_TRUE(FSaver.WaitExit(kEndWithinMs)) << "a click did not end the saver";
    ExpectCleanExit();
}

class StandaloneSaverSignal : public StandaloneSaver, public ::testing::WithParamInterface<int> {};

TEST_P(StandaloneSaverSignal, CleansUpAndEndsByTheSignalWithinASecond) {
    FSaver.Signal(GetParam());
    ASSERT_TRUE(FSaver.WaitExit(kEndWithinMs)) << "the signal did not end the saver in time";
    EXPECT_EQ(FSaver.TermSignal(), GetParam())
        << "exit status " << FSaver.ExitStatus() << ": " << FSaver.Output();
    EXPECT_EQ(FSaver.Output(), "");
}

INSTANTIATE_TEST_SUITE_P(StopSignals, StandaloneSaverSignal, ::testing::Values(SIGTERM, SIGINT));

} // namespace
