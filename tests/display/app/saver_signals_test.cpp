// The saver under the signals that end a program: each one whose default action ends the process,
// sent at a random moment of start-up (standalone, and as a hack with XScreenSaver's own image
// helper), ends the saver by that signal with nothing left in its TMPDIR and no process of its own
// left running; a SIGINT ignored when it started stays ignored; and SIGTERM and SIGINT end it within a
// second while it waits on a display that accepted the connection and never answers, X or Wayland,
// or on one that stopped answering while the saver drew.

#include <gtest/gtest.h>

#include "base/stop_signals.h"
#include "display/private_x_server.h"
#include "display/saver_process.h"
#include "platform/x11_display.h"
#include "support/prerequisite.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorlgl;
using namespace vorlgl::testing;

namespace {

/// Where XScreenSaver keeps the helpers of its hacks; the daemon puts it on their PATH.
constexpr const char* kHackDir = "/usr/libexec/xscreensaver";

/// The span of start-up in which the signals land: connecting, loading, the helper's run, the
/// hand-over of the picture and the first frames (longer in a sanitizer build).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStartupSpanMs = 2500;
#else
constexpr int kStartupSpanMs = 700;
#endif

/// A child's core file would land in the test's folder for SIGQUIT, SIGXCPU and SIGXFSZ.
void NoCoreFiles() {
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
}

/// The classic terminating signals and the first and last real-time ones (the others behave as
/// these two): each run of the saver costs a start-up.
std::vector<int> SignalsToSend() {
    std::vector<int> signals;
    for (int s : TerminatingSignals())
        if (s < SIGRTMIN || s == SIGRTMIN || s == SIGRTMAX)
            signals.push_back(s);
    return signals;
}

std::string SignalName(int ASignal) {
    const char* name = sigabbrev_np(ASignal);
    return name ? std::string("SIG") + name : "SIGRTMIN+" + std::to_string(ASignal - SIGRTMIN);
}

/// The processes still running (not zombies) whose environment holds the entry AMarker ("NAME=value").
std::vector<std::string> ProcessesMarked(const std::string& AMarker) {
    const std::string entryText = std::string(1, '\0') + AMarker + '\0';
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        std::ifstream environ(dir + "/environ", std::ios::binary);
        // Entries end in a NUL each; a zombie's environment reads empty, so only a running process is found.
        const std::string text =
            '\0' + std::string((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        if (text.find(entryText) == std::string::npos)
            continue;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        found.push_back(std::string(entry->d_name) + " " + comm);
    }
    closedir(proc);
    return found;
}

std::string Joined(const std::vector<std::string>& AItems) {
    std::string text;
    for (const std::string& item : AItems)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

struct TStartupCase {
    const char* Name;
    bool Hack; ///< -root on the stand-in daemon's window, with the image helper on PATH
};

class SaverSignalsAtStartup : public ::testing::TestWithParam<TStartupCase> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenX11Display(error)) << error;
        if (!GetParam().Hack)
            return;
        const std::string helper = std::string(kHackDir) + "/xscreensaver-getimage";
        if (access(helper.c_str(), X_OK) != 0)
            VORLGL_SKIP_WITHOUT_PREREQUISITE(helper
                                             << " is not installed (Debian package xscreensaver-data)");
        const int width = DisplayWidth(XDisplay(), XScreen());
        const int height = DisplayHeight(XDisplay(), XScreen());
        XAtom("WM_STATE"); // a window manager's atom; the stock helper fails where it is unknown
        FDaemon = std::make_unique<TDaemonStandIn>(0, 0, width, height);
        ASSERT_NE(FDaemon->XDisplay(), nullptr);
        FDaemon->LeaveScreenshot();
        // A picture from the image folder: the helper runs xscreensaver-getimage-file for it, a
        // program of its own that must not outlive a cancelled run.
        const std::string images = FDir.Path() + "/images";
        mkdir(images.c_str(), 0700);
        std::ifstream picture(std::string(VORLGL_SOURCE_DIR) + "/docs/vorlgl-desktop.png", std::ios::binary);
        ASSERT_TRUE(picture) << "no sample picture";
        std::ofstream(images + "/desktop.png", std::ios::binary) << picture.rdbuf();
        mkdir(Home().c_str(), 0700);
        std::ofstream(Home() + "/.xscreensaver")
            << "grabDesktopImages: False\ngrabVideoFrames: False\nchooseRandomImages: True\n"
            << "imageDirectory: " << images << "\n";
    }

