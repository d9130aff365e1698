// Program entry of the screen saver.

#include "base/clock.h"
#include "base/command_line.h"
#include "base/exceptions.h"
#include "base/stop_signals.h"
#include "gl/context.h"
#include "gl/gl_api.h"
#include "main_form.h"
#include "monitor_children.h"
#include "platform/controls.h"
#include "platform/frame_rate_overlay.h"
#include "platform/native_windows.h"
#include "platform/power_source.h"
#include "platform/scene_viewer.h"
#include "power_pacing.h"
#include "render/scene_buffer.h"
#include "scene_resource.h"
#include "startup_memory.h"
#include "timing/cadencer.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

// How long a stop signal waits for the saver to end by itself before it is forced: well within the
// second a daemon allows, or in a sanitizer build long enough for its slower clean-up.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStopGraceMs = 5000;
#else
constexpr int kStopGraceMs = 500;
#endif

// The stop watch's period, and how many of them between two looks at the monitors.
constexpr uint32_t kStopWatchMs = 50;
constexpr unsigned kMonitorLookTicks = 5;

} // namespace

int main(int argc, char** argv) {
    using namespace vorlgl;
    const TCommandLine commandLine = ParseCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    const int status = ReportCommandLine(commandLine, "vorlgl", std::cout, std::cerr);
    if (status >= 0)
        return status;
    const TSaverOptions& options = commandLine.Options;
    // Before anything slow: a daemon may stop the hack while it is still starting.
    InstallStopSignals();
    ExcludeStopsFromClock();
    const bool coversOneMonitor = !options.Monitor.empty();
    if (coversOneMonitor)
        FollowSupervisor();

    PrepareStartupMemory();
    InitializePlatform(options.WindowSystem); // one clear line and exit status 1 without a usable display
    // Connected: from here on there is something to undo before ending (the private folder, the image
    // helper), so a stop signal is only noted, and acted on where the saver looks; should the saver
    // be held where it does not look (a display that stopped answering), the signal is forced.
    DeferStopSignals(kStopGraceMs);
    if (options.AllowDesktopCapture) {
        // The user is at the screen: the desktop's question shows on it, with no window of the saver.
        std::string report;
        const bool allowed = NativeWindows().AllowDesktopCapture([] { return StopSignal() != 0; }, report);
        if (const int stopSignal = StopSignal()) {
            StopDeadlineOff();
            EndBySignal(stopSignal);
        }
        std::fprintf(allowed ? stdout : stderr, "vorlgl: %s\n", report.c_str());
        return allowed ? 0 : 1;
    }
    RegisterApplicationClasses();
    Application->SetTitle("Vorlune ScreenSave");

    // Standalone, every monitor is covered: this process covers the primary one, and a child process
    // each of the others, started before this one's own start-up so that their captures and start-ups
    // run side by side with it. The daemon runs one hack per monitor itself.
    std::unique_ptr<TMonitorChildren> children;
    if (coversOneMonitor) {
        if (!NativeWindows().SelectMonitor(options.Monitor)) {
            std::fprintf(stderr, "vorlgl: there is no monitor named '%s'\n", options.Monitor.c_str());
            return 1;
        }
    } else if (options.Mode == TSaverMode::smStandalone) {
        children = std::make_unique<TMonitorChildren>(OwnProgramPath(), argc, argv,
                                                      [] { return NativeWindows().Monitors(); });
        children->Follow(NativeWindows().Monitors());
    }

    int exitStatus = 0;
    try {
        auto form = std::make_unique<TForm1>(nullptr);
        if (options.Mode == TSaverMode::smHackWindow)
            form->SetSaverMode(options.Mode,
                               options.WindowId ? options.WindowId : NativeWindows().TopLevelParent());
        else
            form->SetSaverMode(options.Mode);
        form->StopRequested = [] { return StopSignal() != 0; };
        form->LoadDescription(SceneDescription());
        TFrameRateOverlay* overlay = nullptr;
        if (options.ShowFps) {
            overlay = new TFrameRateOverlay(form.get()); // the form owns and frees it
            overlay->SetViewer(form->GLSceneViewer1);
        }
        // The delay is per frame, and a cadencer cycle draws a frame for each of the two cadencers:
        // the viewer paces its frames itself, and the cadencers never sleep.
        TPowerSource power;
        TPowerPacing powerPacing(options, *form->GLSceneViewer1, overlay,
                                 [&power] { return power.OnBattery(); });

        // A signal only raises a flag; the loop notices it here and closes the window normally.
        // It also ends start-up once the first frame is drawn: its last thread joined, its memory handed
        // back.
        bool startupMemoryReleased = false;
        // The children too: one that ends by itself ends them all, and the monitors are looked at a
        // few times a second, so that a new one is covered within a second.
        unsigned ticks = 0;
        TUtilityWindow stopWatch([&](TMessage& AMessage) {
            if (AMessage.Msg != WM_TIMER)
                return;
            if (!startupMemoryReleased && form->GLSceneViewer1->Buffer().FrameCount() > 0) {
                form->FinishStartup();
                ReleaseStartupMemory();
                startupMemoryReleased = true;
            }
            // The signal first: a terminal's SIGINT reaches the children too, and their end is then
            // no fault of theirs.
            if (StopSignal()) {
                if (children)
                    children->SignalAll();
                form->Close();
            }
            if (children) {
                if (++ticks % kMonitorLookTicks == 0)
                    children->Follow(NativeWindows().Monitors());
                std::string what;
                const TChildEnd end = children->Reap(what);
                if (end != TChildEnd::ceExpected) {
                    if (end == TChildEnd::ceFault) {
                        std::fprintf(stderr, "vorlgl: %s\n", what.c_str());
                        exitStatus = 1;
                    }
                    children->SignalAll();
                    form->Close();
                }
            }
        });
        Application->SetTimer(&stopWatch, 1, kStopWatchMs);
        Application->Run();
        Application->KillTimer(&stopWatch, 1);
        // The others end while this one cleans up.
        if (children)
            children->SignalAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorlgl: %s\n", e.what());
        exitStatus = 1;
    } catch (...) {
        std::fprintf(stderr, "vorlgl: unknown exception\n");
        exitStatus = 1;
    }
    if (children)
        children->StopAll();
    UnloadGLLibraries();
    // Cleaned up after a stop signal: end by that signal, so that whoever started the saver (a
    // screen-saver daemon, a shell) sees the usual end of a stopped program, not a normal exit.
    if (const int stopSignal = StopSignal()) {
        StopDeadlineOff();
        std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check(); // the signal skips the exit-time check
#endif
        EndBySignal(stopSignal);
    }
    return exitStatus;
}
