// The real program when its environment fails it: each case ends with the one line or the report
// documented for it, the documented exit status (or, stopped by SIGTERM, that signal), never another
// signal (no crash, no core dump), and nothing touched outside the saver's own private folder. The stop
// signals are covered by the end-to-end test.

#include <gtest/gtest.h>

#include "display/private_x_server.h"
#include "display/saver_process.h"
#include "platform/x11/connection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <linux/capability.h>
#include <memory>
#include <regex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vorlgl;
using namespace vorlgl::testing;

namespace {

/// What the desktop quad behind the scene shows while the saver runs.
enum class TQuad { Unchecked, Capture, Placeholder };

/// How the run ends.
enum class TEnd {
    AtStart,        ///< the program ends by itself before showing anything
    BySigterm,      ///< it runs on until the test sends SIGTERM
    ByServerKilled, ///< it runs on a private server that the test kills
};

/// One run: a scratch folder as working directory, TMPDIR inside it, and what a case plants there.
struct TFaultRun {
    TScratchDir Dir;
    TSaverProcess Saver;
    TSaverProcess::TEnvironment Environment;
    std::unique_ptr<TPrivateXServer> Server;
    /// Files planted by the case, with the content they must still have afterwards.
    std::vector<std::pair<std::string, std::string>> Planted;
    /// Symbolic links planted by the case, with their target, which must not change.
    std::vector<std::pair<std::string, std::string>> Links;
    /// Paths that must not exist afterwards (where a followed link would write).
    std::vector<std::string> Absent;

    void Plant(const std::string& APath, const std::string& AContent) {
        std::ofstream(APath) << AContent;
        Planted.emplace_back(APath, AContent);
    }
    void Link(const std::string& APath, const std::string& ATarget) {
        ASSERT_EQ(symlink(ATarget.c_str(), APath.c_str()), 0) << APath;
        Links.emplace_back(APath, ATarget);
    }
};

struct FaultCase {
    const char* Name;
    void (*Prepare)(TFaultRun&);
    void (*BeforeExec)(); ///< run in the child before the program starts, or null
    TEnd End;
    int ExitStatus;     ///< for the ends other than BySigterm
    const char* Output; ///< regular expression for the whole output
    TQuad Quad;
};

void PrintTo(const FaultCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// As root, permissions do not stop a program: take away the capability that overrides them, so a
// read-only folder is read-only for the saver too.
void DropFileAccessOverride() {
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    prctl(PR_CAPBSET_DROP, CAP_FOWNER, 0, 0, 0);
}

const FaultCase kFaultCases[] = {
    {"NoDisplay", [](TFaultRun& ARun) { ARun.Environment.emplace_back("DISPLAY", ""); }, nullptr,
     TEnd::AtStart, 1, "vorlgl: no X display: DISPLAY is not set\n", TQuad::Unchecked},
    {"ServerWithoutGlx",
     [](TFaultRun& ARun) {
         ARun.Server = std::make_unique<TPrivateXServer>(false);
         ASSERT_TRUE(ARun.Server->Ready());
         ARun.Environment.emplace_back("DISPLAY", ARun.Server->Name());
     },
     nullptr, TEnd::AtStart, 1,
     "vorlgl: the X display :[0-9]+ does not offer OpenGL \\(no GLX extension\\)\n", TQuad::Unchecked},
    // The library name is fixed in the program; a broken libGL.so.1 found first on the library path
    // makes it unloadable just the same.
    {"OpenGLLibraryNotLoadable",
     [](TFaultRun& ARun) {
         const std::string lib = ARun.Dir.Path() + "/lib";
         mkdir(lib.c_str(), 0700);
         ARun.Plant(lib + "/libGL.so.1", "not a shared object");
         ARun.Environment.emplace_back("LD_LIBRARY_PATH", lib);
     },
     nullptr, TEnd::BySigterm, 0,
     "vorlgl: Cannot load the OpenGL libraries \\(libGL.so.1, libGLU.so.1\\): nothing is drawn\n",
     TQuad::Unchecked},
    {"TemporaryFolderReadOnly", [](TFaultRun& ARun) { chmod(ARun.Dir.TmpDir().c_str(), 0555); },
     DropFileAccessOverride, TEnd::BySigterm, 0,
     "vorlgl: Cannot create a temporary directory in /tmp/vorlgl-test-[^/]+/tmp: Permission denied\n",
     TQuad::Placeholder},
    // A scr.bmp link where a careless hand-off would write: in the working folder (pointing at a
    // user's file) and in the temporary folder (dangling, so following it would create a file).
    {"PlantedScrBmpLinks",
     [](TFaultRun& ARun) {
         const std::string victim = ARun.Dir.Path() + "/victim";
         ARun.Plant(victim, "a user's file");
         ARun.Link(ARun.Dir.Path() + "/scr.bmp", victim);
         ARun.Link(ARun.Dir.TmpDir() + "/scr.bmp", ARun.Dir.Path() + "/created");
         ARun.Absent.push_back(ARun.Dir.Path() + "/created");
     },
     nullptr, TEnd::BySigterm, 0, "", TQuad::Capture},
    {"ServerKilledWhileRunning",
     [](TFaultRun& ARun) {
         ARun.Server = std::make_unique<TPrivateXServer>(true);
         ASSERT_TRUE(ARun.Server->Ready());
         ARun.Environment.emplace_back("DISPLAY", ARun.Server->Name());
     },
     nullptr, TEnd::ByServerKilled, 1, "vorlgl: the connection to the X server was lost\n", TQuad::Unchecked},
};

std::vector<std::string> Entries(const std::string& ADir) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(ADir.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The first name below ADir on the way to APath ("lib" for ADir/lib/libGL.so.1).
std::string TopName(const std::string& ADir, const std::string& APath) {
    const std::string rest = APath.substr(ADir.size() + 1);
    return rest.substr(0, rest.find('/'));
}

class SaverFault : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenX11Display(error)) << error;
        FRoot = RootWindow(XDisplay(), XScreen());
        FWidth = DisplayWidth(XDisplay(), XScreen());
        FHeight = DisplayHeight(XDisplay(), XScreen());
        PaintQuadrants(FRoot, 0, 0, FWidth, FHeight);
    }

