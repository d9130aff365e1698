// The picture of a hack comes from XScreenSaver's image helper, run on a pixmap of the window's size:
// the desktop only when the user's settings allow it, colour bars when they allow nothing, and no
// picture at all (the placeholder) when the helper is missing, fails, hangs or the saver is stopped.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "display/saver_process.h"
#include "platform/daemon_window.h"
#include "platform/x11_display.h"
#include "support/prerequisite.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlgl {
namespace {

constexpr const char* kHelperDir = "/usr/libexec/xscreensaver";

class ImageHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        FOldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        FOldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The helper reads the settings of the user whose HOME it gets.
        setenv("HOME", FDir.Path().c_str(), 1);
        // A top-level window of another client, away from the screen's corner.
        FDaemon = std::make_unique<testing::TDaemonStandIn>(37, 21, 160, 120);
        ASSERT_NE(FDaemon->XDisplay(), nullptr);
        FWindow = FDaemon->XWindow();
        testing::SetRootBackground(37, 21, 160, 120);
        // A window manager or a running daemon has made this atom; the stock helper fails without it.
        XAtom("WM_STATE");
    }

    void TearDown() override {
        testing::ClearRootBackground();
        setenv("HOME", FOldHome.c_str(), 1);
        setenv("PATH", FOldPath.c_str(), 1);
    }

    void WriteSettings(bool AGrabDesktop) {
        std::ofstream(FDir.Path() + "/.xscreensaver")
            << "grabDesktopImages: " << (AGrabDesktop ? "True" : "False") << "\n"
            << "grabVideoFrames: False\nchooseRandomImages: False\nimageDirectory:\n";
    }

    /// The stock helper on PATH, as the daemon sets it for its hacks.
    bool UseInstalledHelper() {
        if (access((std::string(kHelperDir) + "/" + kImageHelperProgram).c_str(), X_OK) != 0)
            return false;
        setenv("PATH", (std::string(kHelperDir) + ":" + FOldPath).c_str(), 1);
        return true;
    }

    /// A program of our own in the scratch folder standing in for a broken helper.
    std::string WriteScript(const std::string& AName, const std::string& ABody) {
        const std::string path = FDir.Path() + "/" + AName;
        std::ofstream(path) << "#!/bin/sh\n" << ABody << "\n";
        chmod(path.c_str(), 0700);
        return path;
    }

    static bool IsQuadrants(const TBitmap& ABitmap) {
        struct Probe {
            int X, Y;
            uint8_t B, G, R;
        };
        for (const Probe& p : {Probe{2, 2, 0, 0, 255}, Probe{157, 2, 0, 255, 0}, Probe{2, 117, 255, 0, 0},
                               Probe{157, 117, 255, 255, 255}}) {
            const uint8_t* pixel = ABitmap.ScanLine(p.Y) + p.X * 4;
            if (pixel[0] != p.B || pixel[1] != p.G || pixel[2] != p.R)
                return false;
        }
        return true;
    }

    testing::TScratchDir FDir;
    std::unique_ptr<testing::TDaemonStandIn> FDaemon;
    Window FWindow = 0;
    std::string FOldHome, FOldPath;
};

TEST_F(ImageHelperTest, PaintsTheDesktopOnlyWhenTheSettingsAllowIt) {
    if (!UseInstalledHelper())
        VORLGL_SKIP_WITHOUT_PREREQUISITE(
            "xscreensaver-getimage is not installed (Debian package xscreensaver-data)");
    TBitmap bitmap;
    WriteSettings(true);
    ASSERT_EQ(LoadImageThroughHelper(FWindow, bitmap, nullptr), TImageHelperResult::ihPainted);
    ASSERT_EQ(bitmap.Width(), 160);
    ASSERT_EQ(bitmap.Height(), 120);
    EXPECT_TRUE(IsQuadrants(bitmap)) << "the desktop under the window, upright and cropped to it";

    WriteSettings(false);
    TBitmap bars;
    ASSERT_EQ(LoadImageThroughHelper(FWindow, bars, nullptr), TImageHelperResult::ihPainted);
    ASSERT_EQ(bars.Width(), 160);
    EXPECT_FALSE(IsQuadrants(bars)) << "the desktop was painted though the settings forbid it";
    // Colour bars: many colours across the top row, where the desktop has two.
    int changes = 0;
    for (int x = 1; x < 160; ++x)
        changes += std::memcmp(bars.ScanLine(10) + x * 4, bars.ScanLine(10) + (x - 1) * 4, 3) != 0;
    EXPECT_GE(changes, 4) << "no colour bars";
}

