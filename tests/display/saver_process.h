#pragma once
// The screen saver program run as a child process of a display test, and what such tests look at:
// a known picture painted on a drawable, pixels read back from a window, a private scratch folder.

#include <X11/Xlib.h>

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vorlgl::testing {

/// How long the saver may take to end when asked: a second, or more in a sanitizer build, whose
/// exit-time leak check alone takes seconds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kEndWithinMs = 8000;
#else
constexpr int kEndWithinMs = 1000;
#endif

/// The built program, build/app/vorlgl.
std::string SaverPath();

/// A private folder under /tmp with an empty "tmp" folder inside for the child's TMPDIR; removed
/// with everything in it on destruction.
class TScratchDir {
public:
    TScratchDir();
    ~TScratchDir();
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string TmpDir() const { return FPath + "/tmp"; }
    /// The names in TmpDir(), to prove the saver left nothing behind.
    std::vector<std::string> TmpEntries() const;

private:
    std::string FPath;
};

/// One run of a program in a folder, with extra environment variables; its standard output and error
/// go to a file in that folder. Killed and reaped on destruction if still running.
class TSaverProcess {
public:
    using TEnvironment = std::vector<std::pair<std::string, std::string>>;

    TSaverProcess() = default;
    ~TSaverProcess();
    TSaverProcess(const TSaverProcess&) = delete;
    TSaverProcess& operator=(const TSaverProcess&) = delete;

    /// Starts AProgram with AArgs in AWorkDir; AEnvironment entries with an empty value are unset.
    void Start(const std::string& AProgram, const std::vector<std::string>& AArgs,
               const std::string& AWorkDir, const TEnvironment& AEnvironment = {});
    /// Waits up to AMs milliseconds for the end; true once it has ended.
    bool WaitExit(int AMs);
    bool Running() { return !WaitExit(0); }
    void Signal(int ASignal);
    pid_t Pid() const { return FPid; }
    /// When set, runs in the child between fork and exec (plain system calls only), for example to
    /// take a privilege away from the program.
    void (*BeforeExec)() = nullptr;

    /// After the end: exited normally with this status (-1 when killed by a signal).
    int ExitStatus() const;
    /// After the end: the signal that killed it, or 0.
    int TermSignal() const;
    /// Everything written to standard output and error so far.
    std::string Output() const;

private:
    pid_t FPid = -1;
    bool FEnded = false;
    int FStatus = 0;
    std::string FOutputPath;
};

/// A screen-saver daemon as a hack meets it: its own connection to the server and one mapped
/// override-redirect window on the default visual that selects keys and clicks (so they are its
/// own). Closing the connection on destruction frees the window and any pixmap.
class TDaemonStandIn {
public:
    /// Keys and clicks the daemon's window selects.
    static constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask;

    TDaemonStandIn(int ALeft, int ATop, int AWidth, int AHeight);
    ~TDaemonStandIn();
    TDaemonStandIn(const TDaemonStandIn&) = delete;
    TDaemonStandIn& operator=(const TDaemonStandIn&) = delete;

    /// Null when the server could not be reached.
    Display* XDisplay() const { return FDisplay; }
    Window XWindow() const { return FWindow; }
    /// The window's attributes as this connection sees them (all zero once it is gone).
    XWindowAttributes Attributes() const;
    /// Leaves a screenshot as the daemon does: a pixmap the size of the screen, black but for
    /// quadrants (see PaintQuadrants) over the window's rectangle, named in the window's
    /// _SCREENSAVER_SCREENSHOT property.
    void LeaveScreenshot();
    /// Moves and sizes the window, and waits until the server has done it.
    void MoveResize(int ALeft, int ATop, int AWidth, int AHeight);
    /// Key and button events delivered to the window so far.
    int InputEvents();

private:
    Display* FDisplay = nullptr;
    Window FWindow = 0;
    int FInputEvents = 0;
};

/// Fills the rectangle with four quadrants: red top left, green top right, blue bottom left, white
/// bottom right (a drawable of the default screen's 24-bit TrueColor visual).
void PaintQuadrants(Drawable ADrawable, int ALeft, int ATop, int AWidth, int AHeight);

/// Makes the desktop picture the root window's background, as a desktop program does: black, with
/// quadrants (see PaintQuadrants) over the rectangle. It survives windows mapped over it and
/// unmapped again, which a picture drawn on the root window does not.
void SetRootBackground(int ALeft, int ATop, int AWidth, int AHeight);
/// Puts back the server's default background.
void ClearRootBackground();

struct TRgb {
    int R, G, B;
};

/// One pixel of a window as the X server shows it (on ADisplay, null: the test display).
TRgb WindowPixel(Window AWindow, int AX, int AY, Display* ADisplay = nullptr);

/// True when the pointer's current image has any pixel that is not fully transparent (XFixes; on
/// ADisplay, null: the test display).
bool PointerVisible(Display* ADisplay = nullptr);

/// True when the colour is the bronze of the textured ring and bars. Fire over black, red or green
/// keeps blue near zero, and the four quadrants fail the order of the channels.
inline bool IsBronze(const TRgb& AColor) {
    return AColor.R > AColor.G && AColor.G > AColor.B && AColor.B >= 40 && AColor.R - AColor.B >= 60;
}

/// True when the colour is a flame's over black: red high, blue low.
inline bool IsFlame(const TRgb& AColor) {
    return AColor.R > 200 && AColor.B < 80;
}

/// Pixels on an 8-pixel grid over the rectangle of AWindow for which APredicate holds (on ADisplay,
/// null: the test display).
int CountPixels(Window AWindow, int ALeft, int ATop, int AWidth, int AHeight, bool (*APredicate)(const TRgb&),
                Display* ADisplay = nullptr);

} // namespace vorlgl::testing
