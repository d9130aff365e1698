#include "texture/image_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorlgl {
namespace {

using Bytes = std::vector<uint8_t>;

// Grey pixels of the given levels (alpha 255).
Bytes Grey(std::initializer_list<int> ALevels) {
    Bytes out;
    for (int level : ALevels)
        out.insert(out.end(), {uint8_t(level), uint8_t(level), uint8_t(level), 255});
    return out;
}

TEST(ImageScale, EnlargingAveragesTheCoveredPixelsAndWrapsAroundTheEdges) {
    // Two pixels to four: each output box is one input pixel wide; the first starts a quarter pixel
    // before the picture and takes that quarter from the last pixel, as GLU does.
    const Bytes in = Grey({0, 255});
    Bytes out(16);
    ASSERT_TRUE(ScaleImageRGBA(in.data(), 2, 1, out.data(), 4, 1));
    EXPECT_EQ(out, Grey({64, 64, 191, 191}));
}

TEST(ImageScale, PlainPicturesStayPlainWhateverTheSizes) {
    const struct {
        int InWidth, InHeight, OutWidth, OutHeight;
    } cases[] = {{4, 3, 4, 4}, {1, 3, 1, 4}, {400, 540, 512, 1024}, {300, 100, 64, 128}};
    for (const auto& c : cases)
        for (const uint8_t level : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
            const Bytes in(static_cast<size_t>(c.InWidth) * c.InHeight * 4, level);
            Bytes out(static_cast<size_t>(c.OutWidth) * c.OutHeight * 4, 0xA5);
            ASSERT_TRUE(
                ScaleImageRGBA(in.data(), c.InWidth, c.InHeight, out.data(), c.OutWidth, c.OutHeight));
            EXPECT_EQ(out, Bytes(out.size(), level))
                << c.InWidth << "x" << c.InHeight << " level " << int(level);
        }
}

TEST(ImageScale, ExactHalvingIsLeftToGlu) {
    const Bytes in(4 * 4 * 4, 9);
    Bytes out(2 * 2 * 4, 0xA5);
    EXPECT_FALSE(ScaleImageRGBA(in.data(), 4, 4, out.data(), 2, 2));
    EXPECT_EQ(out, Bytes(out.size(), 0xA5)) << "nothing written";
}

} // namespace
} // namespace vorlgl
