// The saver run by Debian's own XScreenSaver daemon, as a user meets it: an unprivileged user made
// for the test, the daemon started as that user on a private Xvfb whose desktop shows a known
// picture, a ~/.xscreensaver whose only program is the saver with -root, and xscreensaver-command to
// drive it. The desktop shows only when the user's settings allow it (also on a locked screen), -fps
// shows its overlay, the daemon's stop ends the saver by SIGTERM within a second leaving no file,
// and -delay paces the frames (Mesa's HUD dump counts them).
//
// Needs root (to make the user and run the daemon as it) and the xscreensaver package; skipped
// otherwise. VORLGL_SAVER names the saver to run (default: the build's app/vorlgl), so that the same
// test checks an installed package. When the saver's path is not open to other users, it is copied
// into the test user's private folder first.

#include <gtest/gtest.h>

#include "display/fps_overlay_check.h"
#include "display/private_x_server.h"
#include "display/saver_process.h"
#include "support/prerequisite.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace vorlgl::testing;

namespace {

constexpr const char* kUser = "vorlgl-test";
constexpr const char* kDaemon = "/usr/bin/xscreensaver";
constexpr const char* kCommand = "/usr/bin/xscreensaver-command";

// The test user, for the child between fork and exec, where only plain system calls may run.
uid_t GTestUid = 0;
gid_t GTestGid = 0;

void BecomeTestUser() {
    if (setgroups(0, nullptr) != 0 || setgid(GTestGid) != 0 || setuid(GTestUid) != 0)
        _exit(126);
}

// The desktop's known picture: four colours that neither the scene (bronze, fire, black), nor the
// placeholder, nor the helper's colour bars contain.
const TRgb kDesktopColours[4] = {
    {0x2a, 0x7f, 0x62}, {0x7b, 0x3f, 0x9e}, {0x4a, 0x6f, 0xa5}, {0x8a, 0xb0, 0x3c}};

bool IsDesktopColour(const TRgb& AColour) {
    for (const TRgb& c : kDesktopColours)
        if (std::abs(AColour.R - c.R) <= 12 && std::abs(AColour.G - c.G) <= 12 &&
            std::abs(AColour.B - c.B) <= 12)
            return true;
    return false;
}

bool WaitUntil(const std::function<bool()>& ACondition, int AMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::string ReadFile(const std::string& APath) {
    std::ostringstream text;
    text << std::ifstream(APath).rdbuf();
    return text.str();
}

/// True when every folder above APath lets others through and APath lets others read and run it.
bool OpenToOthers(const std::string& APath) {
    struct stat info {};
    if (stat(APath.c_str(), &info) != 0 || (info.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
        return false;
    for (std::string dir = APath.substr(0, APath.rfind('/')); !dir.empty();
         dir = dir.substr(0, dir.rfind('/')))
        if (stat(dir.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
    return true;
}

/// Pixels of the whole screen, read through a connection of the test's own.
class TScreen {
public:
    explicit TScreen(Display* ADisplay) : FDisplay(ADisplay) {}

    /// Grid pixels (every 8th) of the rectangle for which APredicate holds.
    int Count(int ALeft, int ATop, int AWidth, int AHeight, bool (*APredicate)(const TRgb&)) const {
        int count = 0;
        ForEach(ALeft, ATop, AWidth, AHeight, 8, [&](int, int, const TRgb& c) { count += APredicate(c); });
        return count;
    }

    /// Every pixel of the rectangle, row by row.
    std::vector<TRgb> Pixels(int ALeft, int ATop, int AWidth, int AHeight) const {
        std::vector<TRgb> pixels;
        ForEach(ALeft, ATop, AWidth, AHeight, 1, [&](int, int, const TRgb& c) { pixels.push_back(c); });
        return pixels;
    }

    int Width() const { return DisplayWidth(FDisplay, DefaultScreen(FDisplay)); }
    int Height() const { return DisplayHeight(FDisplay, DefaultScreen(FDisplay)); }

private:
    void ForEach(int ALeft, int ATop, int AWidth, int AHeight, int AStep,
                 const std::function<void(int, int, const TRgb&)>& AVisit) const {
        XImage* image = XGetImage(FDisplay, DefaultRootWindow(FDisplay), ALeft, ATop, unsigned(AWidth),
                                  unsigned(AHeight), AllPlanes, ZPixmap);
        if (!image)
            return;
        for (int y = 0; y < AHeight; y += AStep)
            for (int x = 0; x < AWidth; x += AStep) {
                const unsigned long p = XGetPixel(image, x, y);
                AVisit(x, y, {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)});
            }
        XDestroyImage(image);
    }

    Display* FDisplay;
};

/// The bottom-left corner, where the frame-rate overlay goes: outside the quad and the fire.
constexpr int kCornerWidth = 200, kCornerHeight = 80;

/// Pixels of the bottom-left corner that differ clearly from the same corner without -fps.
int PixelsUnlike(const std::vector<TRgb>& AWithout, const std::vector<TRgb>& AWith) {
    int differing = 0;
    for (size_t i = 0; i < std::min(AWith.size(), AWithout.size()); ++i)
        differing += std::abs(AWith[i].R - AWithout[i].R) + std::abs(AWith[i].G - AWithout[i].G) +
                         std::abs(AWith[i].B - AWithout[i].B) >
                     90;
    return differing;
}

/// The frame-rate overlay is in the bottom-left corner: enough of its pixels differ from the same
/// corner in a run without -fps, and it is legible: two lines of the stock display's size, white
/// far above what is right behind them.
void ExpectFrameRateOverlay(const std::vector<TRgb>& AWithout, const std::vector<TRgb>& AWith) {
    ASSERT_EQ(AWithout.size(), AWith.size());
    EXPECT_GT(PixelsUnlike(AWithout, AWith), 100) << "no frame-rate overlay in the bottom-left corner";
    ASSERT_EQ(AWith.size(), size_t(kCornerWidth * kCornerHeight));
    const TFpsOverlayMeasure measure = MeasureFpsOverlay(
        [&](int AX, int AY, int ARgb[3]) {
            const TRgb& c = AWith[size_t((kCornerHeight - 1 - AY) * kCornerWidth + AX)]; // rows top down
            ARgb[0] = c.R, ARgb[1] = c.G, ARgb[2] = c.B;
        },
        kCornerWidth, kCornerHeight);
    EXPECT_TRUE(FpsOverlayLegible(measure)) << "the frame-rate overlay's size and contrast";
}

/// The program lines of ~/.xscreensaver, with -fps, -delay or an environment for the saver.
struct TProgram {
    std::string Arguments;   ///< after --root
    std::string Environment; ///< "NAME=value ..." put before the saver through env(1), or ""
};

class RealDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            VORLGL_SKIP_WITHOUT_PREREQUISITE(
                "needs root: the test makes a user and runs the daemon as that user");
        if (access(kDaemon, X_OK) != 0 || access(kCommand, X_OK) != 0)
            VORLGL_SKIP_WITHOUT_PREREQUISITE(
                "the xscreensaver package is not installed (scripts/deps.sh installs it)");
        const char* saver = std::getenv("VORLGL_SAVER");
        FSaver = saver && *saver ? saver : SaverPath();
        ASSERT_EQ(access(FSaver.c_str(), X_OK), 0) << "no saver at " << FSaver;
        ASSERT_NO_FATAL_FAILURE(EnsureTestUser());

        // The user's private folder: HOME, TMPDIR and the HUD's dump inside.
        char templ[] = "/tmp/vorlgl-daemon-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        FHome = templ;
        for (const std::string& dir : {FHome, TmpDir(), HudDir()}) {
            mkdir(dir.c_str(), 0700);
            ASSERT_EQ(chown(dir.c_str(), GTestUid, GTestGid), 0) << dir;
        }
        // The user cannot reach the build tree (a private clone): run a copy it can read, and give
        // the sanitizer build's leak checker a copy of its suppressions too (a saver whose checker
        // cannot read them ends with status 1).
        ASSERT_NO_FATAL_FAILURE(ReachableByTheUser(FSaver, "vorlgl", 0755));
        const char* lsan = std::getenv("LSAN_OPTIONS");
        FLsanOptions = lsan ? lsan : "";
        const std::string::size_type key = FLsanOptions.find("suppressions=");
        if (key != std::string::npos) {
            const std::string::size_type from = key + std::string("suppressions=").size();
            const std::string::size_type to = std::min(FLsanOptions.find(':', from), FLsanOptions.size());
            std::string suppressions = FLsanOptions.substr(from, to - from);
            ASSERT_NO_FATAL_FAILURE(ReachableByTheUser(suppressions, "lsan.supp", 0644));
            FLsanOptions.replace(from, to - from, suppressions);
        }
        char real[PATH_MAX];
        ASSERT_NE(realpath(FSaver.c_str(), real), nullptr);
        FSaverReal = real;

        // Orphans of the daemon's graphics process come to this process, which can then see how
        // the saver ended.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Smaller than the other tests' screen: Mesa draws it faster on a busy machine, and the
        // bottom-left corner is still clear of the fire.
        FServer = std::make_unique<TPrivateXServer>(true, 1024, 768);
        ASSERT_TRUE(FServer->Ready()) << "no private X server";
        FDisplay = XOpenDisplay(FServer->Name().c_str());
        ASSERT_NE(FDisplay, nullptr);
        FScreen = std::make_unique<TScreen>(FDisplay);
        PaintDesktop();
        FTmpBefore = UserFilesInTmp();
    }

    void TearDown() override {
        if (FDaemon.Pid() > 0) {
            // A locked daemon refuses -exit; its own SIGTERM handler unblanks and stops the saver.
            FDaemon.Signal(SIGTERM);
            FDaemon.WaitExit(5000);
        }
        if (FSaverPid > 0)
            kill(FSaverPid, SIGKILL);
        if (FDisplay)
            XCloseDisplay(FDisplay);
        FServer.reset();
        // Whatever the daemon left to this process (its helpers, the saver) is reaped here.
        for (int i = 0; i < 50 && waitpid(-1, nullptr, WNOHANG) > 0; ++i) {
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        if (!FHome.empty()) {
            std::error_code error;
            std::filesystem::remove_all(FHome, error);
            if (error)
                ADD_FAILURE() << "could not remove " << FHome << ": " << error.message();
        }
    }

    /// APath itself where the test user can read it, else a copy in the user's folder named AName.
    void ReachableByTheUser(std::string& APath, const char* AName, mode_t AMode) const {
        if (OpenToOthers(APath))
            return;
        const std::string copy = FHome + "/" + AName;
        std::error_code error;
        std::filesystem::copy_file(APath, copy, std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "copying " << APath << " to " << copy << ": " << error.message();
        chown(copy.c_str(), GTestUid, GTestGid);
        chmod(copy.c_str(), AMode);
        APath = copy;
    }

    std::string TmpDir() const { return FHome + "/tmp"; }
    std::string HudDir() const { return FHome + "/hud"; }

    static void EnsureTestUser() {
        if (!getpwnam(kUser)) {
            const std::string command =
                std::string(
                    "useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin ") +
                kUser;
            // 9: made meanwhile by another run.
            const int status = std::system(command.c_str());
            ASSERT_TRUE(status == 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 9)) << command;
        }
        const passwd* user = getpwnam(kUser);
        ASSERT_NE(user, nullptr);
        GTestUid = user->pw_uid;
        GTestGid = user->pw_gid;
    }

    /// The known picture as the desktop's background, which the daemon photographs before it
    /// covers the screen.
    void PaintDesktop() {
        const Window root = DefaultRootWindow(FDisplay);
        const int w = FScreen->Width(), h = FScreen->Height();
        const Pixmap pixmap =
            XCreatePixmap(FDisplay, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(FDisplay, 0)));
        GC gc = XCreateGC(FDisplay, pixmap, 0, nullptr);
        for (int i = 0; i < 4; ++i) {
            const TRgb& c = kDesktopColours[i];
            XSetForeground(FDisplay, gc, (unsigned long)(c.R << 16 | c.G << 8 | c.B));
            XFillRectangle(FDisplay, pixmap, gc, (i % 2) * w / 2, (i / 2) * h / 2, unsigned(w / 2),
                           unsigned(h / 2));
        }
        XFreeGC(FDisplay, gc);
        XSetWindowBackgroundPixmap(FDisplay, root, pixmap);
        XFreePixmap(FDisplay, pixmap);
        XClearWindow(FDisplay, root);
        XSync(FDisplay, False);
        ASSERT_GT(FScreen->Count(0, 0, w, h, IsDesktopColour), 10000) << "the desktop picture is not up";
    }

    /// The environment of everything run as the test user.
    TSaverProcess::TEnvironment UserEnvironment() const {
        return {{"HOME", FHome},
                {"USER", kUser},
                {"LOGNAME", kUser},
                {"DISPLAY", FServer->Name()},
                {"TMPDIR", TmpDir()},
                {"XAUTHORITY", ""},
                {"XSCREENSAVER_WINDOW", ""},
                {"LSAN_OPTIONS", FLsanOptions}};
    }

    /// Writes ~/.xscreensaver and starts the daemon as the test user; waits until it answers.
    void StartDaemon(bool AGrabDesktop, const std::vector<TProgram>& APrograms) {
        std::ostringstream programs;
        for (const TProgram& p : APrograms)
            programs << "  " << (p.Environment.empty() ? "" : "env " + p.Environment + " ") << FSaver
                     << " --root" << (p.Arguments.empty() ? "" : " " + p.Arguments) << " \\n\\\n";
        const std::string settings = FHome + "/.xscreensaver";
        std::ofstream(settings) << "mode: one\nselected: 0\ntimeout: 0:30:00\ncycle: 0:30:00\nlock: False\n"
                                << "fade: False\nunfade: False\nsplash: False\ndpmsEnabled: False\n"
                                << "grabDesktopImages: " << (AGrabDesktop ? "True" : "False") << "\n"
                                << "grabVideoFrames: False\nchooseRandomImages: False\nimageDirectory:\n"
                                << "programs: \\\n"
                                << programs.str() << "\n";
        chown(settings.c_str(), GTestUid, GTestGid);
        FDaemon.BeforeExec = BecomeTestUser;
        FDaemon.Start(kDaemon, {"-no-splash", "-verbose"}, FHome, UserEnvironment());
        // xscreensaver-command finds the daemon by the version it hangs on a window of its own.
        const Atom version = XInternAtom(FDisplay, "_SCREENSAVER_VERSION", False);
        const auto ready = [&] {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            bool found = false;
            XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &root, &parent, &children, &count);
            for (unsigned i = 0; i < count && !found; ++i) {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, remaining = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(FDisplay, children[i], version, 0, 16, False, AnyPropertyType, &type,
                                   &format, &items, &remaining, &data);
                if (data)
                    XFree(data);
                found = type != None;
            }
            if (children)
                XFree(children);
            return found;
        };
        ASSERT_TRUE(WaitUntil([&] { return !FDaemon.Running() || ready(); }, 30000))
            << "the daemon does not answer:\n"
            << FDaemon.Output();
        ASSERT_TRUE(FDaemon.Running()) << "the daemon ended: " << FDaemon.Output();
    }

    /// Runs xscreensaver-command as the test user and expects it to succeed.
    void RunCommand(const std::vector<std::string>& AArgs) {
        TSaverProcess command;
        command.BeforeExec = BecomeTestUser;
        const std::string dir = FHome + "/command";
        mkdir(dir.c_str(), 0700);
        chown(dir.c_str(), GTestUid, GTestGid);
        command.Start(kCommand, AArgs, dir, UserEnvironment());
        ASSERT_TRUE(command.WaitExit(10000)) << "xscreensaver-command " << AArgs[0] << " hangs";
        ASSERT_EQ(command.ExitStatus(), 0)
            << "xscreensaver-command " << AArgs[0] << ": " << command.Output() << "\nThe daemon's log:\n"
            << FDaemon.Output();
    }

    /// The saver's process: one of the test user's whose program is the saver; 0 when none.
    pid_t FindSaver() const {
        pid_t found = 0;
        DIR* proc = opendir("/proc");
        while (dirent* entry = proc ? readdir(proc) : nullptr) {
            const pid_t pid = std::atoi(entry->d_name);
            struct stat info {};
            if (pid <= 0 || stat(("/proc/" + std::string(entry->d_name)).c_str(), &info) != 0 ||
                info.st_uid != GTestUid)
                continue;
            char exe[PATH_MAX];
            const ssize_t length =
                readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
            if (length > 0 && std::string(exe, size_t(length)) == FSaverReal && pid != FSaverPid)
                found = pid;
        }
        if (proc)
            closedir(proc);
        return found;
    }

    /// Waits for a new saver process and for the scene on the screen; remembers the process.
    void WaitForTheSaver() {
        const pid_t previous = FSaverPid;
        FSaverPid = 0;
        ASSERT_TRUE(WaitUntil([&] { return (FSaverPid = FindSaver()) != 0 && FSaverPid != previous; }, 30000))
            << "the daemon started no saver:\n"
            << FDaemon.Output();
        const int w = FScreen->Width(), h = FScreen->Height();
        ASSERT_TRUE(WaitUntil(
            [&] { return FScreen->Count(w / 4, h * 15 / 100, w / 2, h * 35 / 100, IsBronze) > 30; }, 60000))
            << "the scene did not show:\n"
            << FDaemon.Output();
    }

    int DesktopPixels() const {
        return FScreen->Count(0, 0, FScreen->Width(), FScreen->Height(), IsDesktopColour);
    }

    /// Expects the known desktop picture nowhere on the screen, looking several times for a while.
    void ExpectNoDesktop(const char* AWhen) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_LE(DesktopPixels(), 5) << "the desktop shows " << AWhen;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    std::vector<TRgb> Corner() const {
        return FScreen->Pixels(0, FScreen->Height() - kCornerHeight, kCornerWidth, kCornerHeight);
    }

    /// The test user's entries directly in /tmp.
    std::set<std::string> UserFilesInTmp() const {
        std::set<std::string> names;
        if (DIR* dir = opendir("/tmp")) {
            while (dirent* entry = readdir(dir)) {
                struct stat info {};
                if (lstat(("/tmp/" + std::string(entry->d_name)).c_str(), &info) == 0 &&
                    info.st_uid == GTestUid)
                    names.insert(entry->d_name);
            }
            closedir(dir);
        }
        return names;
    }

    std::string FSaver, FSaverReal, FHome;
    std::string FLsanOptions; ///< the leak checker's options for the test user's processes
    std::unique_ptr<TPrivateXServer> FServer;
    Display* FDisplay = nullptr;
    std::unique_ptr<TScreen> FScreen;
    TSaverProcess FDaemon;
    pid_t FSaverPid = 0;
    std::set<std::string> FTmpBefore;
};

TEST_F(RealDaemon, HidesTheDesktopWhenTheSettingsForbidItAlsoLocked) {
    ASSERT_NO_FATAL_FAILURE(StartDaemon(false, {{"", ""}}));
    ASSERT_NO_FATAL_FAILURE(RunCommand({"-activate"}));
    ASSERT_NO_FATAL_FAILURE(WaitForTheSaver());
    ExpectNoDesktop("though grabDesktopImages is False");
    ASSERT_NO_FATAL_FAILURE(RunCommand({"-lock"}));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ExpectNoDesktop("on the locked screen");
}

TEST_F(RealDaemon, ShowsTheDesktopWhenAllowedShowsTheFrameRateAndEndsBySigterm) {
    ASSERT_NO_FATAL_FAILURE(StartDaemon(true, {{"", ""}, {"-fps", ""}}));
    const int w = FScreen->Width(), h = FScreen->Height();

    ASSERT_NO_FATAL_FAILURE(RunCommand({"-select", "1"}));
    ASSERT_NO_FATAL_FAILURE(WaitForTheSaver());
    EXPECT_TRUE(WaitUntil(
        [&] { return FScreen->Count(w / 5, h / 10, w * 3 / 5, h * 3 / 10, IsDesktopColour) > 100; }, 10000))
        << "the desktop is not on the quad though grabDesktopImages is True";
    const std::vector<TRgb> without = Corner();
    const pid_t first = FSaverPid;

    // The daemon switches to the saver with -fps: it stops the first one by SIGTERM, and its log
    // says the end was normal.
    ASSERT_NO_FATAL_FAILURE(RunCommand({"-select", "2"}));
    ASSERT_NO_FATAL_FAILURE(WaitForTheSaver());
    // The first saver's last frame may still be up, and the overlay shows its first figure after a
    // second.
    WaitUntil([&] { return PixelsUnlike(without, Corner()) > 100; }, 20000);
    ExpectFrameRateOverlay(without, Corner());
    const std::string ended = "child pid " + std::to_string(first) + " (";
    EXPECT_TRUE(WaitUntil([&] { return FDaemon.Output().find(ended) != std::string::npos; }, 5000));
    const std::string log = FDaemon.Output();
    const size_t line = log.find(ended);
    ASSERT_NE(line, std::string::npos) << "the daemon did not log the first saver's end:\n" << log;
    const std::string endLine = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(endLine.find("exited normally with SIGTERM"), std::string::npos) << endLine;

    // Deactivated: the saver is gone within a second, ended by SIGTERM, and left no file.
    const pid_t saver = FSaverPid;
    ASSERT_NO_FATAL_FAILURE(RunCommand({"-deactivate"}));
    int status = 0;
    bool reaped = false;
    const auto start = std::chrono::steady_clock::now();
    // The daemon's graphics process quits at once without waiting for the saver, which then comes to
    // this process (the subreaper) to be reaped; a saver that ends before that process has quit is
    // reaped there instead, and its status is not ours to see.
    const bool gone = WaitUntil(
        [&] {
            if (waitpid(saver, &status, WNOHANG) == saver)
                return reaped = true;
            return kill(saver, 0) != 0;
        },
        kEndWithinMs + 2000);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    ASSERT_TRUE(gone) << "the saver is still there: " << ReadFile("/proc/" + std::to_string(saver) + "/stat")
                      << "\nThe daemon's log:\n"
                      << FDaemon.Output();
    EXPECT_LE(tookMs, kEndWithinMs) << "the saver took too long to end";
    FSaverPid = 0;
    if (reaped) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
            << (WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                  : "ended by signal " + std::to_string(WTERMSIG(status)))
            << "\nThe daemon's log:\n"
            << FDaemon.Output();
    }
    EXPECT_EQ(UserFilesInTmp(), FTmpBefore) << "files left in /tmp";
    DIR* dir = opendir(TmpDir().c_str());
    std::vector<std::string> left;
    while (dirent* entry = dir ? readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            left.push_back(entry->d_name);
    if (dir)
        closedir(dir);
    EXPECT_TRUE(left.empty()) << "left in TMPDIR: " << left.front();
    EXPECT_EQ(FDaemon.Output().find("vorlgl:"), std::string::npos) << "the saver complained:\n"
                                                                   << FDaemon.Output();
    EXPECT_EQ(FDaemon.Output().find("Sanitizer"), std::string::npos) << FDaemon.Output();
}

TEST_F(RealDaemon, DelayPacesTheFrames) {
    ASSERT_NO_FATAL_FAILURE(StartDaemon(
        false,
        {{"--delay 100000", "GALLIUM_HUD=fps GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_DUMP_DIR=" + HudDir()}}));
    ASSERT_NO_FATAL_FAILURE(RunCommand({"-activate"}));
    ASSERT_NO_FATAL_FAILURE(WaitForTheSaver());
    // One line per frame in the HUD's dump; count those that come in four seconds after a warm-up.
    const auto frames = [&] {
        const std::string dump = ReadFile(HudDir() + "/fps");
        return std::count(dump.begin(), dump.end(), '\n');
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto from = std::chrono::steady_clock::now();
    const long before = frames();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const long after = frames();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const double fps = double(after - before) / seconds;
    ASSERT_GT(after, 0) << "no HUD dump: is the driver Mesa's?";
    EXPECT_LE(fps, 10.5) << "--delay 100000 allows ten frames a second";
    EXPECT_GE(fps, 7.0) << "far fewer frames than --delay 100000 allows";
}

} // namespace
