// Fuzzes the command line. The input is NUL-separated pieces: when the first byte is odd, the first
// piece is the value of XSCREENSAVER_WINDOW (else it is unset), and the rest are the arguments.
// Every outcome must be self-consistent, and the options of a run must read back the same from the
// plain command line that asks for them.

#include "base/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

void Check(bool ACondition) {
    if (!ACondition)
        std::abort();
}

TCommandLine Parse(const std::vector<std::string>& AArgs, const char* AEnv) {
    std::vector<const char*> argv{"vorlgl"};
    for (const std::string& arg : AArgs)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), AEnv);
}

// The shortest command line that asks for AOptions.
std::vector<std::string> Canonical(const TSaverOptions& AOptions) {
    std::vector<std::string> args;
    char id[32];
    switch (AOptions.Mode) {
    case TSaverMode::smStandalone:
        break;
    case TSaverMode::smHackWindow:
        if (AOptions.WindowId == 0) {
            args.push_back("-root");
        } else {
            std::snprintf(id, sizeof id, "0x%lx", AOptions.WindowId);
            args.insert(args.end(), {"--window-id", id});
        }
        break;
    case TSaverMode::smOwnWindow:
        args.push_back("-window");
        break;
    }
    if (AOptions.ShowFps)
        args.push_back("--fps");
    // Always written: a hack without -delay takes the default, not 0.
    args.push_back("-delay=" + std::to_string(AOptions.DelayMicroseconds));
    return args;
}

void CheckWindowId(const std::string& AText) {
    unsigned long id = 0;
    if (!ParseWindowId(AText, id))
        return;
    Check(id >= 1 && id <= 0x1FFFFFFFUL);
    unsigned long again = 0;
    Check(ParseWindowId(std::to_string(id), again) && again == id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize == 0)
        return 0;
    // Nothing after the first byte is an empty command line, not one empty argument.
    std::vector<std::string> pieces(ASize > 1 ? 1 : 0);
    for (size_t i = 1; i < ASize; ++i) {
        if (AData[i] == 0)
            pieces.emplace_back();
        else
            pieces.back().push_back(static_cast<char>(AData[i]));
    }
    const bool envSet = (AData[0] & 1) != 0;
    std::string env;
    if (envSet && !pieces.empty()) {
        env = pieces.front();
        pieces.erase(pieces.begin());
    }
    for (const std::string& piece : pieces)
        CheckWindowId(piece);

    const TCommandLine result = Parse(pieces, envSet ? env.c_str() : nullptr);
    std::ostringstream out, err;
    const int status = ReportCommandLine(result, "vorlgl", out, err);
    switch (result.Action) {
    case TCommandLineAction::caHelp:
        Check(status == 0 && !out.str().empty() && err.str().empty() && result.Error.empty());
        break;
    case TCommandLineAction::caError:
        Check(status == 1 && out.str().empty() && !result.Error.empty());
        break;
    case TCommandLineAction::caRun: {
        Check(status == -1 && out.str().empty() && err.str().empty() && result.Error.empty());
        const TSaverOptions& o = result.Options;
        Check(o.DelayMicroseconds >= 0 && o.DelayMicroseconds <= kMaxDelayMicroseconds);
        Check(o.WindowId <= 0x1FFFFFFFUL);
        Check(o.Mode == TSaverMode::smHackWindow || o.WindowId == 0);
        const TCommandLine again = Parse(Canonical(o), nullptr);
        Check(again.Action == TCommandLineAction::caRun && again.Options.Mode == o.Mode &&
              again.Options.WindowId == o.WindowId && again.Options.ShowFps == o.ShowFps &&
              again.Options.DelayMicroseconds == o.DelayMicroseconds);
        break;
    }
    }
    return 0;
}