    /// Starts the saver, marked in its environment (and so in its helpers') by VORLGL_TEST_RUN=AMarker.
    void Start(TSaverProcess& ASaver, const std::string& AMarker) {
        TSaverProcess::TEnvironment environment{{"TMPDIR", FDir.TmpDir()}, {"VORLGL_TEST_RUN", AMarker}};
        std::vector<std::string> args;
        if (GetParam().Hack) {
            const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
            char window[32];
            std::snprintf(window, sizeof window, "0x%lx", FDaemon->XWindow());
            environment.insert(environment.end(), {{"XSCREENSAVER_WINDOW", window},
                                                   {"HOME", Home()},
                                                   {"PATH", std::string(kHackDir) + ":" + path}});
            args.push_back("-root");
        }
        ASaver.BeforeExec = NoCoreFiles;
        ASaver.Start(SaverPath(), args, FDir.Path(), environment);
    }

    /// The saver's HOME as a hack, with the user's image settings.
    std::string Home() const { return FDir.Path() + "/home"; }

    TScratchDir FDir;
    std::unique_ptr<TDaemonStandIn> FDaemon;
};

/// When during start-up the signal is sent.
enum class TMoment {
    mAtRandom,       ///< after a random delay within the span of start-up
    mPrivateFolder,  ///< as soon as the private folder of the picture's hand-over appears
    mHelpersProgram, ///< while the image helper's own program (xscreensaver-getimage-file) runs,
                     ///< held up by the lock on its cache as by another copy of itself
};

const char* MomentName(TMoment AMoment) {
    switch (AMoment) {
    case TMoment::mAtRandom:
        return "at random";
    case TMoment::mPrivateFolder:
        return "once the private folder is made";
    case TMoment::mHelpersProgram:
        return "while the helper's program runs";
    }
    return "";
}

