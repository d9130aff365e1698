/*
 * Tests how the saver's arguments and the XSCREENSAVER_WINDOW value become options, a help request
 * or an error message. Parse builds an argv from a short list and hands it to ParseCommandLine,
 * and the tests look at the Action, Options and Error that come back. Two tables drive the
 * parameterized suites, one for accepted command lines and one for refused ones. Smaller tests
 * cover the battery delay, desktop capture, the window system, the monitor, help, the printed
 * report and the usage text. The environment value is passed as an argument, so the tests leave
 * the process's own environment alone.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

// Runs the parser on AArgs as a program would receive them: a program name goes in front and a
// null pointer behind. AEnv stands for the daemon's window variable, null meaning unset.
TCommandLine Parse(const std::vector<const char*>& AArgs, const char* AEnv) {
    std::vector<const char*> argv{"vorlgl"};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    argv.push_back(nullptr);
    // The closing null is not counted: for {"-root"} the vector holds three pointers and argc is
    // 2.
    return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), AEnv);
}

constexpr TSaverMode kStandalone = TSaverMode::smStandalone;
constexpr TSaverMode kHack = TSaverMode::smHackWindow;
constexpr TSaverMode kOwn = TSaverMode::smOwnWindow;
constexpr int32_t kHackDelay = 20000; // the delay without -delay, in every mode

// One accepted command line. Expected fills the first four options only (mode, window id, frame
// rate display, delay); GivesTheOptions compares these and works out DelayGiven from the
// arguments.
struct RunCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters and
    // digits, as GoogleTest requires.
    const char* Name;
    std::vector<const char*> Args;
    const char* Env; // XSCREENSAVER_WINDOW, nullptr when unset
    TSaverOptions Expected;
};

// Window ids are tried in hex and decimal: 0x1a00003 is 27262979 and 0x400007 is 4194311. Id 0
// with the hack mode means the root window itself, which -root gives when the variable is unset or
// empty. Rows that set the variable without -root, or with a -window-id, show that it is then not
// used; "junk" would otherwise be an error. Between -root and -window the later one wins, while
// -window-id beats both wherever it stands.
const RunCase kRunCases[] = {
    {"NoArguments", {}, nullptr, {kStandalone, 0, false, kHackDelay}},
    {"NoArgumentsIgnoresTheDaemonWindow", {}, "0x1a00003", {kStandalone, 0, false, kHackDelay}},
    {"RootWithoutDaemonWindowIsTheRoot", {"-root"}, nullptr, {kHack, 0, false, kHackDelay}},
    {"RootEmptyDaemonWindowIsTheRoot", {"-root"}, "", {kHack, 0, false, kHackDelay}},
    {"RootDaemonWindowHex", {"-root"}, "0x1a00003", {kHack, 0x1a00003, false, kHackDelay}},
    {"RootDaemonWindowUpperHex", {"--root"}, "0X1A00003", {kHack, 0x1a00003, false, kHackDelay}},
    {"RootDaemonWindowDecimal", {"--root"}, "27262979", {kHack, 27262979, false, kHackDelay}},
    {"RootDaemonWindowBlanks", {"-root"}, " 0x2a\n", {kHack, 42, false, kHackDelay}},
    {"WindowIdHex", {"-window-id", "0x400007"}, nullptr, {kHack, 0x400007, false, kHackDelay}},
    {"WindowIdDecimalTwoDashes", {"--window-id", "4194311"}, nullptr, {kHack, 4194311, false, kHackDelay}},
    {"WindowIdEqualsForm", {"--window-id=0x40"}, nullptr, {kHack, 0x40, false, kHackDelay}},
    {"WindowIdLargest", {"-window-id", "0x1FFFFFFF"}, nullptr, {kHack, 0x1FFFFFFF, false, kHackDelay}},
    // The settings preview passes both: the named window wins, in either order, over any daemon window.
    {"WindowIdWinsOverRoot", {"-root", "-window-id", "0x40"}, "0x99", {kHack, 0x40, false, kHackDelay}},
    {"WindowIdWinsOverLaterRoot", {"-window-id", "0x40", "-root"}, "0x99", {kHack, 0x40, false, kHackDelay}},
    {"WindowIdDoesNotReadBadDaemonWindow",
     {"-root", "-window-id", "7"},
     "junk",
     {kHack, 7, false, kHackDelay}},
    {"WindowIdWinsOverWindow", {"-window", "-window-id", "7"}, nullptr, {kHack, 7, false, kHackDelay}},
    {"LastWindowIdWins", {"-window-id", "7", "-window-id", "8"}, nullptr, {kHack, 8, false, kHackDelay}},
    {"OwnWindow", {"-window"}, "0x99", {kOwn, 0, false, kHackDelay}},
    {"WindowAfterRootWins", {"-root", "--window"}, "0x99", {kOwn, 0, false, kHackDelay}},
    {"RootAfterWindowWins", {"-window", "--root"}, "0x99", {kHack, 0x99, false, kHackDelay}},
    {"FpsAlone", {"-fps"}, nullptr, {kStandalone, 0, true, kHackDelay}},
    {"FpsWithRoot", {"--fps", "--root"}, "0x99", {kHack, 0x99, true, kHackDelay}},
    {"Delay", {"-delay", "20000"}, nullptr, {kStandalone, 0, false, 20000}},
    {"DelayZero", {"--delay=0"}, nullptr, {kStandalone, 0, false, 0}},
    {"DelayLeadingZeros", {"-delay", "0020"}, nullptr, {kStandalone, 0, false, 20}},
    {"DelayLargest", {"-delay", "1000000"}, nullptr, {kStandalone, 0, false, 1000000}},
    {"LastDelayWins", {"-delay", "5", "--delay", "7"}, nullptr, {kStandalone, 0, false, 7}},
    {"DaemonCommand", {"--root", "--delay", "10000", "--fps"}, "0x1a00003", {kHack, 0x1a00003, true, 10000}},
    // Without -delay every mode is paced (above). An explicit 0 unpaces a hack too.
    {"HackDelayZeroIsAsFastAsPossible", {"-root", "-delay", "0"}, "0x99", {kHack, 0x99, false, 0}},
    {"OwnWindowDelayGiven", {"-delay", "5000", "-window"}, nullptr, {kOwn, 0, false, 5000}},
    {"WindowIdDelayGiven", {"-window-id", "7", "--delay=100000"}, nullptr, {kHack, 7, false, 100000}},
};

// On battery the default delay doubles; a delay the user gave, 0 included, stays.
TEST(CommandLine, FrameDelayDoublesOnBatteryUnlessGiven) {
    // The row with -delay 20000 has the same value as the default and yet stays at 20000 on
    // battery, so the doubling must depend on DelayGiven and not on the number. The row with 0 has
    // to stay 0 for the same reason, though doubling would not show there.
    const struct {
        std::vector<const char*> Args;
        int32_t OnMains;
        int32_t OnBattery;
    } cases[] = {
        {{}, 20000, 40000},
        {{"-root"}, 20000, 40000},
        {{"-delay", "20000"}, 20000, 20000},
        {{"-delay", "0"}, 0, 0},
        {{"--window", "--delay=5000"}, 5000, 5000},
    };
    for (const auto& c : cases) {
        const TCommandLine result = Parse(c.Args, nullptr);
        // An assertion, not an expectation: the options of a refused command line say nothing, so
        // the test stops here and prints the parser's message.
        ASSERT_EQ(result.Action, TCommandLineAction::caRun) << result.Error;
        // Only the last argument labels a failure, so the row with -delay 0 shows up as "0".
        const std::string args = c.Args.empty() ? "(none)" : c.Args.back();
        EXPECT_EQ(FrameDelay(result.Options, false), c.OnMains) << args;
        EXPECT_EQ(FrameDelay(result.Options, true), c.OnBattery) << args;
    }
}

// -allow-desktop-capture is a request of its own, beside whatever else is given; it takes no value.
TEST(CommandLine, AllowDesktopCaptureIsAFlagOffByDefault) {
    // The last row combines the flag with -wayland, so it also shows that two dashes are accepted
    // and that the flag does not disturb its neighbour.
    const struct {
        std::vector<const char*> Args;
        bool Allow;
    } cases[] = {
        {{}, false},
        {{"-fps"}, false},
        {{"-allow-desktop-capture"}, true},
        {{"--allow-desktop-capture", "-wayland"}, true},
    };
    for (const auto& c : cases) {
        const TCommandLine result = Parse(c.Args, nullptr);
        ASSERT_EQ(result.Action, TCommandLineAction::caRun) << result.Error;
        EXPECT_EQ(result.Options.AllowDesktopCapture, c.Allow)
            << (c.Args.empty() ? "(none)" : c.Args.front());
    }
    // The equals form is refused even for a value that sounds like consent, and the message
    // repeats the option with the dashes the user typed.
    const TCommandLine withValue = Parse({"--allow-desktop-capture=yes"}, nullptr);
    EXPECT_EQ(withValue.Action, TCommandLineAction::caError);
    EXPECT_EQ(withValue.Error, "option '--allow-desktop-capture' takes no value");
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. It makes failures show the row's name where the raw bytes of the struct would be
// printed otherwise.
void PrintTo(const RunCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Empty because the rows need no setup; it only ties the parameter type to the suite name used by
// TEST_P and the instantiation.
class CommandLineRuns : public testing::TestWithParam<RunCase> {};

// The window system asked for: the last of -x11 / -wayland wins; the hack modes draw on X windows.
struct WindowSystemCase {
    std::vector<const char*> Args;
    TWindowSystemChoice Expected;
};

TEST(CommandLine, WindowSystemChoice) {
    // With neither option nor hack mode the choice stays wsAuto. The two rows with both options
    // hold the same pair in opposite order and expect opposite results. The last three rows are
    // hacks: they get wsX11 whether -x11 is given or not, and asking for Wayland there is an
    // error, covered in kErrorCases.
    const WindowSystemCase cases[] = {
        {{}, TWindowSystemChoice::wsAuto},
        {{"-fps"}, TWindowSystemChoice::wsAuto},
        {{"-x11"}, TWindowSystemChoice::wsX11},
        {{"--wayland"}, TWindowSystemChoice::wsWayland},
        {{"--x11", "-wayland"}, TWindowSystemChoice::wsWayland},
        {{"-wayland", "--x11"}, TWindowSystemChoice::wsX11},
        {{"-root"}, TWindowSystemChoice::wsX11},
        {{"-window"}, TWindowSystemChoice::wsX11},
        {{"-window-id", "7", "-x11"}, TWindowSystemChoice::wsX11},
    };
    for (const WindowSystemCase& c : cases) {
        // Every row gets the same valid daemon window; only the -root row has a use for it.
        const TCommandLine result = Parse(c.Args, "0x99");
        ASSERT_EQ(result.Action, TCommandLineAction::caRun) << result.Error;
        EXPECT_EQ(result.Options.WindowSystem, c.Expected) << (c.Args.empty() ? "" : c.Args.back());
    }
}

TEST_P(CommandLineRuns, GivesTheOptions) {
    const RunCase& c = GetParam();
    const TCommandLine result = Parse(c.Args, c.Env);
    ASSERT_EQ(result.Action, TCommandLineAction::caRun) << result.Error;
    EXPECT_EQ(result.Options.Mode, c.Expected.Mode);
    EXPECT_EQ(result.Options.WindowId, c.Expected.WindowId);
    EXPECT_EQ(result.Options.ShowFps, c.Expected.ShowFps);
    EXPECT_EQ(result.Options.DelayMicroseconds, c.Expected.DelayMicroseconds);
    // Whether the delay is the user's decides whether a battery may lengthen it.
    bool delayGiven = false;
    // Searching for the bare word finds "-delay", "--delay" and "--delay=0" alike. A new row whose
    // other arguments contain "delay", such as a monitor name, would upset this check.
    for (const char* arg : c.Args)
        delayGiven |= std::string(arg).find("delay") != std::string::npos;
    EXPECT_EQ(result.Options.DelayGiven, delayGiven);
    // A successful parse must leave no message behind, even when the daemon variable held text
    // that could not be read, as in the "junk" row.
    EXPECT_EQ(result.Error, "");
}

// The lambda names each test after its row instead of a running index, so a row can be picked with
// a filter such as Table/CommandLineRuns.GivesTheOptions/DelayZero.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineRuns, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& AInfo) { return AInfo.param.Name; });

// One refused command line with the whole message expected for it. The text is compared in full,
// so rewording a message in the parser means changing its rows here.
struct ErrorCase {
    const char* Name;
    std::vector<const char*> Args;
    const char* Env;
    const char* Error;
};

// Messages repeat the option as typed, dashes included, but leave off a value given to an unknown
// option: "--bogus=3" is reported as '--bogus'. Numbers must be plain: signs, blanks, units and
// hex are refused for a delay. The delay limit is tested one step over, at 1000001. The largest
// window id is 0x1FFFFFFF, or 536870911, so 0x20000000 and 536870912 are the same first refused id
// in both notations. An option that needs a value takes the next argument even if it looks like an
// option, so "-window-id -fps" complains about '-fps'.
const ErrorCase kErrorCases[] = {
    {"UnknownOneDash", {"-bogus"}, nullptr, "unknown option '-bogus'"},
    {"UnknownTwoDashes", {"--fps", "--bogus"}, nullptr, "unknown option '--bogus'"},
    {"UnknownWithValue", {"--bogus=3"}, nullptr, "unknown option '--bogus'"},
    {"ThreeDashes", {"---root"}, nullptr, "unknown option '---root'"},
    {"NamesAreCaseSensitive", {"-ROOT"}, nullptr, "unknown option '-ROOT'"},
    {"Prefix", {"-win"}, nullptr, "unknown option '-win'"},
    {"Positional", {"-root", "scene"}, nullptr, "unexpected argument 'scene'"},
    {"LoneDash", {"-"}, nullptr, "unexpected argument '-'"},
    {"LoneDoubleDash", {"--"}, nullptr, "unexpected argument '--'"},
    {"Empty", {""}, nullptr, "unexpected argument ''"},
    {"FlagGivenValue", {"--fps=1"}, nullptr, "option '--fps' takes no value"},
    {"DelayMissing", {"-delay"}, nullptr, "option '-delay' needs a value (microseconds from 0 to 1000000)"},
    {"WindowIdMissing",
     {"-root", "--window-id"},
     nullptr,
     "option '--window-id' needs a value (a window id, hex 0x... or decimal)"},
    {"DelayNegative",
     {"-delay", "-5"},
     nullptr,
     "bad value '-5' for '-delay': expected microseconds from 0 to 1000000"},
    {"DelayAboveLargest",
     {"-delay", "1000001"},
     nullptr,
     "bad value '1000001' for '-delay': expected microseconds from 0 to 1000000"},
    {"DelayOverflow",
     {"-delay", "99999999999999999999999"},
     nullptr,
     "bad value '99999999999999999999999' for '-delay': expected microseconds from 0 to 1000000"},
    {"DelayUnit",
     {"--delay", "12ms"},
     nullptr,
     "bad value '12ms' for '--delay': expected microseconds from 0 to 1000000"},
    {"DelaySign",
     {"--delay", "+5"},
     nullptr,
     "bad value '+5' for '--delay': expected microseconds from 0 to 1000000"},
    {"DelayBlank",
     {"--delay", " 5"},
     nullptr,
     "bad value ' 5' for '--delay': expected microseconds from 0 to 1000000"},
    {"DelayHex",
     {"--delay", "0x10"},
     nullptr,
     "bad value '0x10' for '--delay': expected microseconds from 0 to 1000000"},
    {"DelayEmpty",
     {"--delay="},
     nullptr,
     "bad value '' for '--delay': expected microseconds from 0 to 1000000"},
    {"WindowIdZero",
     {"-window-id", "0"},
     nullptr,
     "bad value '0' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdHexZero",
     {"-window-id", "0x0"},
     nullptr,
     "bad value '0x0' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdBarePrefix",
     {"-window-id", "0x"},
     nullptr,
     "bad value '0x' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdTopBits",
     {"-window-id", "0x20000000"},
     nullptr,
     "bad value '0x20000000' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdDecimalTooLarge",
     {"-window-id", "536870912"},
     nullptr,
     "bad value '536870912' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdHexWithoutPrefix",
     {"-window-id", "1a"},
     nullptr,
     "bad value '1a' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdBadHexDigit",
     {"-window-id", "0x1g"},
     nullptr,
     "bad value '0x1g' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdNegative",
     {"-window-id", "-1"},
     nullptr,
     "bad value '-1' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"WindowIdTakesNextOption",
     {"-window-id", "-fps"},
     nullptr,
     "bad value '-fps' for '-window-id': expected a window id, hex 0x... or decimal"},
    {"BadDaemonWindow", {"-root"}, "screen", "XSCREENSAVER_WINDOW is not a window id: 'screen'"},
    {"DaemonWindowZero", {"-root"}, "0", "XSCREENSAVER_WINDOW is not a window id: '0'"},
    {"DaemonWindowTrailingText", {"-root"}, "0x40 1", "XSCREENSAVER_WINDOW is not a window id: '0x40 1'"},
    {"RootOnWayland",
     {"-root", "-wayland"},
     "0x99",
     "-root runs the saver as an X11 hack and cannot be combined with -wayland"},
    {"WindowOnWayland",
     {"--wayland", "-window"},
     nullptr,
     "-window runs the saver as an X11 hack and cannot be combined with -wayland"},
    {"WindowIdOnWayland",
     {"-wayland", "-root", "-window-id", "7"},
     nullptr,
     "-window-id runs the saver as an X11 hack and cannot be combined with -wayland"},
    {"WaylandGivenValue", {"--wayland=1"}, nullptr, "option '--wayland' takes no value"},
    {"MonitorMissing", {"-monitor"}, nullptr, "option '-monitor' needs a value (a monitor's name)"},
    {"MonitorEmpty", {"--monitor="}, nullptr, "bad value '' for '--monitor': expected a monitor's name"},
    // The daemon runs one hack per monitor on windows it gives: a monitor of its own makes no sense.
    {"MonitorAsRootHack",
     {"-root", "-monitor", "LEFT"},
     "0x99",
     "-root runs the saver as an X11 hack and cannot be combined with -monitor"},
    {"MonitorInOwnWindow",
     {"-monitor", "LEFT", "-window"},
     nullptr,
     "-window runs the saver as an X11 hack and cannot be combined with -monitor"},
    {"ErrorBeforeHelpWins", {"-bogus", "-help"}, nullptr, "unknown option '-bogus'"},
};

// Same purpose as the overload for RunCase; each parameter type needs its own.
void PrintTo(const ErrorCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// A suite apart from CommandLineRuns, since a suite has a single parameter type and these rows
// carry a message in place of options.
class CommandLineErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineErrors, NamesTheFault) {
    const ErrorCase& c = GetParam();
    const TCommandLine result = Parse(c.Args, c.Env);
    // An expectation is enough here: if a bad line is accepted, the comparison of the message
    // still runs and shows what the parser said.
    EXPECT_EQ(result.Action, TCommandLineAction::caError);
    EXPECT_EQ(result.Error, c.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineErrors, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& AInfo) { return AInfo.param.Name; });

TEST(CommandLine, MonitorNamesTheOneMonitorToCover) {
    // Without the option the name is empty. Names are taken as written, with no check that such a
    // monitor exists, and a repeated option replaces the earlier name: A, then B, gives B.
    const struct {
        std::vector<const char*> Args;
        const char* Monitor;
    } cases[] = {
        {{}, ""},
        {{"-monitor", "LEFT"}, "LEFT"},
        {{"--monitor=DP-1", "-fps"}, "DP-1"},
        {{"-x11", "--monitor", "xinerama-2", "-delay", "0"}, "xinerama-2"},
        {{"-monitor", "A", "-monitor", "B"}, "B"},
    };
    for (const auto& c : cases) {
        const TCommandLine result = Parse(c.Args, nullptr);
        ASSERT_EQ(result.Action, TCommandLineAction::caRun) << result.Error;
        // Naming a monitor does not change the mode. That matters because the hack modes refuse
        // the option, as the MonitorAsRootHack and MonitorInOwnWindow rows show.
        EXPECT_EQ(result.Options.Mode, TSaverMode::smStandalone);
        EXPECT_EQ(result.Options.Monitor, c.Monitor);
    }
}

TEST(CommandLine, HelpStopsReadingWithEitherSpelling) {
    // Reading goes from left to right and ends at help, so the unknown "--bogus" and the "-delay"
    // without its value go unnoticed in the last two rows. The opposite order, a fault before
    // help, is the row ErrorBeforeHelpWins.
    const std::vector<std::vector<const char*>> helps = {
        {"-help"}, {"--help"}, {"-fps", "--help"}, {"--help", "--bogus"}, {"-help", "-delay"}};
    for (const auto& args : helps) {
        const TCommandLine result = Parse(args, nullptr);
        EXPECT_EQ(result.Action, TCommandLineAction::caHelp) << args.back();
        EXPECT_EQ(result.Error, "");
    }
}

TEST(CommandLine, ReportPrintsUsageAndGivesTheExitStatus) {
    std::ostringstream out, err;
    // The result is an exit status, or -1 when the program should go on and run. Help asked for is
    // a success: status 0, with the usage on the normal output and nothing on the error stream.
    EXPECT_EQ(ReportCommandLine(Parse({"--help"}, nullptr), "vorlgl", out, err), 0);
    EXPECT_EQ(out.str(), CommandLineUsage("vorlgl"));
    EXPECT_EQ(err.str(), "");

    // Both streams are used for all three reports, so whatever a report wrote is emptied before
    // the next one is checked.
    out.str("");
    // A fault gives status 1 and leaves the normal output empty; the message, with the program
    // name in front, and then the usage go to the error stream.
    EXPECT_EQ(ReportCommandLine(Parse({"--bogus"}, nullptr), "vorlgl", out, err), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "vorlgl: unknown option '--bogus'\n" + CommandLineUsage("vorlgl"));

    err.str("");
    // For a command line that can run, neither stream may get anything; joining the two strings
    // checks both at once.
    EXPECT_EQ(ReportCommandLine(Parse({"-root"}, nullptr), "vorlgl", out, err), -1);
    EXPECT_EQ(out.str() + err.str(), "");
}

TEST(CommandLine, UsageListsEveryOptionWithItsValue) {
    const std::string usage = CommandLineUsage("vorlgl");
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with the usage line; a miss gives npos.
    EXPECT_EQ(usage.rfind("Usage: vorlgl [OPTION]...\n", 0), 0u) << usage;
    // The newline and two blanks in front pin each option to the start of its own line, so a
    // mention inside another option's description does not count. The blank behind ends the name:
    // "-window " is not satisfied by the "-window-id ID " line.
    for (const char* line :
         {"\n  -root ", "\n  -window ", "\n  -window-id ID ", "\n  -fps ", "\n  -delay MICROSECONDS ",
          "\n  -x11 ", "\n  -wayland ", "\n  -allow-desktop-capture ", "\n  -monitor NAME ", "\n  -help "})
        EXPECT_NE(usage.find(line), std::string::npos) << line << " missing from\n" << usage;
}

} // namespace
} // namespace vorlgl
