// The real program draws only what someone can see, and no faster than it helps: on a private Xvfb
// a window that covers it entirely stops its frames until it goes, and on battery (a fake
// power-supply folder) its default frame rate halves until the power returns. Frames are counted in
// Mesa's per-swap HUD dump.

#include <gtest/gtest.h>

#include "display/private_x_server.h"
#include "display/saver_process.h"
#include "support/prerequisite.h"
#include "support/private_bus.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace vorlgl::testing;

namespace {

using TClock = std::chrono::steady_clock;

class SaverPacing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FServer.Ready()) << "no private Xvfb";
        mkdir(HudDir().c_str(), 0700);
        mkdir(PowerDir().c_str(), 0700);
        SetPower(false);
    }

    void TearDown() override {
        if (FSaver.Pid() > 0) {
            FSaver.Signal(SIGTERM);
            EXPECT_TRUE(FSaver.WaitExit(kEndWithinMs)) << "the saver did not end on SIGTERM";
            EXPECT_EQ(FSaver.Output().find("vorlgl:"), std::string::npos) << FSaver.Output();
            EXPECT_EQ(FSaver.Output().find("Sanitizer"), std::string::npos) << FSaver.Output();
        }
    }

    std::string HudDir() const { return FDir.Path() + "/hud"; }
    std::string PowerDir() const { return FDir.Path() + "/power"; }

    /// The fake power-supply folder: a laptop on mains, or unplugged with its battery discharging.
    void SetPower(bool AOnBattery) {
        for (const char* supply : {"/AC", "/BAT0"})
            mkdir((PowerDir() + supply).c_str(), 0700);
        std::ofstream(PowerDir() + "/AC/type") << "Mains\n";
        std::ofstream(PowerDir() + "/AC/online") << (AOnBattery ? "0\n" : "1\n");
        std::ofstream(PowerDir() + "/BAT0/type") << "Battery\n";
        std::ofstream(PowerDir() + "/BAT0/status") << (AOnBattery ? "Discharging\n" : "Charging\n");
    }

    /// Starts the saver full screen on the private server with the HUD dump, its power read from the
    /// fake folder and FSystemBus (by default none: the machine's own UPower stays out of it), and
    /// waits for frames.
    void StartSaver(const std::vector<std::string>& AArgs = {}) {
        FSaver.Start(SaverPath(), AArgs, FDir.Path(),
                     {{"DISPLAY", FServer.Name()},
                      {"WAYLAND_DISPLAY", ""},
                      {"TMPDIR", FDir.TmpDir()},
                      {"VORLGL_POWER_SUPPLY_DIR", PowerDir()},
                      {"DBUS_SYSTEM_BUS_ADDRESS", FSystemBus},
                      {"GALLIUM_HUD", "fps"},
                      {"GALLIUM_HUD_PERIOD", "0"},
                      {"GALLIUM_HUD_DUMP_DIR", HudDir()}});
        ASSERT_TRUE(WaitForFrames(10, 60000)) << "no frames from the saver: " << FSaver.Output();
    }

    /// Frames drawn so far: one line per swap in the HUD's dump.
    long Frames() const {
        std::ifstream dump(HudDir() + "/fps");
        return std::count(std::istreambuf_iterator<char>(dump), std::istreambuf_iterator<char>(), '\n');
    }

    /// Waits until AFrames frames in all are drawn; false after AMs or when the saver ends.
    bool WaitForFrames(long AFrames, int AMs) {
        const auto end = TClock::now() + std::chrono::milliseconds(AMs);
        while (Frames() < AFrames) {
            if (TClock::now() > end || !FSaver.Running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    /// Frames a second over ASeconds.
    double FrameRate(double ASeconds) {
        const auto from = TClock::now();
        const long before = Frames();
        std::this_thread::sleep_for(std::chrono::duration<double>(ASeconds));
        const double seconds = std::chrono::duration<double>(TClock::now() - from).count();
        return static_cast<double>(Frames() - before) / seconds;
    }

    /// Measures the frame rate on mains, after ASwitchPower(true), and after ASwitchPower(false): the
    /// default delay allows 50 frames a second, 25 on battery (the power is asked every 2 s). A
    /// 640 x 480 frame is cheap enough for the first, so the second is the delay's doing.
    void ExpectTheFrameRateHalvesOnBatteryAndComesBack(const std::function<void(bool)>& ASwitchPower) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double mains = FrameRate(3);
        ASwitchPower(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const double battery = FrameRate(3);
        ASwitchPower(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const double back = FrameRate(3);
        EXPECT_LE(battery, 25 * 1.1) << "on battery the default delay doubles";
        EXPECT_GE(mains, 25 * 1.3) << "on mains the default delay allows 50 frames a second";
        EXPECT_GE(back, 25 * 1.3) << "the frame rate comes back with the power";
        EXPECT_GE(battery, 10) << "far fewer frames than a 40000 delay allows";
    }

    TPrivateXServer FServer{true, 640, 480};
    TScratchDir FDir;
    std::string FSystemBus = "unix:path=" + FDir.Path() + "/no-system-bus";
    TSaverProcess FSaver;
};

TEST_F(SaverPacing, AWindowCoveringItStopsTheFramesUntilItGoes) {
    ASSERT_NO_FATAL_FAILURE(StartSaver());
    // Another client's window over the whole screen, as a locker or a full-screen program would be.
    Display* display = XOpenDisplay(FServer.Name().c_str());
    ASSERT_NE(display, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window cover =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    // A frame already under way may still finish; after that none may come.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long covered = Frames();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(Frames(), covered) << "frames drawn under a window that covers the saver entirely";

    // Half covered, it is seen again.
    XMoveWindow(display, cover, 320, 0);
    XSync(display, False);
    EXPECT_TRUE(WaitForFrames(covered + 5, 2000)) << "no frames once half of the saver shows again";
    XMoveWindow(display, cover, 0, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long coveredAgain = Frames();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(Frames(), coveredAgain) << "frames drawn when covered a second time";

    XDestroyWindow(display, cover);
    XCloseDisplay(display);
    EXPECT_TRUE(WaitForFrames(coveredAgain + 5, 2000)) << "no frames within 2 s of the cover going";
}

TEST_F(SaverPacing, OnBatteryTheDefaultFrameRateHalvesAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(StartSaver());
    ExpectTheFrameRateHalvesOnBatteryAndComesBack([this](bool AOnBattery) { SetPower(AOnBattery); });
}

// Where UPower answers, its OnBattery decides: the folder says battery all along here.
TEST_F(SaverPacing, UPowerOnTheSystemBusDecidesWhereItAnswers) {
    TPrivateBus bus;
    if (bus.Address().empty())
        VORLGL_SKIP_WITHOUT_PREREQUISITE("no private bus: " + bus.Error());
    const std::string state = FDir.Path() + "/upower-state";
    std::ofstream(state) << "0\n";
    TSaverProcess upower;
    upower.Start(VORLGL_FAKE_UPOWER, {bus.Address(), state}, FDir.Path());
    for (int i = 0; i < 100 && upower.Output().find("ready") == std::string::npos && upower.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(upower.Output().find("ready"), std::string::npos) << "the fake UPower: " << upower.Output();
    SetPower(true);
    FSystemBus = bus.Address();
    ASSERT_NO_FATAL_FAILURE(StartSaver());
    ExpectTheFrameRateHalvesOnBatteryAndComesBack(
        [&state](bool AOnBattery) { std::ofstream(state) << (AOnBattery ? "1\n" : "0\n"); });
    EXPECT_NE(upower.Output().find("Get"), std::string::npos) << "UPower was never asked";
    upower.Signal(SIGKILL);
    upower.WaitExit(2000);
}

TEST_F(SaverPacing, OnBatteryADelayGivenStaysAsItIs) {
    SetPower(true);
    ASSERT_NO_FATAL_FAILURE(StartSaver({"-delay", "20000"}));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_GE(FrameRate(3), 25 * 1.3) << "a delay the user gave is not doubled";
}

} // namespace
