// Which EGL configuration the Wayland backend takes among those that fit: the lists are as Mesa
// returns them on a compositor that lists 10-bit buffer formats (weston 10) and on ones that do not.
#include "platform/wayland/config_choice.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorlgl;

namespace {

struct TChoiceCase {
    const char* Name;
    std::vector<TConfigChannels> Configs; ///< in eglChooseConfig's order
    int Expected;
};

const TConfigChannels kXRGB2101010{10, 10, 10}, kXRGB8888{8, 8, 8}, kRGB565{5, 6, 5};

TEST(ConfigChoice, TakesTheFirstConfigurationOfEightBitsAChannelOrFewer) {
    const TChoiceCase cases[] = {
        {"10-bit formats listed first (weston 10 pixman: XR30, AR30, XB30, AB30)",
         {kXRGB2101010, kXRGB2101010, kXRGB2101010, kXRGB2101010, kXRGB8888, kXRGB8888, kRGB565},
         4},
        {"8-bit first already", {kXRGB8888, kRGB565}, 0},
        {"a 16-bit request: 8-bit still before 565", {kXRGB2101010, kXRGB8888, kRGB565}, 1},
        {"only 565 besides 10-bit", {kXRGB2101010, kRGB565}, 1},
        {"one deep channel is too deep", {{8, 10, 8}, {10, 8, 8}, kXRGB8888}, 2},
        {"only 10-bit: what the compositor lists", {kXRGB2101010, kXRGB2101010}, 0},
        {"nothing fits", {}, -1},
    };
    for (const TChoiceCase& c : cases)
        EXPECT_EQ(PreferredConfigIndex(c.Configs), c.Expected) << c.Name;
}

} // namespace
