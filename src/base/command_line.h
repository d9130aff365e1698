#pragma once
// The command line of the screen saver as XScreenSaver runs it: -root, -window, -window-id ID, -fps,
// -delay MICROSECONDS, -x11, -wayland, -monitor NAME, -allow-desktop-capture and -help, each with one
// or two dashes. Portable: the caller passes the value of XSCREENSAVER_WINDOW and turns the result into
// windows, so the parser needs no X connection.

#include <cstdint>
#include <ostream>
#include <string>

namespace vorlgl {

/// Where the saver draws: its own full-screen form, a window it is given, or a window of its own.
enum class TSaverMode {
    smStandalone, ///< no option: the full-screen form, closed by a key or a click
    smHackWindow, ///< -root or -window-id: draw on an existing window; input belongs to the daemon
    smOwnWindow,  ///< -window: a top-level window of its own, run as a hack
};

/// The window system asked for: wsAuto takes Wayland when WAYLAND_DISPLAY names a reachable
/// compositor, X11 otherwise.
enum class TWindowSystemChoice { wsAuto, wsX11, wsWayland };

/// The delay without -delay, standalone and as a hack: 50 frames a second at most, like XScreenSaver's
/// own OpenGL hacks, rather than all the processor can give (the star turns a fixed angle per frame,
/// so unpaced its speed would depend on the hardware). The settings file's slider has the same default.
constexpr int32_t kDefaultDelayMicroseconds = 20000;

/// What the command line asks for. WindowId is 0 in every mode but smHackWindow, where 0 means the
/// root window of the default screen.
struct TSaverOptions {
    TSaverMode Mode = TSaverMode::smStandalone;
    unsigned long WindowId = 0;
    bool ShowFps = false;
    /// Least time from the start of one frame to the next, 0 to kMaxDelayMicroseconds; 0: as fast as
    /// possible. Without -delay: kDefaultDelayMicroseconds, in every mode.
    int32_t DelayMicroseconds = kDefaultDelayMicroseconds;
    /// -delay was given: the delay is the user's and stays as it is on battery too.
    bool DelayGiven = false;
    /// -x11 / -wayland, the last one given; the hack modes draw on X windows and take X11 unless
    /// -wayland asks otherwise, which is an error for them.
    TWindowSystemChoice WindowSystem = TWindowSystemChoice::wsAuto;
    /// -allow-desktop-capture: instead of running, let the desktop ask the user once whether the saver
    /// may photograph it, and exit.
    bool AllowDesktopCapture = false;
    /// -monitor NAME: cover only that monitor (standalone only), empty for the saver the user starts,
    /// which covers the primary monitor and starts one process per other monitor.
    std::string Monitor = {};
};

/// What the program does after reading its command line.
enum class TCommandLineAction {
    caRun,   ///< run with Options
    caHelp,  ///< print the usage and exit 0
    caError, ///< print Error and the usage and exit 1
};

/// The outcome of ParseCommandLine. Options is meaningful only for caRun.
struct TCommandLine {
    TCommandLineAction Action = TCommandLineAction::caRun;
    TSaverOptions Options;
    std::string Error; ///< one line without the program name, for caError
};

/// The longest accepted -delay: one second per frame still lets the saver end promptly on SIGTERM.
constexpr int32_t kMaxDelayMicroseconds = 1000000;

/// The delay between frames in force: the options' own, doubled on battery (AOnBattery) unless
/// -delay was given: a user's delay is kept as it is.
int32_t FrameDelay(const TSaverOptions& AOptions, bool AOnBattery);

/// Reads the options of AArgv[1..AArgc-1] left to right, stopping at -help or at the first error.
/// AScreenSaverWindow is the value of XSCREENSAVER_WINDOW (nullptr when unset); only -root reads it.
/// -window-id wins over -root and -window; between -root and -window the last one given wins.
TCommandLine ParseCommandLine(int AArgc, const char* const* AArgv, const char* AScreenSaverWindow);

/// Reads an X window id written in hex ("0x1a00003") or decimal; false unless it is a whole number
/// in 1..0x1FFFFFFF (the X protocol keeps the top three bits of an id clear).
bool ParseWindowId(const std::string& AText, unsigned long& AId);

/// The text printed by -help and after a command-line error, naming the program AProgram.
std::string CommandLineUsage(const std::string& AProgram);

/// Prints what a non-running outcome calls for (the usage on AOut for caHelp; "AProgram: Error" and
/// the usage on AErr for caError) and returns the exit status; returns -1 and prints nothing for caRun.
int ReportCommandLine(const TCommandLine& ACommandLine, const std::string& AProgram, std::ostream& AOut,
                      std::ostream& AErr);

} // namespace vorlgl
