#include "platform/idle_monitor.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

namespace vorlgl {
namespace {

using testing::TScopedVariable;

// A session with nothing to ask: the waiter ends with one line that names every source it tried,
// so that a user can tell which one is missing.
TEST(IdleMonitor, WithoutADesktopNamesWhatItTried) {
    const TScopedVariable display("DISPLAY", nullptr);
    const TScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const TScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const TScopedVariable runtime("XDG_RUNTIME_DIR", "/nonexistent");
    for (const TWindowSystemChoice choice :
         {TWindowSystemChoice::wsAuto, TWindowSystemChoice::wsX11, TWindowSystemChoice::wsWayland}) {
        std::string error;
        const std::unique_ptr<TIdleMonitor> monitor = OpenIdleMonitor(choice, 2000, {}, error);
        EXPECT_EQ(monitor, nullptr);
        EXPECT_EQ(error.rfind("no idle time to wait for in this session: ", 0), 0u) << error;
        EXPECT_NE(error.find("org.gnome.Mutter.IdleMonitor is not on the session bus"), std::string::npos)
            << error;
#if VORLGL_TEST_X11
        // -wayland leaves the X server out.
        EXPECT_EQ(error.find("cannot open the X display") != std::string::npos,
                  choice != TWindowSystemChoice::wsWayland)
            << error;
#endif
#if VORLGL_TEST_WAYLAND
        EXPECT_EQ(error.find("no Wayland compositor answers") != std::string::npos,
                  choice == TWindowSystemChoice::wsWayland)
            << error;
#endif
    }
}

} // namespace
} // namespace vorlgl
