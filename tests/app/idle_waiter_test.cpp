/*
 * Drives the idle waiter through tables of desktop and saver events, then checks the session lock
 * files against a real temporary folder. The waiter learns of inhibitors and foreign savers
 * through two callbacks, which the table runner backs with local variables that the steps flip.
 * The waiter tests touch no file and start no process, so the two halves share only the includes.
 * Each lock test gets its own folder from the fixture, and the scope of a lock object decides how
 * long the lock is held.
 */
#include "idle_waiter.h"
#include "saver_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorlgl {
namespace {

// One step of a run: an event from the desktop or the saver, and what the waiter must answer.
enum class TStep { Idle, Active, SaverEnded, Recheck, HoldOn, HoldOff, OtherSaverOn, OtherSaverOff };

// Action and State are both compared after the step has been applied, so State is the state the
// step leads to, not the one it starts from.
struct TExpect {
    TStep Step;
    TIdleAction Action;
    TIdleState State;
};

// Name also becomes the test's name in the suite, so it must be unique and hold only letters,
// digits and underscores.
struct WaiterCase {
    const char* Name;
    std::vector<TExpect> Steps;
};

constexpr TIdleAction kNone = TIdleAction::iaNone;
constexpr TIdleAction kStart = TIdleAction::iaStartSaver;
constexpr TIdleState kWaiting = TIdleState::isWaiting;
constexpr TIdleState kRunning = TIdleState::isSaverRunning;
constexpr TIdleState kAwaiting = TIdleState::isAwaitingReturn;

// Every case starts with a fresh waiter in kWaiting. The order of return and end matters: Active
// during kRunning is remembered, so SaverEnded leads straight to kWaiting, while SaverEnded
// without it leads to kAwaiting, where Idle starts nothing until Active arrives. An Idle that was
// held back stays due: after HoldOff it is the next Recheck that starts the saver, unless Active
// came in between.
const WaiterCase kWaiterCases[] = {
    {"StartsOnIdleAndAgainAfterTheKeyThatEndsIt",
     {{TStep::Idle, kStart, kRunning},
      {TStep::Active, kNone, kRunning}, // the key reaches the desktop's idle count first...
      {TStep::SaverEnded, kNone, kWaiting},
      {TStep::Idle, kStart, kRunning}}},
    {"TheReturnMayComeAfterTheSaversEnd",
     {{TStep::Idle, kStart, kRunning},
      {TStep::SaverEnded, kNone, kAwaiting},
      {TStep::Idle, kNone, kAwaiting},
      {TStep::Active, kNone, kWaiting},
      {TStep::Idle, kStart, kRunning}}},
    {"ASaverEndedWithoutInputWaitsForAReturn",
     {{TStep::Idle, kStart, kRunning},
      {TStep::SaverEnded, kNone, kAwaiting},
      {TStep::Recheck, kNone, kAwaiting},
      {TStep::Idle, kNone, kAwaiting}}},
    {"NeverASecondSaverOfItsOwn",
     {{TStep::Idle, kStart, kRunning}, {TStep::Active, kNone, kRunning}, {TStep::Idle, kNone, kRunning}}},
    {"HeldBackUntilTheInhibitorGoesWhileStillIdle",
     {{TStep::HoldOn, kNone, kWaiting},
      {TStep::Idle, kNone, kWaiting},
      {TStep::Recheck, kNone, kWaiting},
      {TStep::HoldOff, kNone, kWaiting},
      {TStep::Recheck, kStart, kRunning}}},
    {"HeldBackThenTheUserReturns",
     {{TStep::HoldOn, kNone, kWaiting},
      {TStep::Idle, kNone, kWaiting},
      {TStep::Active, kNone, kWaiting},
      {TStep::HoldOff, kNone, kWaiting},
      {TStep::Recheck, kNone, kWaiting}, // not idle any more: nothing starts
      {TStep::Idle, kStart, kRunning}}},
    {"ASaverStartedElsewhereCountsUntilTheReturn",
     {{TStep::OtherSaverOn, kNone, kWaiting},
      {TStep::Idle, kNone, kAwaiting},
      {TStep::Recheck, kNone, kAwaiting},
      {TStep::OtherSaverOff, kNone, kAwaiting},
      {TStep::Active, kNone, kWaiting},
      {TStep::Idle, kStart, kRunning}}},
    {"AStraySaverEndChangesNothing", {{TStep::SaverEnded, kNone, kWaiting}, {TStep::Idle, kStart, kRunning}}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WaiterCase; without it a failing case is printed as raw bytes.
void PrintTo(const WaiterCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class IdleWaiterRuns : public testing::TestWithParam<WaiterCase> {};

TEST_P(IdleWaiterRuns, AnswersEachStep) {
    std::string hold;
    bool otherSaver = false;
    // Both callbacks capture by reference, so a HoldOn or OtherSaverOn step changes what the
    // waiter sees at its next query without a call to the waiter.
    TIdleWaiter waiter([&] { return hold; }, [&] { return otherSaver; });
    int index = 0;
    for (const TExpect& step : GetParam().Steps) {
        // Steps that return no action leave this at kNone, so their table rows must expect kNone.
        TIdleAction action = kNone;
        switch (step.Step) {
        case TStep::Idle:
            action = waiter.OnIdle();
            break;
        case TStep::Active:
            waiter.OnActive();
            break;
        case TStep::SaverEnded:
            waiter.OnSaverEnded();
            break;
        case TStep::Recheck:
            action = waiter.OnRecheck();
            break;
        case TStep::HoldOn:
            hold = "an inhibitor";
            break;
        case TStep::HoldOff:
            hold.clear();
            break;
        case TStep::OtherSaverOn:
            otherSaver = true;
            break;
        case TStep::OtherSaverOff:
            otherSaver = false;
            break;
        }
        // A failed expectation does not stop the run; the index, counted from 0, tells which row
        // of the case went wrong.
        EXPECT_EQ(action, step.Action) << "step " << index;
        EXPECT_EQ(waiter.State(), step.State) << "step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IdleWaiterRuns, testing::ValuesIn(kWaiterCases),
                         [](const testing::TestParamInfo<WaiterCase>& AInfo) { return AInfo.param.Name; });

TEST(IdleWaiter, SaysWhatHeldItBack) {
    TIdleWaiter waiter([] { return std::string("the XScreenSaver daemon"); }, [] { return false; });
    EXPECT_EQ(waiter.OnIdle(), kNone);
    EXPECT_EQ(waiter.Reason(), "the XScreenSaver daemon");
    TIdleWaiter other([] { return std::string(); }, [] { return true; });
    EXPECT_EQ(other.OnIdle(), kNone);
    EXPECT_EQ(other.Reason(), "a saver runs already");
    // Idle again before the user is back: not due, so no old reason is told again.
    EXPECT_EQ(other.OnIdle(), kNone);
    EXPECT_EQ(other.Reason(), "");
}

class SaverLockTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/vorlgl-lock-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        FFolder = folder;
        FPath = SessionLockPath(FFolder.c_str(), "vorlgl-saver.lock");
    }
    // Unlinking a file that a test never made fails harmlessly. rmdir removes only an empty
    // folder, so a test that creates a file under another name must unlink it itself.
    void TearDown() override {
        unlink(FPath.c_str());
        unlink((FFolder + "/elsewhere").c_str());
        rmdir(FFolder.c_str());
    }
    std::string FFolder;
    std::string FPath;
};

TEST_F(SaverLockTest, ShowsASaverWhileOneHoldsIt) {
    EXPECT_EQ(FPath, FFolder + "/vorlgl-saver.lock");
    EXPECT_FALSE(SaverRunning(FPath)) << "no file yet";
    {
        const TSaverLock first(FPath, false);
        ASSERT_TRUE(first.Held());
        EXPECT_TRUE(SaverRunning(FPath));
        {
            // With false as the second argument several holders can coexist, and releasing this
            // one must not release the first.
            const TSaverLock second(FPath, false); // a second saver, started by hand
            EXPECT_TRUE(second.Held());
        }
        EXPECT_TRUE(SaverRunning(FPath)) << "the first still runs";
        EXPECT_TRUE(SaverRunning(FPath)) << "a probe leaves nothing held behind";
    }
    EXPECT_FALSE(SaverRunning(FPath)) << "released with the object";
    struct stat info {};
    ASSERT_EQ(stat(FPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SaverLockTest, OneWaiterPerSession) {
    const std::string path = SessionLockPath(FFolder.c_str(), "vorlgl-idle.lock");
    {
        const TSaverLock waiter(path, true);
        ASSERT_TRUE(waiter.Held());
        // With true the lock is exclusive even within one process: a second object on the same
        // path is refused while the first lives.
        const TSaverLock second(path, true);
        EXPECT_FALSE(second.Held());
    }
    const TSaverLock again(path, true);
    EXPECT_TRUE(again.Held()) << "free again once the first waiter went";
    unlink(path.c_str());
}

TEST_F(SaverLockTest, NoRuntimeFolderNoLockAndNoPlantedLink) {
    EXPECT_EQ(SessionLockPath(nullptr, "vorlgl-saver.lock"), "");
    EXPECT_EQ(SessionLockPath("relative/run", "vorlgl-saver.lock"), "");
    EXPECT_FALSE(TSaverLock("", false).Held());
    EXPECT_FALSE(SaverRunning(""));
    const std::string target = FFolder + "/elsewhere";
    // The link's target does not exist, so an open that followed the link and created the file
    // would leave it behind; the access check below must therefore fail.
    ASSERT_EQ(symlink(target.c_str(), FPath.c_str()), 0);
    EXPECT_FALSE(TSaverLock(FPath, false).Held());
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "the lock followed a planted link";
}

} // namespace
} // namespace vorlgl
