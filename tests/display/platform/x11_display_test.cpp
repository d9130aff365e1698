// The lost-connection path under a library that crashes on a dead connection instead of failing, as
// Mesa's GLX set-up does: a crash on a connection whose server died is the lost connection, any
// other crash stays a crash. Each case runs in a process of its own.
#include <gtest/gtest.h>

#include "display/private_x_server.h"
#include "platform/x11_display.h"

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>

namespace vorlgl {
namespace {

// A store to a page that may not be written: a real fault, where the instruction runs again once a
// handler returns (a raised signal would not be).
void FaultHere() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    *static_cast<volatile int*>(page) = 1;
}

TEST(XConnectionLossGuardDeathTest, ACrashOnADeadConnectionEndsWithTheLostConnectionLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // In the dying process, so nothing outlives the test.
            static testing::TPrivateXServer server(true);
            Display* display = XOpenDisplay(server.Name().c_str());
            if (!display)
                std::_Exit(2);
            server.Kill(SIGKILL);
            const TXConnectionLossGuard guard(display);
            FaultHere();
        },
        ::testing::ExitedWithCode(1), "^vorlgl: the connection to the X server was lost\n$");
}

TEST(XConnectionLossGuardDeathTest, ACrashOnALiveConnectionStaysACrash) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler was the one in place: it reports the fault and exits.
    const auto crashed = ::testing::ExitedWithCode(1);
    const char* report = "AddressSanitizer: SEGV";
#else
    const auto crashed = ::testing::KilledBySignal(SIGSEGV);
    const char* report = "";
#endif
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(nullptr);
            if (!display)
                std::_Exit(2);
            const TXConnectionLossGuard guard(display);
            FaultHere();
        },
        crashed, report);
}

} // namespace
} // namespace vorlgl
