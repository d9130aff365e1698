// The order of the X11 monitors: the one the server flags primary first, else the first one flagged.

#include "platform/x11/monitors.h"

#include <gtest/gtest.h>

namespace vorlgl {
namespace {

TEST(X11Monitors, ThePrimaryComesFirstAndExactlyOneIsFlagged) {
    const struct {
        std::vector<const char*> Names;
        int Flagged; // the one the server flags primary, -1 for none
        std::vector<const char*> Expected;
    } cases[] = {
        {{"LEFT", "RIGHT"}, -1, {"LEFT", "RIGHT"}},
        {{"LEFT", "RIGHT", "PORTRAIT"}, 2, {"PORTRAIT", "LEFT", "RIGHT"}},
        {{"LEFT", "MIDDLE", "RIGHT"}, 1, {"MIDDLE", "LEFT", "RIGHT"}},
        {{"ONLY"}, 0, {"ONLY"}},
        {{}, -1, {}},
    };
    for (const auto& c : cases) {
        std::vector<TMonitor> monitors;
        for (size_t i = 0; i < c.Names.size(); ++i)
            monitors.push_back({c.Names[i], {int(i) * 100, 0, 100, 100}, 1, int(i) == c.Flagged});
        PutPrimaryFirst(monitors);
        ASSERT_EQ(monitors.size(), c.Expected.size());
        for (size_t i = 0; i < monitors.size(); ++i) {
            EXPECT_EQ(monitors[i].Name, c.Expected[i]) << i;
            EXPECT_EQ(monitors[i].Primary, i == 0) << monitors[i].Name;
        }
    }
}

} // namespace
} // namespace vorlgl
