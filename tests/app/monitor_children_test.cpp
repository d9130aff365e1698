// The supervisor of the per-monitor savers: which monitors need a child, what a child's end means,
// and real child processes (a shell standing in for the saver) started, followed and ended.

#include "monitor_children.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vorlgl {
namespace {

TMonitor Monitor(const char* AName, int ALeft, int AWidth, bool APrimary = false) {
    TMonitor monitor;
    monitor.Name = AName;
    monitor.Area = {ALeft, 0, AWidth, 1024};
    monitor.Primary = APrimary;
    return monitor;
}

std::string Names(const std::vector<TMonitor>& AMonitors) {
    std::string names;
    for (const TMonitor& monitor : AMonitors)
        names += (names.empty() ? "" : " ") + monitor.Name;
    return names;
}

struct CoverCase {
    const char* Name;
    std::vector<TMonitor> Monitors;
    std::vector<TMonitor> Covered; // the running children's monitors
    const char* ToStart;
    const char* ToStop;
};

const CoverCase kCoverCases[] = {
    {"OneMonitorNeedsNoChild", {Monitor("LEFT", 0, 1280, true)}, {}, "", ""},
    {"EveryOtherMonitorGetsOne",
     {Monitor("LEFT", 0, 1280, true), Monitor("RIGHT", 1280, 1280), Monitor("PORTRAIT", 2560, 600)},
     {},
     "RIGHT PORTRAIT",
     ""},
    {"CoveredMonitorsKeepTheirChild",
     {Monitor("LEFT", 0, 1280, true), Monitor("RIGHT", 1280, 1280), Monitor("NEW", 2560, 600)},
     {Monitor("RIGHT", 1280, 1280)},
     "NEW",
     ""},
    {"AMonitorThatWentLosesItsChild",
     {Monitor("LEFT", 0, 1280, true)},
     {Monitor("RIGHT", 1280, 1280)},
     "",
     "RIGHT"},
    {"AMonitorThatChangedSizeGetsANewChild",
     {Monitor("LEFT", 0, 1280, true), Monitor("RIGHT", 1280, 1920)},
     {Monitor("RIGHT", 1280, 1280)},
     "RIGHT",
     "RIGHT"},
    // The primary moved to another monitor: the supervisor keeps covering its own, and the one
    // flagged now is covered by a child like any other.
    {"TheSupervisorsOwnMonitorNeverGetsAChild",
     {Monitor("RIGHT", 1280, 1280, true), Monitor("LEFT", 0, 1280)},
     {},
     "RIGHT",
     ""},
    {"AnEmptyListStopsEveryChild",
     {},
     {Monitor("RIGHT", 1280, 1280), Monitor("P", 2560, 600)},
     "",
     "RIGHT P"},
    {"ANameListedTwiceGetsOneChild",
     {Monitor("LEFT", 0, 1280, true), Monitor("TWIN", 1280, 640), Monitor("TWIN", 1920, 640)},
     {},
     "TWIN",
     ""},
};

class MonitorCover : public testing::TestWithParam<CoverCase> {};

TEST_P(MonitorCover, StartsAndStopsTheRightChildren) {
    const CoverCase& c = GetParam();
    EXPECT_EQ(Names(MonitorsWithoutChild(c.Monitors, "LEFT", c.Covered)), c.ToStart);
    EXPECT_EQ(Names(ChildrenWithoutMonitor(c.Monitors, c.Covered)), c.ToStop);
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorCover, testing::ValuesIn(kCoverCases),
                         [](const testing::TestParamInfo<CoverCase>& AInfo) { return AInfo.param.Name; });

TEST(MonitorChildren, ThePrimaryIsTheFlaggedMonitorOnly) {
    EXPECT_EQ(PrimaryMonitorName({}), "");
    // Wayland knows the primary only once the saver's own surface is on an output.
    EXPECT_EQ(PrimaryMonitorName({Monitor("A", 0, 10), Monitor("B", 10, 10)}), "");
    EXPECT_EQ(PrimaryMonitorName({Monitor("A", 0, 10), Monitor("B", 10, 10, true)}), "B");
}

TEST(MonitorChildren, WhatAChildsEndMeans) {
    const int exit0 = W_EXITCODE(0, 0), exit1 = W_EXITCODE(1, 0), gone = W_EXITCODE(kMonitorGoneStatus, 0);
    const int killed = SIGKILL, segv = SIGSEGV, terminated = SIGTERM;
    const struct {
        int Status;
        bool StopAsked, Present;
        TChildEnd Expected;
    } cases[] = {
        {exit0, false, true, TChildEnd::ceUserEnded}, // its key or click
        {exit1, false, true, TChildEnd::ceFault},     // its display lost, its description broken
        {killed, false, true, TChildEnd::ceFault},
        {segv, false, true, TChildEnd::ceFault},
        {terminated, false, true, TChildEnd::ceFault}, // someone else stopped it
        {terminated, true, true, TChildEnd::ceExpected},
        {killed, true, true, TChildEnd::ceExpected},
        {exit0, true, true, TChildEnd::ceExpected},   // a key just as it was being stopped
        {exit1, false, false, TChildEnd::ceExpected}, // its monitor went before it could select it
        {exit0, false, false, TChildEnd::ceExpected},
        {gone, false, true, TChildEnd::ceExpected}, // it saw its monitor go before the supervisor did
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyChildEnd(c.Status, c.StopAsked, c.Present), c.Expected)
            << "status " << c.Status << (c.StopAsked ? ", asked to stop" : "")
            << (c.Present ? "" : ", monitor gone");
}

// A shell stands in for the saver: it writes its arguments to a file named after its monitor, then
// behaves as the monitor's name says.
class MonitorChildProcesses : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/vorlgl-children-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        FDir = dir;
        // The monitor's name is the last argument.
        FScript = "for m; do :; done; printf '%s\\n' \"$0\" \"$@\" > '" + FDir +
                  "'/\"$m\"; case \"$m\" in "
                  "quits*) exit 0;; fails*) exit 1;; goes*) exit 3;; "
                  "stubborn*) trap '' TERM; while :; do sleep 0.05; done;; *) exec sleep 30;; esac";
    }
    void TearDown() override {
        FChildren.reset();
        ASSERT_EQ(std::system(("rm -rf '" + FDir + "'").c_str()), 0);
    }

    TMonitorChildren& Children() {
        if (!FChildren) {
            const char* argv[] = {"sh", "-c", FScript.c_str(), "vorlgl", "-fps"};
            FChildren = std::make_unique<TMonitorChildren>("/bin/sh", 5, argv, [this] { return FNow; });
        }
        return *FChildren;
    }

    // Waits until a child has written its arguments; they come one to a line.
    std::string Arguments(const std::string& AMonitor) {
        for (int i = 0; i < 500; ++i) {
            std::ifstream file(FDir + "/" + AMonitor);
            std::stringstream text;
            text << file.rdbuf();
            if (text.str().find("\n" + AMonitor + "\n") != std::string::npos)
                return text.str();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }

    // Reaps until something ends them all or ACount children are left, for up to five seconds.
    TChildEnd ReapUntil(size_t ACount, std::string& AWhat) {
        for (int i = 0; i < 500; ++i) {
            const TChildEnd end = Children().Reap(AWhat);
            if (end != TChildEnd::ceExpected || Children().Count() == ACount)
                return end;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return TChildEnd::ceExpected;
    }

    static bool Alive(pid_t APid) { return kill(APid, 0) == 0; }

    std::string FDir;
    std::string FScript;
    std::vector<TMonitor> FNow;
    std::unique_ptr<TMonitorChildren> FChildren;
};

TEST_F(MonitorChildProcesses, StartsOneChildPerOtherMonitorOnceThePrimaryIsKnown) {
    FNow = {Monitor("LEFT", 0, 1280), Monitor("RIGHT", 1280, 1280)};
    Children().Follow(FNow);
    EXPECT_EQ(Children().Count(), 0u) << "children started before the supervisor's own monitor was known";
    FNow[0].Primary = true;
    Children().Follow(FNow);
    Children().Follow(FNow); // looked at again: no second child
    ASSERT_EQ(Children().Count(), 1u);
    EXPECT_EQ(Children().PrimaryMonitor(), "LEFT");
    // The supervisor's own command line, then the monitor.
    EXPECT_EQ(Arguments("RIGHT"), "vorlgl\n-fps\n-monitor\nRIGHT\n");

    const pid_t right = Children().Pids().front();
    FNow.push_back(Monitor("PORTRAIT", 2560, 600));
    Children().Follow(FNow);
    ASSERT_EQ(Children().Count(), 2u);
    EXPECT_EQ(Arguments("PORTRAIT"), "vorlgl\n-fps\n-monitor\nPORTRAIT\n");

    // RIGHT unplugged: its child is stopped, which ends nothing else.
    FNow.erase(FNow.begin() + 1);
    Children().Follow(FNow);
    std::string what;
    EXPECT_EQ(ReapUntil(1, what), TChildEnd::ceExpected) << what;
    EXPECT_EQ(Children().Count(), 1u);
    EXPECT_FALSE(Alive(right)) << "the child of the monitor that went was not reaped";

    const std::vector<pid_t> left = Children().Pids();
    Children().StopAll();
    EXPECT_EQ(Children().Count(), 0u);
    for (pid_t pid : left)
        EXPECT_FALSE(Alive(pid));
    // Ending: no monitor gets a child any more.
    FNow.push_back(Monitor("LATE", 3200, 640));
    Children().Follow(FNow);
    EXPECT_EQ(Children().Count(), 0u);
}

TEST_F(MonitorChildProcesses, AMonitorThatMovedGetsItsNewChildOnlyOnceTheOldOneIsGone) {
    FNow = {Monitor("LEFT", 0, 1280, true), Monitor("RIGHT", 1280, 1280)};
    Children().Follow(FNow);
    ASSERT_FALSE(Arguments("RIGHT").empty());
    const pid_t old = Children().Pids().front();
    FNow[1] = Monitor("RIGHT", 1920, 1280); // moved in the layout
    Children().Follow(FNow);
    ASSERT_EQ(Children().Pids(), std::vector<pid_t>{old}) << "a new child started beside the old one";
    std::string what;
    EXPECT_EQ(ReapUntil(0, what), TChildEnd::ceExpected) << what;
    Children().Follow(FNow);
    ASSERT_EQ(Children().Count(), 1u);
    EXPECT_NE(Children().Pids().front(), old);
}

TEST_F(MonitorChildProcesses, AChildsOwnEndEndsThemAllUnlessItsMonitorWent) {
    const struct {
        const char* Monitor;
        bool StillListed;
        TChildEnd Expected;
        const char* What;
    } cases[] = {
        {"quits", true, TChildEnd::ceUserEnded,
         "the saver on the monitor quits ended with exit status 0: ending them all"},
        {"fails", true, TChildEnd::ceFault,
         "the saver on the monitor fails ended with exit status 1: ending them all"},
        {"fails-unplugged", false, TChildEnd::ceExpected, ""},
        {"goes", true, TChildEnd::ceExpected, ""},
    };
    for (const auto& c : cases) {
        FChildren.reset();
        FNow = {Monitor("LEFT", 0, 1280, true), Monitor(c.Monitor, 1280, 1280)};
        Children().Follow(FNow);
        ASSERT_EQ(Children().Count(), 1u);
        if (!c.StillListed)
            FNow.pop_back(); // gone by the time the supervisor hears of the end
        std::string what;
        EXPECT_EQ(ReapUntil(0, what), c.Expected) << c.Monitor;
        EXPECT_EQ(what, c.What);
        EXPECT_EQ(Children().Count(), 0u) << c.Monitor;
    }
}

TEST_F(MonitorChildProcesses, StopAllKillsAChildThatIgnoresSIGTERM) {
    FNow = {Monitor("LEFT", 0, 1280, true), Monitor("stubborn", 1280, 1280), Monitor("plain", 2560, 640)};
    Children().Follow(FNow);
    ASSERT_FALSE(Arguments("stubborn").empty());
    const std::vector<pid_t> pids = Children().Pids();
    const auto start = std::chrono::steady_clock::now();
    Children().StopAll(300);
    // The grace is counted in whole milliseconds of the tick count, so it may end up to 1 ms short.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(299))
        << "the stubborn child was not given its grace";
    EXPECT_EQ(Children().Count(), 0u);
    for (pid_t pid : pids)
        EXPECT_FALSE(Alive(pid)) << pid;
}

TEST(MonitorChildren, AChildWhoseSupervisorIsGoneEndsBySIGTERM) {
    const struct {
        const char* Supervisor; // nullptr: started by hand
        bool Ends;
    } cases[] = {{nullptr, false}, {"1", true}};
    for (const auto& c : cases) {
        const pid_t parent = getpid();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.Supervisor)
                setenv(kSupervisorVariable, c.Supervisor, 1);
            FollowSupervisor();
            _exit(getppid() == parent && std::getenv(kSupervisorVariable) == nullptr ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.Ends) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
    }
}

} // namespace
} // namespace vorlgl
