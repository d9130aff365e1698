// The portal capture against a fake portal on a real dbus-daemon of the test's own: the portal's own
// answer is taken and a stranger's is not, a file that is no picture or too large stays untouched,
// the time limit holds through interruptions, a stop ends the wait at once, and the request's token
// cannot be guessed.
#include "platform/wayland/portal_capture.h"

#include "base/exceptions.h"
#include "support/picture_fixtures.h"
#include "support/prerequisite.h"
#include "support/private_bus.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace vorlgl;
using vorlgl::testing::TFakePortal;
using vorlgl::testing::TPrivateBus;
using vorlgl::testing::TScopedVariable;
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

const uint64_t cDesktopPixels = 1280 * 1024;

std::string ReadFile(const fs::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& APath, const std::string& AText) {
    std::ofstream(APath, std::ios::binary) << AText;
}

/// What one capture gave.
struct TOutcome {
    std::string Error; ///< the line raised, empty when none
    int Width = 0;
    long long Ms = 0;
};

// Interruptions of the wait by a signal handler, as a busy process sees them.
void Interrupted(int) {
}

class PortalRequest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Bus.Address().empty())
            VORLGL_SKIP_WITHOUT_PREREQUISITE("no private bus: " + Bus.Error());
        FAddress = std::make_unique<TScopedVariable>("DBUS_SESSION_BUS_ADDRESS", Bus.Address().c_str());
        // The portal is asked at once, as on every desktop that keeps no answer about screenshots.
        FDesktop = std::make_unique<TScopedVariable>("XDG_CURRENT_DESKTOP", nullptr);
        Home = fs::path(Bus.Folder()) / "home";
        fs::create_directory(Home);
        const std::vector<uint8_t> jpeg = test::EncodeJpeg(
            {64, 48, false, false, [](int x, int y) { return test::QuadrantPixel(x, y, 64, 48); }});
        WriteFile(Home / "Screenshot.jpg", std::string(jpeg.begin(), jpeg.end()));
        Thesis = "The thesis, four years of work.";
        WriteFile(Home / "thesis.txt", Thesis);
    }

    std::string Uri(const char* AName) const { return "file://" + (Home / AName).string(); }

    std::unique_ptr<TFakePortal> StartPortal(const std::vector<std::string>& AOptions) {
        auto portal = std::make_unique<TFakePortal>(Bus.Address(), AOptions);
        EXPECT_TRUE(portal->Ready()) << "the fake portal did not start";
        return portal;
    }

    static TOutcome Capture(const std::function<bool()>& AStopRequested = {}) {
        TOutcome outcome;
        TBitmap bitmap;
        const TClock::time_point start = TClock::now();
        try {
            CaptureThroughPortal(bitmap, true, cDesktopPixels, AStopRequested);
        } catch (const EOSError& e) {
            outcome.Error = e.what();
        }
        outcome.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
        outcome.Width = bitmap.Width();
        return outcome;
    }

    static std::string Line(const char* AReason) {
        return Format(
            "The desktop portal gave no screenshot (%s): the saver shows its own picture instead of "
            "the desktop",
            AReason);
    }

    TPrivateBus Bus;
    fs::path Home;
    std::string Thesis;

private:
    std::unique_ptr<TScopedVariable> FAddress; // the capture finds the bus as the saver does
    std::unique_ptr<TScopedVariable> FDesktop;
};

TEST_F(PortalRequest, OnlyThePortalsOwnAnswerIsTakenAndOnlyAPictureIsRemoved) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Options;
        const char* Reason;  ///< null: the picture comes
        bool PictureRemoved; ///< the portal's real screenshot is gone afterwards
    };
    const std::string picture = "--uri=" + Uri("Screenshot.jpg");
    const std::string thesis = Uri("thesis.txt");
    const TCase cases[] = {
        {"the portal answers", {picture}, nullptr, true},
        // The stranger's Response comes first, to this connection alone and to everyone, on the
        // request's own path; the portal's comes 300 ms later.
        {"a stranger answers first",
         {picture, "--stranger-uri=" + thesis, "--response-delay=300"},
         nullptr,
         true},
        {"the portal names another file", {"--uri=" + thesis}, "neither a PNG nor a JPEG file", false},
        {"the portal refuses", {picture, "--response=2"}, "it refused the request (response 2)", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string kept = ReadFile(Home / "Screenshot.jpg");
        const auto portal = StartPortal(c.Options);
        const TOutcome outcome = Capture();
        if (c.Reason) {
            EXPECT_EQ(outcome.Error, Line(c.Reason));
            EXPECT_EQ(outcome.Width, 0);
        } else {
            EXPECT_EQ(outcome.Error, "");
            EXPECT_EQ(outcome.Width, 64);
        }
        EXPECT_EQ(fs::exists(Home / "Screenshot.jpg"), !c.PictureRemoved);
        EXPECT_EQ(ReadFile(Home / "thesis.txt"), Thesis) << "the decoy changed";
        if (c.PictureRemoved)
            WriteFile(Home / "Screenshot.jpg", kept);
    }
}

