/*
 * Turns argv into a TCommandLine in two stages: each argument is looked up in kOptions and its
 * Apply handler records the choice in a TParseState, then ParseCommandLine settles conflicts
 * between the choices once the loop is over. Because of that split, conflicts between modes,
 * window systems and monitors do not depend on the order of the options. FrameDelay then gives the
 * pacing for a run, and ReportCommandLine prints the help or the error. The usage text walks the
 * same kOptions table as the parser, so a new option needs one entry and one handler.
 */
#include "base/command_line.h"

namespace vorlgl {

namespace {

// X resource ids have their top three bits clear; anything larger is not a window.
constexpr unsigned long kMaxWindowId = 0x1FFFFFFFUL;

// Where -root and -window leave the saver; the last of them given wins.
enum class TPlacement { plNone, plRoot, plOwnWindow };

// Raw choices as given, before precedence is applied. An option given twice overwrites its earlier
// value.
struct TParseState {
    TPlacement Placement = TPlacement::plNone;
    bool HaveWindowId = false;
    unsigned long WindowId = 0;
    bool ShowFps = false;
    int32_t Delay = 0;
    // Kept apart from Delay because 0 is a valid delay, so the number alone cannot tell whether
    // -delay was given.
    bool HaveDelay = false;
    bool Help = false;
    bool AllowDesktopCapture = false;
    TWindowSystemChoice WindowSystem = TWindowSystemChoice::wsAuto;
    std::string Monitor;
};

// Digits only, in the given base, no sign and no blanks; false when empty or above ALimit.
bool ParseDigits(const char* AText, unsigned ABase, unsigned long ALimit, unsigned long& AValue) {
    if (*AText == '\0')
        return false;
    unsigned long value = 0;
    for (const char* p = AText; *p != '\0'; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (ABase == 16 && *p >= 'a' && *p <= 'f')
            digit = static_cast<unsigned>(*p - 'a' + 10);
        else if (ABase == 16 && *p >= 'A' && *p <= 'F')
            digit = static_cast<unsigned>(*p - 'A' + 10);
        else
            return false;
        // Tests before multiplying, so value cannot overflow or pass ALimit. With limit 1000000
        // and value 100000, a next digit 0 passes (1000000 / 10 = 100000), while 1 is refused
        // (999999 / 10 = 99999). ALimit must be at least 15, or the subtraction would wrap for a
        // hex digit.
        if (digit >= ABase || value > (ALimit - digit) / ABase)
            return false;
        value = value * ABase + digit;
    }
    // Written only on success; a refused text leaves the caller's variable as it was.
    AValue = value;
    return true;
}

bool ApplyRoot(TParseState& AState, const std::string&) {
    AState.Placement = TPlacement::plRoot;
    return true;
}

bool ApplyWindow(TParseState& AState, const std::string&) {
    AState.Placement = TPlacement::plOwnWindow;
    return true;
}

bool ApplyWindowId(TParseState& AState, const std::string& AValue) {
    if (!ParseWindowId(AValue, AState.WindowId))
        return false;
    AState.HaveWindowId = true;
    return true;
}

bool ApplyFps(TParseState& AState, const std::string&) {
    AState.ShowFps = true;
    return true;
}

// The limit given to ParseDigits makes the cast to int32_t lossless.
bool ApplyDelay(TParseState& AState, const std::string& AValue) {
    unsigned long delay;
    if (!ParseDigits(AValue.c_str(), 10, kMaxDelayMicroseconds, delay))
        return false;
    AState.Delay = static_cast<int32_t>(delay);
    AState.HaveDelay = true;
    return true;
}

// Shares one field with ApplyWayland, so the last of the two on the command line wins.
bool ApplyX11(TParseState& AState, const std::string&) {
    AState.WindowSystem = TWindowSystemChoice::wsX11;
    return true;
}

bool ApplyWayland(TParseState& AState, const std::string&) {
    AState.WindowSystem = TWindowSystemChoice::wsWayland;
    return true;
}

bool ApplyAllowDesktopCapture(TParseState& AState, const std::string&) {
    AState.AllowDesktopCapture = true;
    return true;
}

// An empty name is refused because an empty Monitor already means that no monitor was asked for;
// "--monitor=" is therefore an error.
bool ApplyMonitor(TParseState& AState, const std::string& AValue) {
    if (AValue.empty() || AValue.find('\0') != std::string::npos)
        return false;
    AState.Monitor = AValue;
    return true;
}

bool ApplyHelp(TParseState& AState, const std::string&) {
    AState.Help = true;
    return true;
}

// One accepted option. The usage text is generated from this table, so the two cannot disagree.
struct TOptionSpec {
    const char* Name;
    const char* ValueName; // nullptr: a flag that takes no value
    // Must be set wherever ValueName is, since the error messages append it. Flags can leave it
    // null because their handlers return true in every case.
    const char* Expected;  // what a value must look like, for the error message
    const char* Help;
    // Returns false only for a bad value; a flag's handler is passed an empty string.
    bool (*Apply)(TParseState& AState, const std::string& AValue);
};

const TOptionSpec kOptions[] = {
    {"root", nullptr, nullptr, "draw on the window named by XSCREENSAVER_WINDOW, else on the root window",
     ApplyRoot},
    {"window", nullptr, nullptr, "draw in a window of its own", ApplyWindow},
    {"window-id", "ID", "a window id, hex 0x... or decimal",
     "draw on the window ID (hex 0x... or decimal); wins over -root", ApplyWindowId},
    {"fps", nullptr, nullptr, "show the frame rate and the load in a corner", ApplyFps},
    {"delay", "MICROSECONDS", "microseconds from 0 to 1000000",
     "start frames at least this far apart (default 20000; 0: as fast as possible)", ApplyDelay},
    {"x11", nullptr, nullptr, "run on X11 even in a Wayland session (through XWayland there)", ApplyX11},
    {"wayland", nullptr, nullptr, "run on Wayland; without it, Wayland when WAYLAND_DISPLAY is reachable",
     ApplyWayland},
    {"allow-desktop-capture", nullptr, nullptr,
     "let the desktop ask you once to allow the desktop picture (GNOME)", ApplyAllowDesktopCapture},
    {"monitor", "NAME", "a monitor's name",
     "cover only the monitor NAME (the saver starts one per monitor itself)", ApplyMonitor},
    {"help", nullptr, nullptr, "print this help and exit", ApplyHelp},
};

// Matches the whole name, case included; abbreviations are not accepted. The result points into
// the static table and needs no freeing.
const TOptionSpec* FindOption(const std::string& AName) {
    for (const TOptionSpec& spec : kOptions)
        if (AName == spec.Name)
            return &spec;
    return nullptr;
}

TCommandLine Failure(std::string AError) {
    TCommandLine result;
    result.Action = TCommandLineAction::caError;
    result.Error = std::move(AError);
    return result;
}

} // namespace

bool ParseWindowId(const std::string& AText, unsigned long& AId) {
    // A string with an embedded NUL cannot come from argv or the environment; refuse it rather than
    // read only its first part.
    if (AText.find('\0') != std::string::npos)
        return false;
    const char* text = AText.c_str();
    unsigned long id;
    // Reading text[1] is within bounds even for "0", where it is the terminator. Without the
    // prefix the text is decimal, leading zeros included: "010" is 10, not octal.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // A bare "0x" leaves no digits and fails in ParseDigits. The id is compared with 0 only after
    // a successful parse, as it has no value before that. Zero is refused because the options use
    // it for the root window.
    if (!ParseDigits(hex ? text + 2 : text, hex ? 16 : 10, kMaxWindowId, id) || id == 0)
        return false;
    AId = id;
    return true;
}

TCommandLine ParseCommandLine(int AArgc, const char* const* AArgv, const char* AScreenSaverWindow) {
    TParseState state;
    // Stops once help is asked for, so "-help -bogus" prints the help while "-bogus -help" reports
    // the error.
    for (int i = 1; i < AArgc && !state.Help; ++i) {
        const std::string arg = AArgv[i] != nullptr ? AArgv[i] : "";
        // One or two dashes, as XScreenSaver's own hacks accept; "--name=value" also works for values.
        const size_t dashes = arg.compare(0, 2, "--") == 0 ? 2 : arg.compare(0, 1, "-") == 0 ? 1 : 0;
        // Refuses a plain word, an empty argument, and "-" or "--" alone.
        if (dashes == 0 || arg.size() == dashes)
            return Failure("unexpected argument '" + arg + "'");
        // For "--delay=500", dashes is 2 and equals is 7, which gives the name "delay" and the
        // value "500".
        const size_t equals = arg.find('=', dashes);
        const std::string name =
            arg.substr(dashes, equals == std::string::npos ? std::string::npos : equals - dashes);
        // Keeps the user's own dashes but drops the value, for use in messages.
        const std::string spelled = arg.substr(0, dashes) + name;
        const TOptionSpec* spec = FindOption(name);
        if (spec == nullptr)
            return Failure("unknown option '" + spelled + "'");

        std::string value;
        if (equals != std::string::npos) {
            if (spec->ValueName == nullptr)
                return Failure("option '" + spelled + "' takes no value");
            value = arg.substr(equals + 1);
        } else if (spec->ValueName != nullptr) {
            if (i + 1 >= AArgc || AArgv[i + 1] == nullptr)
                return Failure("option '" + spelled + "' needs a value (" + spec->Expected + ")");
            // The next argument is taken whatever it looks like: "-monitor -fps" asks for a
            // monitor called "-fps". Advancing i keeps it from being parsed as an option too.
            value = AArgv[++i];
        }
        if (!spec->Apply(state, value))
            return Failure("bad value '" + value + "' for '" + spelled + "': expected " + spec->Expected);
    }

    TCommandLine result;
    // Comes before the conflict checks, so help is shown even for options that could not be
    // combined.
    if (state.Help) {
        result.Action = TCommandLineAction::caHelp;
        return result;
    }
    TSaverOptions& options = result.Options;
    options.ShowFps = state.ShowFps;
    options.DelayGiven = state.HaveDelay;
    // Otherwise the default delay already in options stays.
    if (state.HaveDelay)
        options.DelayMicroseconds = state.Delay;
    options.WindowSystem = state.WindowSystem;
    options.AllowDesktopCapture = state.AllowDesktopCapture;
    options.Monitor = state.Monitor;
    // Tested first so that -window-id wins; XSCREENSAVER_WINDOW is then not even looked at.
    if (state.HaveWindowId) {
        options.Mode = TSaverMode::smHackWindow;
        options.WindowId = state.WindowId;
    } else if (state.Placement == TPlacement::plRoot) {
        options.Mode = TSaverMode::smHackWindow;
        // The daemon writes the id itself, so blanks around it are tolerated; an empty value is unset.
        std::string named = AScreenSaverWindow != nullptr ? AScreenSaverWindow : "";
        const size_t first = named.find_first_not_of(" \t\n");
        // For " 42\n", first is 1 and the last non-blank is at 2, so the length is 2 + 1 - 1 = 2
        // and "42" remains.
        named = first == std::string::npos ? ""
                                           : named.substr(first, named.find_last_not_of(" \t\n") + 1 - first);
        // An unset or blank variable leaves WindowId at 0, the root window; any other text must be
        // a valid id.
        if (!named.empty() && !ParseWindowId(named, options.WindowId))
            return Failure("XSCREENSAVER_WINDOW is not a window id: '" + named + "'");
    } else if (state.Placement == TPlacement::plOwnWindow) {
        options.Mode = TSaverMode::smOwnWindow;
    }
    // The hack modes draw on X windows (a daemon's, the root, one of their own among others).
    if (options.Mode != TSaverMode::smStandalone) {
        // Picks the option to blame in the messages, in the same precedence as the mode itself.
        const std::string hackOption = state.HaveWindowId                         ? "-window-id"
                                       : options.Mode == TSaverMode::smHackWindow ? "-root"
                                                                                  : "-window";
        if (options.WindowSystem == TWindowSystemChoice::wsWayland)
            return Failure(hackOption +
                           " runs the saver as an X11 hack and cannot be combined with -wayland");
        // The daemon runs a hack per monitor itself, on the window it gives.
        if (!options.Monitor.empty())
            return Failure(hackOption +
                           " runs the saver as an X11 hack and cannot be combined with -monitor");
        // Replaces wsAuto too, so a hack does not end up on Wayland because a compositor happens
        // to be reachable.
        options.WindowSystem = TWindowSystemChoice::wsX11;
    }
    return result;
}

int32_t FrameDelay(const TSaverOptions& AOptions, bool AOnBattery) {
    // The default 20000 becomes 40000 on battery, but an explicit "-delay 20000" stays 20000.
    return AOnBattery && !AOptions.DelayGiven ? AOptions.DelayMicroseconds * 2 : AOptions.DelayMicroseconds;
}

std::string CommandLineUsage(const std::string& AProgram) {
    std::string text = "Usage: " + AProgram + " [OPTION]...\n" +
                       "A full-screen OpenGL screen saver for X11 and Wayland. With no option it covers the\n"
                       "screen and ends on a key or a click; -root, -window and -window-id run it as an\n"
                       "XScreenSaver hack.\n\n";
    for (const TOptionSpec& spec : kOptions) {
        std::string left = std::string("  -") + spec.Name;
        if (spec.ValueName != nullptr)
            left += std::string(" ") + spec.ValueName;
        // Aligns the help texts at column 24. "  -delay MICROSECONDS" has 21 characters and is
        // padded to 24; "  -allow-desktop-capture" already fills 24, so it gets a single blank and
        // its help starts one column later.
        left.resize(left.size() < 24 ? 24 : left.size() + 1, ' ');
        text += left + spec.Help + "\n";
    }
    text += "\nEvery option may also be written with two dashes (--root).\n";
    return text;
}

int ReportCommandLine(const TCommandLine& ACommandLine, const std::string& AProgram, std::ostream& AOut,
                      std::ostream& AErr) {
    switch (ACommandLine.Action) {
    case TCommandLineAction::caHelp:
        AOut << CommandLineUsage(AProgram);
        AOut.flush();
        return 0;
    case TCommandLineAction::caError:
        AErr << AProgram << ": " << ACommandLine.Error << "\n" << CommandLineUsage(AProgram);
        AErr.flush();
        return 1;
    case TCommandLineAction::caRun:
        break;
    }
    // Differs from both exit statuses, 0 and 1, so the caller can tell that the program should go
    // on running.
    return -1;
}

} // namespace vorlgl