    // Waits until the saver covers the test display (the red corner turns black), then lets it run.
    void WaitUntilCovered() {
        const auto covered = [this] {
            const TRgb c = WindowPixel(FRoot, 5, 5);
            return c.R + c.G + c.B < 60;
        };
        for (int i = 0; i < 300 && FRun.Saver.Running() && !covered(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(FRun.Saver.Running()) << "the saver ended early: " << FRun.Saver.Output();
        ASSERT_TRUE(covered()) << "the saver did not cover the screen within 30 seconds";
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    void ExpectQuad(TQuad AQuad) {
        const TRgb c = WindowPixel(FRoot, FWidth * 16 / 100, FHeight * 16 / 100);
        const std::string seen = std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
        if (AQuad == TQuad::Capture) {
            EXPECT_TRUE(c.R > 150 && c.G < 120 && c.B < 120) << "the captured red corner is " << seen;
        } else if (AQuad == TQuad::Placeholder) {
            EXPECT_TRUE(c.R > 200 && c.G > 200 && c.B > 200) << "the white placeholder is " << seen;
        }
    }

    TFaultRun FRun;
    Window FRoot = 0;
    int FWidth = 0, FHeight = 0;
};

TEST_P(SaverFault, EndsAsDocumentedAndTouchesNothingElse) {
    const FaultCase& c = GetParam();
    FRun.Environment.emplace_back("TMPDIR", FRun.Dir.TmpDir());
    c.Prepare(FRun);
    ASSERT_FALSE(HasFailure());
    FRun.Saver.BeforeExec = c.BeforeExec;
    FRun.Saver.Start(SaverPath(), {}, FRun.Dir.Path(), FRun.Environment);

    switch (c.End) {
    case TEnd::AtStart:
        ASSERT_TRUE(FRun.Saver.WaitExit(10000)) << "the saver did not end by itself";
        break;
    case TEnd::BySigterm:
        WaitUntilCovered();
        ExpectQuad(c.Quad);
        FRun.Saver.Signal(SIGTERM);
        ASSERT_TRUE(FRun.Saver.WaitExit(kEndWithinMs + 4000)) << "SIGTERM did not end the saver";
        break;
    case TEnd::ByServerKilled: {
        Display* watch = XOpenDisplay(FRun.Server->Name().c_str());
        ASSERT_NE(watch, nullptr);
        for (int i = 0; i < 300 && FRun.Saver.Running() && !HasViewableWindow(watch); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool shown = HasViewableWindow(watch);
        XCloseDisplay(watch);
        ASSERT_TRUE(shown) << "the saver showed no window: " << FRun.Saver.Output();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        FRun.Server->Kill(SIGKILL);
        ASSERT_TRUE(FRun.Saver.WaitExit(kEndWithinMs + 9000)) << "the saver hangs after its X server died";
        break;
    }
    }

    if (c.End == TEnd::BySigterm) {
        // Stopped: it cleans up, then ends by the signal it was sent.
        EXPECT_EQ(FRun.Saver.TermSignal(), SIGTERM) << "exit status " << FRun.Saver.ExitStatus();
    } else {
        EXPECT_EQ(FRun.Saver.TermSignal(), 0) << "ended by a signal";
        EXPECT_EQ(FRun.Saver.ExitStatus(), c.ExitStatus);
    }
    const std::string output = FRun.Saver.Output();
    EXPECT_TRUE(std::regex_match(output, std::regex(c.Output))) << "output:\n" << output;

    // Nothing touched but the saver's own private folder, which is gone again.
    chmod(FRun.Dir.TmpDir().c_str(), 0700);
    for (const auto& [path, content] : FRun.Planted) {
        std::ifstream file(path);
        const std::string now((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, content) << path << " was changed";
    }
    for (const auto& [path, target] : FRun.Links) {
        char buffer[4096];
        const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
        EXPECT_EQ(length > 0 ? std::string(buffer, size_t(length)) : "", target) << path << " was changed";
    }
    for (const std::string& path : FRun.Absent)
        EXPECT_NE(access(path.c_str(), F_OK), 0) << path << " was created through a planted link";
    // The working and temporary folders hold what the test put there, and nothing else.
    const std::string& dir = FRun.Dir.Path();
    std::vector<std::string> expected{"output.txt", "tmp"}, expectedTmp;
    for (const auto& planted : FRun.Planted)
        expected.push_back(TopName(dir, planted.first));
    for (const auto& link : FRun.Links) {
        if (link.first.rfind(FRun.Dir.TmpDir() + "/", 0) == 0)
            expectedTmp.push_back(TopName(FRun.Dir.TmpDir(), link.first));
        else
            expected.push_back(TopName(dir, link.first));
    }
    for (auto* names : {&expected, &expectedTmp}) {
        std::sort(names->begin(), names->end());
        names->erase(std::unique(names->begin(), names->end()), names->end());
    }
    EXPECT_EQ(Entries(dir), expected);
    EXPECT_EQ(Entries(FRun.Dir.TmpDir()), expectedTmp);
}

INSTANTIATE_TEST_SUITE_P(Environment, SaverFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
