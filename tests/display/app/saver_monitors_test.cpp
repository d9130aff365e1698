// The real program on an X server of its own with several RandR monitors of different sizes, one of
// them portrait, each showing a desktop picture of its own: every monitor covered by its own saver
// process, each showing the scene over its own part of the desktop; one key anywhere, a signal, a
// child's death end them all; monitors added and removed while it runs.

#include <gtest/gtest.h>

#include "display/private_x_server.h"
#include "display/saver_process.h"
#include "support/prerequisite.h"
#include "support/private_bus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vorlgl::testing;

namespace {

using TClock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kCoverWithinMs = 60000;
#else
constexpr int kCoverWithinMs = 30000;
#endif

/// One monitor: its rectangle and the two colours of the top of its desktop picture (the bottom is
/// white at left, grey at right), so that another monitor's part, or the whole screen squeezed, shows.
struct TMonitorSpec {
    const char* Name;
    int Left, Top, Width, Height;
    unsigned long TopLeft, TopRight;
};

struct TLayout {
    const char* Name;
    int Width, Height;
    std::vector<TMonitorSpec> Monitors; // the first is the one the server lists first: the primary
};

constexpr unsigned long kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00,
                        kMagenta = 0xFF00FF, kCyan = 0x00FFFF;

// Taller than the scene's desktop quad (1024 x 768 pixels at 96 dpi), so that black shows above it.
const TLayout kTwoMonitors = {
    "Two",
    2432,
    1024,
    {{"LEFT", 0, 0, 1280, 1024, kRed, kGreen}, {"RIGHT", 1280, 80, 1152, 864, kBlue, kYellow}}};
// The primary is the portrait one in the middle, narrower than the quad: the process the user starts
// covers it, not the one at the left.
const TLayout kThreeMonitors = {"Three",
                                3332,
                                1440,
                                {{"PORTRAIT", 1280, 0, 900, 1440, kMagenta, kCyan},
                                 {"LEFT", 0, 208, 1280, 1024, kRed, kGreen},
                                 {"RIGHT", 2180, 288, 1152, 864, kBlue, kYellow}}};

// Where the desktop quad shows on a monitor: 1024 x 768 pixels in its middle, as far as it fits.
struct TQuad {
    int Left, Top, Width, Height;
};

TQuad QuadOn(const TMonitorSpec& AMonitor) {
    const int width = std::min(1024, AMonitor.Width), height = std::min(768, AMonitor.Height);
    return {AMonitor.Left + (AMonitor.Width - width) / 2, AMonitor.Top + (AMonitor.Height - height) / 2,
            width, height};
}

TRgb Rgb(unsigned long APixel) {
    return {int((APixel >> 16) & 255), int((APixel >> 8) & 255), int(APixel & 255)};
}

bool Near(const TRgb& AColor, unsigned long AExpected) {
    const TRgb e = Rgb(AExpected);
    return std::abs(AColor.R - e.R) < 90 && std::abs(AColor.G - e.G) < 90 && std::abs(AColor.B - e.B) < 90;
}

std::string Describe(const TRgb& AColor) {
    return std::to_string(AColor.R) + "," + std::to_string(AColor.G) + "," + std::to_string(AColor.B);
}

bool Dark(const TRgb& AColor) {
    return AColor.R + AColor.G + AColor.B < 60;
}

// The processes whose parent is APid.
std::vector<pid_t> ChildrenOf(pid_t APid) {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // pid (comm) state ppid ...: the name may hold blanks, so read after its closing parenthesis.
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        long parent = 0;
        if (rest >> state >> parent && parent == APid)
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

// Still running: a process that has ended but that nobody has reaped yet (an orphan waits for the
// system's first process to reap it) has ended.
bool ProcessExists(pid_t APid) {
    std::ifstream stat("/proc/" + std::to_string(APid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Windows come and go while the test looks at them: a request about one that has just gone fails,
// which Xlib's own handler would make the end of the test.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

class SaverOnMonitors : public ::testing::Test {
protected:
    void SetUp() override { FFormerHandler = XSetErrorHandler(IgnoreXError); }

    void TearDown() override {
        if (FSaver) {
            FSaver->Signal(SIGKILL);
            FSaver->WaitExit(2000);
        }
        // Whatever happened, no child of the saver may be left.
        const auto deadline = TClock::now() + std::chrono::milliseconds(kEndWithinMs + 2000);
        for (pid_t child : FChildren) {
            while (ProcessExists(child) && TClock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(ProcessExists(child)) << "the child " << child << " outlived the saver";
            if (ProcessExists(child))
                kill(child, SIGKILL);
        }
        EXPECT_TRUE(FDir.TmpEntries().empty()) << "left behind: " << FDir.TmpEntries().front();
        if (FWatch)
            XCloseDisplay(FWatch);
        XSetErrorHandler(FFormerHandler);
    }

    // The server with the layout's monitors (the first one primary), each monitor's picture on the
    // root window's background.
    void StartServer(const TLayout& ALayout) {
        FLayout = ALayout;
        FServer = std::make_unique<TPrivateXServer>(true, ALayout.Width, ALayout.Height);
        ASSERT_TRUE(FServer->Ready());
        // The first keeps the server's one output; the others are monitors without one. Xvfb flags none
        // of them primary: the first one listed is.
        for (size_t i = 0; i < ALayout.Monitors.size(); ++i)
            SetMonitor(ALayout.Monitors[i], i == 0 ? "screen" : "none");
        FWatch = XOpenDisplay(FServer->Name().c_str());
        ASSERT_NE(FWatch, nullptr);
        PaintDesktop();
    }

    int XRandR(const std::string& AArguments) {
        return std::system(
            ("DISPLAY=" + FServer->Name() + " xrandr " + AArguments + " >/dev/null 2>&1").c_str());
    }

    void SetMonitor(const TMonitorSpec& AMonitor, const char* AOutput) {
        // Sizes in millimetres of 96 dpi, as a real monitor declares them.
        std::ostringstream geometry;
        geometry << AMonitor.Name << " " << AMonitor.Width << "/" << AMonitor.Width * 254 / 960 << "x"
                 << AMonitor.Height << "/" << AMonitor.Height * 254 / 960 << "+" << AMonitor.Left << "+"
                 << AMonitor.Top << " " << AOutput;
        ASSERT_EQ(XRandR("--setmonitor " + geometry.str()), 0) << geometry.str();
    }

    // The desktop picture on the root window's background, or with AAsWindow on a desktop window of
    // the screen's size (a compositing window manager paints over the root window).
    void PaintDesktop(bool AAsWindow = false) {
        Display* d = FWatch;
        const Window root = DefaultRootWindow(d);
        const Pixmap pixmap = XCreatePixmap(d, root, unsigned(FLayout.Width), unsigned(FLayout.Height),
                                            unsigned(DefaultDepth(d, DefaultScreen(d))));
        GC gc = XCreateGC(d, pixmap, 0, nullptr);
        XSetForeground(d, gc, 0);
        XFillRectangle(d, pixmap, gc, 0, 0, unsigned(FLayout.Width), unsigned(FLayout.Height));
        for (const TMonitorSpec& m : FLayout.Monitors) {
            const int halfW = m.Width / 2, halfH = m.Height / 2;
            const unsigned long colours[4] = {m.TopLeft, m.TopRight, 0xFFFFFF, 0x808080};
            for (int q = 0; q < 4; ++q) {
                XSetForeground(d, gc, colours[q]);
                XFillRectangle(d, pixmap, gc, m.Left + (q % 2) * halfW, m.Top + (q / 2) * halfH,
                               unsigned(q % 2 ? m.Width - halfW : halfW),
                               unsigned(q / 2 ? m.Height - halfH : halfH));
            }
        }
        XFreeGC(d, gc);
        Window target = root;
        if (AAsWindow) {
            XSetWindowAttributes attributes{};
            attributes.background_pixmap = pixmap;
            target = XCreateWindow(d, root, 0, 0, unsigned(FLayout.Width), unsigned(FLayout.Height), 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap, &attributes);
            const Atom desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
            XChangeProperty(d, target, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
            XMapWindow(d, target);
        } else {
            XSetWindowBackgroundPixmap(d, root, pixmap);
        }
        XFreePixmap(d, pixmap);
        XClearWindow(d, target);
        XSync(d, False);
    }

    TRgb Pixel(int AX, int AY) { return WindowPixel(DefaultRootWindow(FWatch), AX, AY, FWatch); }

    // Covered: the picture's top left corner has turned black.
    bool Covered(const TMonitorSpec& AMonitor) { return Dark(Pixel(AMonitor.Left + 5, AMonitor.Top + 5)); }

    // Starts the saver and waits until every monitor is covered; the children are noted.
    void StartSaver(void (*ABeforeExec)() = nullptr) {
        FSaver = std::make_unique<TSaverProcess>();
        FSaver->BeforeExec = ABeforeExec;
        FSaver->Start(SaverPath(), {}, FDir.Path(),
                      {{"DISPLAY", FServer->Name()}, {"TMPDIR", FDir.TmpDir()}});
        const auto deadline = TClock::now() + std::chrono::milliseconds(kCoverWithinMs);
        const auto allCovered = [this] {
            for (const TMonitorSpec& m : FLayout.Monitors)
                if (!Covered(m))
                    return false;
            return true;
        };
        while (TClock::now() < deadline && FSaver->Running() && !allCovered())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(FSaver->Running()) << "the saver ended early: " << FSaver->Output();
        ASSERT_TRUE(allCovered()) << "not every monitor was covered in time";
        NoteChildren();
        ASSERT_EQ(FChildren.size(), FLayout.Monitors.size() - 1) << "not one child per other monitor";
    }

    void NoteChildren() {
        for (pid_t child : ChildrenOf(FSaver->Pid()))
            if (std::find(FChildren.begin(), FChildren.end(), child) == FChildren.end())
                FChildren.push_back(child);
    }

    // The top-level window covering exactly AMonitor, 0 when none is mapped there.
    Window WindowOn(const TMonitorSpec& AMonitor) {
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        if (!XQueryTree(FWatch, DefaultRootWindow(FWatch), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(FWatch, children[i], &a) && a.map_state == IsViewable &&
                a.x == AMonitor.Left && a.y == AMonitor.Top && a.width == AMonitor.Width &&
                a.height == AMonitor.Height)
                found = children[i];
        }
        if (children)
            XFree(children);
        return found;
    }

    void PressKeyOn(const TMonitorSpec& AMonitor, KeySym AKey) {
        const Window window = WindowOn(AMonitor);
        ASSERT_NE(window, 0u) << "no window on " << AMonitor.Name;
        // The keyboard goes to the window the user is at: the last one mapped has taken it.
        XSetInputFocus(FWatch, window, RevertToParent, CurrentTime);
        const KeyCode code = XKeysymToKeycode(FWatch, AKey);
        XTestFakeKeyEvent(FWatch, code, True, 0);
        XTestFakeKeyEvent(FWatch, code, False, 0);
        XSync(FWatch, False);
    }

    // Every child of the saver gone and reaped, within AMs milliseconds.
    bool ChildrenGone(int AMs) {
        const auto deadline = TClock::now() + std::chrono::milliseconds(AMs);
        for (pid_t child : FChildren)
            while (ProcessExists(child))
                if (TClock::now() > deadline)
                    return false;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }

    // What each monitor shows: black above its own desktop quad, the quad upright with its own
    // picture, the ring and the fire.
    void ExpectSceneOnEveryMonitor() {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the fire builds up
        const Window root = DefaultRootWindow(FWatch);
        for (const TMonitorSpec& m : FLayout.Monitors) {
            SCOPED_TRACE(m.Name);
            for (const auto& [x, y] : {std::pair{5, 5}, std::pair{m.Width - 6, 5}})
                EXPECT_TRUE(Dark(Pixel(m.Left + x, m.Top + y)))
                    << "corner (" << x << ", " << y << ") is " << Describe(Pixel(m.Left + x, m.Top + y));
            // The monitor's own picture, upright and not squeezed: its top colours left and right of
            // the quad's middle, near its top (the whole screen squeezed, or another monitor's part,
            // shows other colours there).
            const TQuad q = QuadOn(m);
            const int middle = q.Left + q.Width / 2, top = q.Top + q.Height * 12 / 100;
            const TRgb topLeft = Pixel(middle - q.Width * 35 / 100, top);
            const TRgb topRight = Pixel(middle + q.Width * 35 / 100, top);
            EXPECT_TRUE(Near(topLeft, m.TopLeft)) << "top left of the quad is " << Describe(topLeft);
            EXPECT_TRUE(Near(topRight, m.TopRight)) << "top right of the quad is " << Describe(topRight);
            // The ring in the upper middle of the quad, the fire below it where the frame is black.
            EXPECT_GT(
                CountPixels(root, middle - 256, q.Top + q.Height / 10, 512, q.Height / 2, IsBronze, FWatch),
                30)
                << "no textured ring or bar";
            const int below = q.Top + q.Height;
            EXPECT_GT(CountPixels(root, middle - 400, below, 800, m.Top + m.Height - below, IsFlame, FWatch),
                      10)
                << "no fire";
            // The pointer hidden over this monitor too (motion ends nothing).
            XTestFakeMotionEvent(FWatch, DefaultScreen(FWatch), m.Left + m.Width / 2, m.Top + m.Height / 2,
                                 0);
            XSync(FWatch, False);
            EXPECT_FALSE(PointerVisible(FWatch)) << "the pointer shows over " << m.Name;
        }
        EXPECT_TRUE(FSaver->Running()) << FSaver->Output();
    }

    TLayout FLayout;
    std::unique_ptr<TPrivateXServer> FServer;
    Display* FWatch = nullptr;
    TScratchDir FDir;
    std::unique_ptr<TSaverProcess> FSaver;
    std::vector<pid_t> FChildren;
    XErrorHandler FFormerHandler = nullptr;
};

TEST_F(SaverOnMonitors, TwoMonitorsEachShowTheirOwnDesktopAndAKeyOnTheSecondEndsBoth) {
    StartServer(kTwoMonitors);
    StartSaver();
    ExpectSceneOnEveryMonitor();
    PressKeyOn(FLayout.Monitors[1], XK_a);
    ASSERT_TRUE(FSaver->WaitExit(kEndWithinMs)) << "a key on the second monitor did not end the saver";
    EXPECT_EQ(FSaver->ExitStatus(), 0) << FSaver->Output();
    EXPECT_EQ(FSaver->Output(), "");
    EXPECT_TRUE(ChildrenGone(0)) << "a child outlived the saver";
}

TEST_F(SaverOnMonitors, ThreeMonitorsOnePortraitEachShowTheirOwnDesktopAndSIGTERMEndsThemAll) {
    StartServer(kThreeMonitors);
    StartSaver();
    ExpectSceneOnEveryMonitor();
    FSaver->Signal(SIGTERM);
    ASSERT_TRUE(FSaver->WaitExit(kEndWithinMs)) << "SIGTERM did not end the saver in time";
    EXPECT_EQ(FSaver->TermSignal(), SIGTERM)
        << "exit status " << FSaver->ExitStatus() << ": " << FSaver->Output();
    EXPECT_EQ(FSaver->Output(), "");
    EXPECT_TRUE(ChildrenGone(0)) << "a child outlived the saver";
}

// Ctrl-C in a terminal: SIGINT reaches every process of the group at once, the children too, and
// their end by it is no fault.
TEST_F(SaverOnMonitors, SIGINTToTheWholeProcessGroupEndsThemAllQuietly) {
    StartServer(kTwoMonitors);
    StartSaver([] { setpgid(0, 0); });
    kill(-FSaver->Pid(), SIGINT);
    ASSERT_TRUE(FSaver->WaitExit(kEndWithinMs)) << "SIGINT did not end the saver in time";
    EXPECT_EQ(FSaver->TermSignal(), SIGINT)
        << "exit status " << FSaver->ExitStatus() << ": " << FSaver->Output();
    EXPECT_EQ(FSaver->Output(), "");
    EXPECT_TRUE(ChildrenGone(0)) << "a child outlived the saver";
}

TEST_F(SaverOnMonitors, AMonitorAddedIsCoveredAndOneRemovedLosesItsWindow) {
    StartServer(kTwoMonitors);
    StartSaver();
    // A third monitor below the second.
    const TMonitorSpec added{"ADDED", 1280, 944, 1152, 80, kCyan, kMagenta};
    SetMonitor(added, "none");
    FLayout.Monitors.push_back(added);
    PaintDesktop();
    const auto plugged = TClock::now();
    while (!WindowOn(added) && TClock::now() - plugged < std::chrono::milliseconds(kCoverWithinMs))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(WindowOn(added), 0u) << "the added monitor was not covered";
    std::cout << "added monitor covered after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - plugged).count()
              << " ms\n";
    NoteChildren();
    ASSERT_EQ(FChildren.size(), 2u);

    // RIGHT unplugged: its window goes, its process ends, the others go on.
    ASSERT_EQ(XRandR("--delmonitor RIGHT"), 0);
    const auto unplugged = TClock::now();
    while (WindowOn(FLayout.Monitors[1]) &&
           TClock::now() - unplugged < std::chrono::milliseconds(kCoverWithinMs))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(WindowOn(FLayout.Monitors[1]), 0u) << "the removed monitor kept its window";
    for (int i = 0; i < 500 && ChildrenOf(FSaver->Pid()).size() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ChildrenOf(FSaver->Pid()).size(), 1u) << "the removed monitor's child was not reaped";
    EXPECT_TRUE(FSaver->Running()) << FSaver->Output();
    EXPECT_NE(WindowOn(FLayout.Monitors[0]), 0u);
    EXPECT_NE(WindowOn(added), 0u);

    // A key on the added one ends the rest.
    PressKeyOn(added, XK_q);
    ASSERT_TRUE(FSaver->WaitExit(kEndWithinMs));
    EXPECT_EQ(FSaver->ExitStatus(), 0) << FSaver->Output();
    EXPECT_TRUE(ChildrenGone(0));
}

TEST_F(SaverOnMonitors, AChildKilledEndsTheRest) {
    StartServer(kThreeMonitors);
    StartSaver();
    kill(FChildren.front(), SIGKILL);
    ASSERT_TRUE(FSaver->WaitExit(kEndWithinMs)) << "the others did not end";
    EXPECT_EQ(FSaver->ExitStatus(), 1);
    EXPECT_NE(FSaver->Output().find("was ended by signal 9: ending them all"), std::string::npos)
        << FSaver->Output();
    EXPECT_TRUE(ChildrenGone(0));
}

TEST_F(SaverOnMonitors, NoChildOutlivesASaverKilledOutright) {
    StartServer(kTwoMonitors);
    StartSaver();
    FSaver->Signal(SIGKILL);
    ASSERT_TRUE(FSaver->WaitExit(2000));
    // The parent-death signal: ended as by SIGTERM, its private folder removed (checked on tear-down).
    EXPECT_TRUE(ChildrenGone(kEndWithinMs)) << "a child outlived its supervisor";
}

// Under mutter as the window manager: it knows only the server's one CRTC as a monitor, and a window
// in the full-screen state there would cover the whole screen. Each window keeps its monitor.
TEST_F(SaverOnMonitors, UnderMutterEachMonitorShowsItsOwnDesktop) {
    if (access("/usr/bin/mutter", X_OK) != 0)
        VORLGL_SKIP_WITHOUT_PREREQUISITE("mutter is not installed");
    StartServer(kTwoMonitors);
    PaintDesktop(true); // before mutter, which takes it over as it starts
    vorlgl::testing::TPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << bus.Error();
    TSaverProcess mutter;
    mutter.Start(
        "/usr/bin/mutter", {"--x11", "--replace", "--sm-disable"}, FDir.Path(),
        {{"DISPLAY", FServer->Name()}, {"DBUS_SESSION_BUS_ADDRESS", bus.Address()}, {"WAYLAND_DISPLAY", ""}});
    // Managing once it names itself on the root window.
    const Atom check = XInternAtom(FWatch, "_NET_SUPPORTING_WM_CHECK", False);
    const auto managing = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool named =
            XGetWindowProperty(FWatch, DefaultRootWindow(FWatch), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            count == 1;
        if (data)
            XFree(data);
        return named;
    };
    for (int i = 0; i < 300 && mutter.Running() && !managing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(managing()) << "mutter did not start: " << mutter.Output();
    // Shown once mutter's compositor draws it on every monitor, a few looks in a row.
    const auto shown = [this] {
        for (const TMonitorSpec& m : FLayout.Monitors)
            if (!Near(Pixel(m.Left + 5, m.Top + 5), m.TopLeft) ||
                !Near(Pixel(m.Left + m.Width - 6, m.Top + 5), m.TopRight))
                return false;
        return true;
    };
    int inARow = 0;
    for (int i = 0; i < 300 && inARow < 10; ++i) {
        inARow = shown() ? inARow + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(inARow, 10) << "mutter does not show the desktop window: "
                          << Describe(Pixel(FLayout.Monitors[0].Left + 5, FLayout.Monitors[0].Top + 5));
    StartSaver();
    ExpectSceneOnEveryMonitor();
    FSaver->Signal(SIGTERM);
    ASSERT_TRUE(FSaver->WaitExit(kEndWithinMs));
    EXPECT_EQ(FSaver->TermSignal(), SIGTERM) << FSaver->Output();
    EXPECT_TRUE(ChildrenGone(0));
}

// Without RandR 1.5 the Xinerama heads are the monitors; without either, the whole screen is one.
TEST_F(SaverOnMonitors, XineramaHeadsWithoutRandRAndTheWholeScreenWithoutEither) {
    const struct {
        const char* Name;
        std::vector<std::string> ServerArguments;
        std::vector<TMonitorSpec> Monitors; // the saver's own first
    } cases[] = {
        // Xvfb lays both heads at the origin.
        {"Xinerama",
         {"-extension", "RANDR", "+xinerama", "-screen", "1", "800x600x24"},
         {{"xinerama-0", 0, 0, 1280, 1024, 0, 0}, {"xinerama-1", 0, 0, 800, 600, 0, 0}}},
        {"WholeScreen", {"-extension", "RANDR"}, {{"screen", 0, 0, 1280, 1024, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (FWatch)
            XCloseDisplay(FWatch); // before the server of the case before goes
        FServer = std::make_unique<TPrivateXServer>(true, 1280, 1024, c.ServerArguments);
        ASSERT_TRUE(FServer->Ready());
        FWatch = XOpenDisplay(FServer->Name().c_str());
        ASSERT_NE(FWatch, nullptr);
        FSaver = std::make_unique<TSaverProcess>();
        FSaver->Start(SaverPath(), {}, FDir.Path(),
                      {{"DISPLAY", FServer->Name()}, {"TMPDIR", FDir.TmpDir()}});
        const auto deadline = TClock::now() + std::chrono::milliseconds(kCoverWithinMs);
        const auto allCovered = [&] {
            for (const TMonitorSpec& m : c.Monitors)
                if (!WindowOn(m))
                    return false;
            return true;
        };
        while (TClock::now() < deadline && FSaver->Running() && !allCovered())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(allCovered()) << FSaver->Output();
        NoteChildren();
        ASSERT_EQ(FChildren.size(), c.Monitors.size() - 1);
        for (pid_t child : FChildren) {
            std::ifstream file("/proc/" + std::to_string(child) + "/cmdline");
            std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_NE(line.find(std::string("-monitor") + '\0' + c.Monitors.back().Name), std::string::npos)
                << line;
        }
        PressKeyOn(c.Monitors.back(), XK_a);
        ASSERT_TRUE(FSaver->WaitExit(kEndWithinMs));
        EXPECT_EQ(FSaver->ExitStatus(), 0) << FSaver->Output();
        EXPECT_TRUE(ChildrenGone(0));
        FChildren.clear();
        FSaver.reset();
    }
}

TEST_F(SaverOnMonitors, AnUnknownMonitorIsOneLineAndStatus1) {
    StartServer(kTwoMonitors);
    TSaverProcess saver;
    saver.Start(SaverPath(), {"-monitor", "NOWHERE"}, FDir.Path(),
                {{"DISPLAY", FServer->Name()}, {"TMPDIR", FDir.TmpDir()}});
    ASSERT_TRUE(saver.WaitExit(kCoverWithinMs));
    EXPECT_EQ(saver.ExitStatus(), 1);
    EXPECT_EQ(saver.Output(), "vorlgl: there is no monitor named 'NOWHERE'\n");
}

} // namespace
