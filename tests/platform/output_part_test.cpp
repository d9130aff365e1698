// The portal photographs the whole desktop: the saver of one output keeps only that output's part,
// and leaves alone a picture that is not one of the whole layout.
#include "platform/wayland/capture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorlgl;

namespace {

struct TPartCase {
    const char* Name;
    std::vector<TScreenArea> Layout;
    size_t Output;
    int PictureWidth, PictureHeight;
    TScreenArea Expected;
};

TEST(OutputPartOfDesktop, CutsTheOutputsShareOfAPictureOfTheWholeLayout) {
    const TPartCase cases[] = {
        {"the right of two side by side",
         {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}},
         1,
         3200,
         1080,
         {1280, 0, 1920, 1080}},
        {"the left of two, the taller one",
         {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}},
         0,
         3200,
         1080,
         {0, 0, 1280, 1024}},
        // A scaled desktop photographed at twice the layout's size.
        {"the second at twice the layout",
         {{0, 0, 800, 600}, {800, 0, 800, 600}},
         1,
         3200,
         1200,
         {1600, 0, 1600, 1200}},
        // The layout need not start at 0, 0; an output above another.
        {"below, in a layout from -100",
         {{-100, -600, 800, 600}, {-100, 0, 800, 600}},
         1,
         800,
         1200,
         {0, 600, 800, 600}},
        {"one output: the whole picture", {{0, 0, 1280, 1024}}, 0, 1280, 1024, {0, 0, 1280, 1024}},
        // A portal that photographed one output only: not the layout's proportions.
        {"a picture of one output of two",
         {{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}},
         1,
         1280,
         1024,
         {0, 0, 1280, 1024}},
        {"an output the layout lacks",
         {{0, 0, 640, 480}, {640, 0, 640, 480}},
         2,
         1280,
         480,
         {0, 0, 1280, 480}},
        {"no picture", {{0, 0, 640, 480}, {640, 0, 640, 480}}, 1, 0, 0, {0, 0, 0, 0}},
    };
    for (const TPartCase& c : cases) {
        const TScreenArea part = OutputPartOfDesktop(c.Layout, c.Output, c.PictureWidth, c.PictureHeight);
        EXPECT_EQ(part.Left, c.Expected.Left) << c.Name;
        EXPECT_EQ(part.Top, c.Expected.Top) << c.Name;
        EXPECT_EQ(part.Width, c.Expected.Width) << c.Name;
        EXPECT_EQ(part.Height, c.Expected.Height) << c.Name;
    }
}

} // namespace
