// The sizes the Wayland backend takes from the compositor: absurd ones are refused before any
// arithmetic on them can overflow.
#include "platform/wayland/surface_size.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vorlgl;

namespace {

struct TSideCase {
    int64_t Units;
    int Scale;
    int Expected; ///< with 1234 as the size to fall back on
};

TEST(SurfaceSize, ConfiguredSideFallsBackOnAbsurdSizes) {
    const TSideCase cases[] = {
        {1280, 1, 1280},         {640, 2, 1280}, {8192, 2, 16384}, {0, 1, 1234}, // the client chooses
        {-1, 1, 1234},           // an xdg configure's negative size
        {8193, 2, 1234},         // beyond any screen
        {0xffffffffLL, 1, 1234}, // a layer configure's largest
        {0x40000000, 2, 1234},   // the product would overflow an int
        {640, 0x7fffffff, 640},  // an absurd scale counts as 1
        {640, -2, 640},
    };
    for (const TSideCase& c : cases)
        EXPECT_EQ(ConfiguredSide(c.Units, c.Scale, 1234), c.Expected) << c.Units << " at scale " << c.Scale;
}

TEST(SurfaceSize, OutputScaleOfKeepsOnlyPlausibleFactors) {
    EXPECT_EQ(OutputScaleOf(1), 1);
    EXPECT_EQ(OutputScaleOf(2), 2);
    EXPECT_EQ(OutputScaleOf(MaxOutputScale), MaxOutputScale);
    EXPECT_EQ(OutputScaleOf(MaxOutputScale + 1), 1);
    EXPECT_EQ(OutputScaleOf(0), 1);
    EXPECT_EQ(OutputScaleOf(-3), 1);
    EXPECT_EQ(OutputScaleOf(0x7fffffff), 1);
}

struct TBytesCase {
    int64_t Width, Height, Stride;
    size_t Expected; ///< 0: refused
};

TEST(SurfaceSize, ShmBufferBytesRefusesLayoutsThatCannotBeRead) {
    const TBytesCase cases[] = {
        {1280, 1024, 5120, 5242880},
        {1280, 1024, 5200, 5324800}, // padded rows
        {16384, 16384, 65536, 1073741824},
        {1280, 1024, 5119, 0}, // a row shorter than its pixels
        {1280, 1024, 1280, 0},
        {0, 1024, 0, 0},
        {1280, 0, 5120, 0},
        {16385, 1, 65540, 0},        // beyond any screen
        {1280, 1024, 0x7fffffff, 0}, // more than wl_shm can describe
        {8192, 8192, 262144, 0},
        {-1, 1024, 4, 0},
    };
    for (const TBytesCase& c : cases)
        EXPECT_EQ(ShmBufferBytes(c.Width, c.Height, c.Stride), c.Expected)
            << c.Width << "x" << c.Height << ", " << c.Stride << " bytes a row";
}

} // namespace
