#include <gtest/gtest.h>

#include "render/frame_rate_text.h"

#include <limits>

namespace vorlgl {
namespace {

TEST(FrameRateTextTest, OneDecimalRoundedAndNothingNegativeOrNonFinite) {
    struct Case {
        float Rate;
        const char* Text;
    };
    const Case cases[] = {
        {59.94f, "FPS: 59.9"},
        {59.96f, "FPS: 60.0"},
        {1234.56f, "FPS: 1234.6"},
        {0.0f, "FPS: 0.0"},
        {-3.0f, "FPS: 0.0"},
        {std::numeric_limits<float>::infinity(), "FPS: 0.0"},
        {std::numeric_limits<float>::quiet_NaN(), "FPS: 0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameRateText(c.Rate), c.Text) << "rate " << c.Rate;
}

} // namespace
} // namespace vorlgl