/// Told at once of each entry made in a folder.
class TFolderWatch {
public:
    explicit TFolderWatch(const std::string& APath) {
        FNotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (FNotify >= 0)
            inotify_add_watch(FNotify, APath.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~TFolderWatch() {
        if (FNotify >= 0)
            close(FNotify);
    }
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    /// Waits up to AMs milliseconds (while AStillRunning) for an entry whose name starts with APrefix.
    bool WaitForEntry(const std::string& APrefix, int AMs, const std::function<bool()>& AStillRunning) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
        alignas(inotify_event) char buffer[4096];
        while (FNotify >= 0 && std::chrono::steady_clock::now() < deadline && AStillRunning()) {
            pollfd ready{FNotify, POLLIN, 0};
            if (poll(&ready, 1, 20) != 1)
                continue;
            const ssize_t length = read(FNotify, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).rfind(APrefix, 0) == 0)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int FNotify = -1;
};

/// Holds the lock that xscreensaver-getimage-file takes on its cache of the image folder's list
/// (none for an empty path).
class TCacheLock {
public:
    explicit TCacheLock(const std::string& APath) {
        if (APath.empty())
            return;
        FFile = open(APath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFile >= 0)
            flock(FFile, LOCK_EX);
    }
    ~TCacheLock() {
        if (FFile >= 0)
            close(FFile);
    }
    TCacheLock(const TCacheLock&) = delete;
    TCacheLock& operator=(const TCacheLock&) = delete;

private:
    int FFile = -1;
};

/// True when a running process with the entry AMarker in its environment runs AProgram.
bool MarkedProgramRuns(const std::string& AMarker, const std::string& AProgram) {
    for (const std::string& process : ProcessesMarked(AMarker)) {
        std::ifstream cmdline("/proc/" + process.substr(0, process.find(' ')) + "/cmdline");
        const std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (text.find(AProgram) != std::string::npos)
            return true;
    }
    return false;
}

TEST_P(SaverSignalsAtStartup, EachEndsTheSaverByItselfAndLeavesNothingBehind) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, kStartupSpanMs);
    std::vector<TMoment> moments{TMoment::mAtRandom, TMoment::mPrivateFolder};
    if (GetParam().Hack)
        moments.push_back(TMoment::mHelpersProgram);
    const std::vector<int> signals = SignalsToSend();
    for (size_t i = 0; i < signals.size(); ++i)
        for (size_t m = 0; m < moments.size(); ++m) {
            const int signal = signals[i];
            const TMoment moment = moments[m];
#if defined(__SANITIZE_ADDRESS__)
            // A start-up takes seconds here: each signal once, the moments in turn.
            if (m != i % moments.size())
                continue;
#endif
            const int delayMs = delay(random);
            SCOPED_TRACE(SignalName(signal) + " " + MomentName(moment) +
                         (moment == TMoment::mAtRandom ? ": " + std::to_string(delayMs) + " ms" : ""));
            const std::string marker = "signals-" + std::to_string(getpid()) + "-" + std::to_string(signal);
            const std::string markerEntry = "VORLGL_TEST_RUN=" + marker;
            TFolderWatch watch(FDir.TmpDir());
            TCacheLock cacheLock(moment == TMoment::mHelpersProgram ? Home() + "/.xscreensaver-getimage.cache"
                                                                    : "");
            TSaverProcess saver;
            Start(saver, marker);
            const auto running = [&] { return saver.Running(); };
            switch (moment) {
            case TMoment::mAtRandom:
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                break;
            case TMoment::mPrivateFolder:
                ASSERT_TRUE(watch.WaitForEntry("vorlgl-", 30000, running))
                    << "no private folder was made: " << saver.Output();
                break;
            case TMoment::mHelpersProgram: {
                bool found = false;
                for (int waited = 0; !found && waited < 30000 && running(); waited += 2) {
                    found = MarkedProgramRuns(markerEntry, "xscreensaver-getimage-file");
                    if (!found)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                ASSERT_TRUE(found) << "the helper ran no xscreensaver-getimage-file: " << saver.Output();
                break;
            }
            }
            saver.Signal(signal);
            const bool ended = saver.WaitExit(kEndWithinMs + 1000);
            if (!ended)
                saver.Signal(SIGKILL);
            EXPECT_TRUE(ended) << "still running " << kEndWithinMs + 1000 << " ms after the signal";
            saver.WaitExit(2000);
            EXPECT_EQ(saver.TermSignal(), signal) << "ended by " << saver.TermSignal() << ", exit status "
                                                  << saver.ExitStatus() << ": " << saver.Output();
            const std::vector<std::string> left = FDir.TmpEntries();
            EXPECT_TRUE(left.empty()) << "left in TMPDIR: " << Joined(left);
            // A process killed with its group is gone long before the saver has ended; one merely
            // orphaned runs on.
            const std::vector<std::string> orphans = ProcessesMarked(markerEntry);
            EXPECT_TRUE(orphans.empty()) << "left running: " << Joined(orphans);
            for (const std::string& orphan : orphans)
                kill(std::stoi(orphan), SIGKILL);
            for (const std::string& entry : left)
                std::system(("rm -rf '" + FDir.TmpDir() + "/" + entry + "'").c_str());
            if (HasFailure())
                return; // one case's report is enough to go on, and the rest would bury it
        }
}

INSTANTIATE_TEST_SUITE_P(Modes, SaverSignalsAtStartup,
                         ::testing::Values(TStartupCase{"Standalone", false},
                                           TStartupCase{"RootWithTheHelper", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// As a shell starts a background job when it has no job control.
void IgnoreSigint() {
    signal(SIGINT, SIG_IGN);
}

TEST(SaverStartedWithSigintIgnored, LeavesItIgnoredAndStillEndsBySigterm) {
    std::string error;
    ASSERT_TRUE(OpenX11Display(error)) << error;
    TScratchDir dir;
    TSaverProcess saver;
    saver.BeforeExec = IgnoreSigint;
    saver.Start(SaverPath(), {}, dir.Path(), {{"TMPDIR", dir.TmpDir()}});
    // Once at the start and once while it draws.
    for (int waitMs : {kStartupSpanMs / 4, 2 * kStartupSpanMs}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        saver.Signal(SIGINT);
    }
    EXPECT_FALSE(saver.WaitExit(kEndWithinMs)) << "SIGINT ended the saver: status " << saver.ExitStatus()
                                               << ", signal " << saver.TermSignal() << ": " << saver.Output();
    saver.Signal(SIGTERM);
    ASSERT_TRUE(saver.WaitExit(kEndWithinMs)) << "SIGTERM did not end the saver";
    EXPECT_EQ(saver.TermSignal(), SIGTERM) << "exit status " << saver.ExitStatus() << ": " << saver.Output();
    EXPECT_TRUE(dir.TmpEntries().empty());
}

/// A listening socket that takes connections and never says a word: a frozen server.
class TMuteListener {
public:
    explicit TMuteListener(const std::string& APath) : FPath(APath) {
        FSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", APath.c_str());
        if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(FSocket, 8) != 0) {
            FError = std::strerror(errno);
            return;
        }
        FBound = true;
    }
    ~TMuteListener() {
        for (int client : FClients)
            close(client);
        if (FSocket >= 0)
            close(FSocket);
        if (FBound)
            unlink(FPath.c_str());
    }
    TMuteListener(const TMuteListener&) = delete;
    TMuteListener& operator=(const TMuteListener&) = delete;

    /// Empty once listening, else why not.
    const std::string& Error() const { return FError; }
    /// Waits up to AMs milliseconds for a client; keeps it connected, unanswered.
    bool AcceptWithin(int AMs) {
        pollfd ready{FSocket, POLLIN, 0};
        if (poll(&ready, 1, AMs) != 1)
            return false;
        const int client = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return false;
        FClients.push_back(client);
        return true;
    }

private:
    std::string FPath;
    std::string FError;
    int FSocket = -1;
    bool FBound = false;
    std::vector<int> FClients;
};

/// An X display number held as an X server holds it, by its lock file naming this process, so that
/// no server or test takes it meanwhile; released on destruction.
class TDisplayNumber {
public:
    TDisplayNumber() {
        for (int n = 700 + getpid() % 200; n < 1100 && FNumber < 0; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const int file = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (file < 0)
                continue;
            if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) {
                close(file); // a socket without a lock: someone's, keep away
                unlink(lock.c_str());
                continue;
            }
            char text[16];
            const int length = std::snprintf(text, sizeof text, "%10d\n", int(getpid()));
            const bool written = write(file, text, size_t(length)) == length;
            close(file);
            if (written)
                FNumber = n;
            else
                unlink(lock.c_str());
        }
    }
    ~TDisplayNumber() {
        if (FNumber >= 0)
            unlink(("/tmp/.X" + std::to_string(FNumber) + "-lock").c_str());
    }
    TDisplayNumber(const TDisplayNumber&) = delete;
    TDisplayNumber& operator=(const TDisplayNumber&) = delete;

    /// -1 when none was free.
    int Number() const { return FNumber; }

private:
    int FNumber = -1;
};

struct TMuteCase {
    const char* Name;
    bool Wayland; ///< the listener is WAYLAND_DISPLAY, else DISPLAY
    int Signal;
};

class SaverOnAMuteDisplay : public ::testing::TestWithParam<TMuteCase> {};

TEST_P(SaverOnAMuteDisplay, EndsWithinASecondOfTheSignal) {
    const TMuteCase& c = GetParam();
    TScratchDir dir;
    TSaverProcess::TEnvironment environment{{"TMPDIR", dir.TmpDir()}};
    TDisplayNumber display;
    std::string socketPath;
    if (c.Wayland) {
        // The compositor's socket in a runtime folder of the test's own.
        const std::string runtime = dir.Path() + "/run";
        mkdir(runtime.c_str(), 0700);
        socketPath = runtime + "/wayland-mute";
        environment.insert(environment.end(),
                           {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "wayland-mute"}});
    } else {
        ASSERT_GE(display.Number(), 0) << "no free X display number";
        mkdir("/tmp/.X11-unix", 01777);
        socketPath = "/tmp/.X11-unix/X" + std::to_string(display.Number());
        environment.insert(environment.end(),
                           {{"DISPLAY", ":" + std::to_string(display.Number())}, {"WAYLAND_DISPLAY", ""}});
    }
    TMuteListener listener(socketPath);
    ASSERT_EQ(listener.Error(), "") << socketPath;
    TSaverProcess saver;
    saver.Start(SaverPath(), {}, dir.Path(), environment);
    ASSERT_TRUE(listener.AcceptWithin(20000)) << "the saver did not connect: " << saver.Output();
    // Long enough for the saver to send its greeting and settle into waiting for the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(saver.Running()) << "the saver did not wait for the display: " << saver.Output();
    const auto sent = std::chrono::steady_clock::now();
    saver.Signal(c.Signal);
    const bool ended = saver.WaitExit(1000);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
            .count();
    EXPECT_TRUE(ended) << "still waiting for the display " << tookMs << " ms after the signal";
    if (!ended) {
        saver.Signal(SIGKILL);
        saver.WaitExit(2000);
    }
    EXPECT_EQ(saver.TermSignal(), ended ? c.Signal : SIGKILL) << "exit status " << saver.ExitStatus();
    EXPECT_TRUE(dir.TmpEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(Listeners, SaverOnAMuteDisplay,
                         ::testing::Values(TMuteCase{"XSigterm", false, SIGTERM},
                                           TMuteCase{"XSigint", false, SIGINT},
                                           TMuteCase{"WaylandSigterm", true, SIGTERM},
                                           TMuteCase{"WaylandSigint", true, SIGINT}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace

namespace {

// A display that stops answering while the saver runs (a frozen forwarded display): the saver is
// held inside the client library, where it never looks at the stop, and the signal is forced.
TEST(SaverOnADisplayThatFreezes, EndsWithinASecondOfSigterm) {
    TPrivateXServer server(true);
    ASSERT_TRUE(server.Ready()) << "the private X server did not start";
    TScratchDir dir;
    TSaverProcess saver;
    saver.Start(SaverPath(), {}, dir.Path(),
                {{"TMPDIR", dir.TmpDir()}, {"DISPLAY", server.Name()}, {"WAYLAND_DISPLAY", ""}});
    // Drawing by now: each frame goes to the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kStartupSpanMs + 1000));
    ASSERT_TRUE(saver.Running()) << saver.Output();
    server.Freeze();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    saver.Signal(SIGTERM);
    const bool ended = saver.WaitExit(kEndWithinMs);
    server.Resume();
    EXPECT_TRUE(ended) << "still held by the frozen display " << kEndWithinMs << " ms after SIGTERM";
    ASSERT_TRUE(saver.WaitExit(kEndWithinMs)) << "not even once the display answered again";
    EXPECT_EQ(saver.TermSignal(), SIGTERM) << "exit status " << saver.ExitStatus() << ": " << saver.Output();
    EXPECT_TRUE(dir.TmpEntries().empty());
}

} // namespace