TEST_F(PortalRequest, AHugeFileIsNeitherReadNorRemoved) {
    const fs::path huge = Home / "huge.png";
    WriteFile(huge, "\x89PNG");
    fs::resize_file(huge, uint64_t(1000) << 20); // sparse: 1,000 MB that take no disk
    const auto portal = StartPortal({"--uri=" + Uri("huge.png")});
    const TOutcome outcome = Capture();
    EXPECT_NE(outcome.Error.find("larger than a screenshot can be"), std::string::npos) << outcome.Error;
    EXPECT_EQ(fs::file_size(huge), uint64_t(1000) << 20);
}

TEST_F(PortalRequest, TheTimeLimitHoldsThroughInterruptionsAndTheRequestIsWithdrawn) {
    // Answered after 3 s, its Response 3 s later: past the limit, which interruptions every 30 ms
    // must not push back.
    struct sigaction action {
    }, previous{};
    action.sa_handler = Interrupted; // no SA_RESTART
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);
    const auto portal =
        StartPortal({"--uri=" + Uri("Screenshot.jpg"), "--reply-delay=3000", "--response-delay=3000"});
    std::atomic<bool> done{false};
    const pthread_t waiter = pthread_self();
    std::thread interrupter([&] {
        while (!done) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    const TOutcome outcome = Capture();
    done = true;
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(outcome.Error, Line("no answer within 5 s: it may be asking the user for permission"));
    EXPECT_GE(outcome.Ms, PortalScreenshotTimeoutMs);
    EXPECT_LT(outcome.Ms, PortalScreenshotTimeoutMs + 500);
    EXPECT_EQ(outcome.Width, 0);
    EXPECT_TRUE(fs::exists(Home / "Screenshot.jpg"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<std::string> lines = portal->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("Close /org/freedesktop/portal/desktop/request/", 0), 0u) << lines[1];
}

// The saver asks ahead, starts meanwhile, and takes the answer before its first frame: the answer
// that came in between is there, and the time limit runs from the request, not from the taking.
TEST_F(PortalRequest, ARequestMadeAheadIsAnsweredMeanwhileAndItsTimeRunsFromTheRequest) {
    {
        const auto portal = StartPortal({"--uri=" + Uri("Screenshot.jpg"), "--response-delay=200"});
        TPortalScreenshot ahead(true, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        TBitmap bitmap;
        const TClock::time_point taking = TClock::now();
        ahead.Take(bitmap, cDesktopPixels);
        EXPECT_LT(TClock::now() - taking, std::chrono::milliseconds(150));
        EXPECT_EQ(bitmap.Width(), 64);
        EXPECT_FALSE(fs::exists(Home / "Screenshot.jpg"));
    }
    {
        const auto portal = StartPortal({"--uri=" + Uri("thesis.txt"), "--response-delay=-1"});
        const TClock::time_point start = TClock::now();
        TPortalScreenshot ahead(true, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        TBitmap bitmap;
        std::string error;
        try {
            ahead.Take(bitmap, cDesktopPixels);
        } catch (const EOSError& e) {
            error = e.what();
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
        EXPECT_EQ(error, Line("no answer within 5 s: it may be asking the user for permission"));
        EXPECT_GE(ms, PortalScreenshotTimeoutMs);
        EXPECT_LT(ms, PortalScreenshotTimeoutMs + 500);
    }
    {
        // Never taken (the saver failed before its first frame): withdrawn all the same.
        const auto portal = StartPortal({"--uri=" + Uri("thesis.txt"), "--response-delay=-1"});
        { const TPortalScreenshot ahead(true, {}); }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<std::string> lines = portal->Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].rfind("Close ", 0), 0u) << lines[1];
    }
}

TEST_F(PortalRequest, AStopEndsTheWaitAtOnceQuietlyAndWithdrawsTheRequest) {
    struct TCase {
        const char* Name;
        const char* ReplyDelay;
    } cases[] = {{"the call is not answered", "--reply-delay=-1"},
                 {"the Response does not come", "--response-delay=-1"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto portal = StartPortal({"--uri=" + Uri("Screenshot.jpg"), c.ReplyDelay});
        const TClock::time_point start = TClock::now();
        const TOutcome outcome =
            Capture([start] { return TClock::now() - start > std::chrono::milliseconds(300); });
        EXPECT_EQ(outcome.Error, "");
        EXPECT_EQ(outcome.Width, 0);
        EXPECT_GE(outcome.Ms, 300);
        EXPECT_LT(outcome.Ms, 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<std::string> lines = portal->Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].rfind("Close ", 0), 0u) << lines[1];
    }
}

TEST_F(PortalRequest, TheRequestTokenCannotBeGuessed) {
    const auto portal = StartPortal({"--uri=" + Uri("thesis.txt")});
    Capture();
    Capture();
    const std::vector<std::string> lines = portal->Lines();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> tokens;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("Screenshot vorlgl_", 0), 0u) << line;
        tokens.push_back(line.substr(std::strlen("Screenshot vorlgl_")));
        EXPECT_GE(tokens.back().size(), 32u) << line;
        EXPECT_EQ(tokens.back().find(std::to_string(getpid())), std::string::npos) << line;
    }
    EXPECT_NE(tokens[0], tokens[1]);
}

} // namespace