/// True while the process runs: it exists and has not ended (a zombie waits for its reaper only).
bool ProcessRuns(pid_t APid) {
    std::ifstream stat("/proc/" + std::to_string(APid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')'); // the name in parentheses may hold anything
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

/// A helper that waits for a program of its own, noting that program's pid in "child" beside it.
constexpr const char* kHelperWithAChild = "sleep 60 & echo $! > \"$(dirname \"$0\")/child\"; wait";

struct TBrokenHelperCase {
    const char* Name;
    const char* Body; ///< the script's commands; "" for no program at all
    int TimeoutMs;
    const char* StopOnce; ///< the saver is stopped once the helper has written this file; null: never
    TImageHelperResult Result;
};

class BrokenImageHelper : public ImageHelperTest, public ::testing::WithParamInterface<TBrokenHelperCase> {};

TEST_P(BrokenImageHelper, GivesNoPictureEndsInTimeAndLeavesNoProcess) {
    WriteSettings(true);
    const TBrokenHelperCase& c = GetParam();
    // The script notes its pid, so that the test can see it is gone afterwards.
    const std::string pidFile = FDir.Path() + "/pid";
    const std::string program =
        *c.Body ? WriteScript("helper", std::string("echo $$ > ") + pidFile + "\n" + c.Body)
                : FDir.Path() + "/no-such-helper";
    TBitmap bitmap;
    bitmap.SetSize(3, 3);
    const auto start = std::chrono::steady_clock::now();
    const auto stopped = [&] {
        return c.StopOnce && access((FDir.Path() + "/" + c.StopOnce).c_str(), F_OK) == 0;
    };
    const auto result = LoadImageThroughHelper(FWindow, bitmap, stopped, program.c_str(), c.TimeoutMs);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(bitmap.Width(), 3) << "the bitmap was changed";
    EXPECT_LT(tookMs, (c.StopOnce ? 0 : c.TimeoutMs) + 2000) << "the saver was held up";
    pid_t pid = 0;
    if (std::ifstream(pidFile) >> pid) {
        EXPECT_NE(kill(pid, 0), 0) << "the helper is still there, running or not reaped";
    }
    // A child of the helper's, killed with it, is reaped by whoever inherits it: it may take a moment.
    pid_t child = 0;
    if (c.Body == kHelperWithAChild) {
        ASSERT_TRUE(std::ifstream(FDir.Path() + "/child") >> child) << "the helper started no child";
        bool gone = false;
        for (int waited = 0; waited <= 1000 && !gone; waited += 20) {
            gone = !ProcessRuns(child);
            if (!gone)
                usleep(20 * 1000);
        }
        EXPECT_TRUE(gone) << "the helper's own child " << child << " outlived it";
        if (!gone)
            kill(child, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenImageHelper,
    ::testing::Values(
        TBrokenHelperCase{"Missing", "", 3000, nullptr, TImageHelperResult::ihMissing},
        TBrokenHelperCase{"FailingStatus", "exit 3", 3000, nullptr, TImageHelperResult::ihFailed},
        TBrokenHelperCase{"KilledBySignal", "kill -SEGV $$", 3000, nullptr, TImageHelperResult::ihFailed},
        TBrokenHelperCase{"Hanging", "exec sleep 60", 400, nullptr, TImageHelperResult::ihTimedOut},
        TBrokenHelperCase{"StoppedSaver", "exec sleep 60", 30000, "pid", TImageHelperResult::ihCancelled},
        // As the stock helper runs xscreensaver-getimage-file: a program of its own that it waits for.
        TBrokenHelperCase{"HangingInItsChild", kHelperWithAChild, 400, nullptr,
                          TImageHelperResult::ihTimedOut},
        TBrokenHelperCase{"StoppedSaverWhileItsChildRuns", kHelperWithAChild, 30000, "child",
                          TImageHelperResult::ihCancelled}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
} // namespace vorlgl
