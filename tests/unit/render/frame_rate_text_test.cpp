/*
 * Checks the texts for frame rate and load, using tables of inputs that include values out of
 * range and not finite.
 */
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
    // Rounding is to the nearest tenth, so 59.96 carries over to 60.0. Infinity becomes 0.0 like
    // NaN and negative rates.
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

TEST(FrameRateTextTest, LoadIsAPercentageWithOneDecimalWithinTheRange) {
    struct Case {
        double Share;
        const char* Text;
    };
    // The share is a fraction: 0.3456 becomes 34.56 and is shown as 34.6%. Finite values are
    // clamped to 0 to 100%, but infinity gives 0.0%, not the upper limit.
    const Case cases[] = {
        {0.3456, "Load: 34.6%"},
        {1.0, "Load: 100.0%"},
        {0.0, "Load: 0.0%"},
        {1.7, "Load: 100.0%"}, // a clock step can make the busy time look longer than the period
        {-0.2, "Load: 0.0%"},
        {std::numeric_limits<double>::quiet_NaN(), "Load: 0.0%"},
        {std::numeric_limits<double>::infinity(), "Load: 0.0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadText(c.Share), c.Text) << "share " << c.Share;
}

TEST(FrameRateTextTest, LoadLineNamesWhatSlowsTheDrawingDown) {
    struct Case {
        bool OnBattery;
        bool Paused;
        const char* Text;
    };
    const Case cases[] = {
        {false, false, "Load: 12.5%"},
        {true, false, "Load: 12.5% battery"},
        {false, true, "Load: 12.5% paused"},
        {true, true, "Load: 12.5% battery paused"},
    };
    // 0.125 is exact in binary and gives 12.5% without rounding, so the cases differ only in the
    // words added, battery before paused.
    for (const Case& c : cases)
        EXPECT_EQ(LoadLineText(0.125, c.OnBattery, c.Paused), c.Text);
}

} // namespace
} // namespace vorlgl
