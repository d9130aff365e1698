// The texture scaler against the real GLU: for the sizes the saver meets (its bars' JPEG, desktop
// captures of common screens) and a few awkward ones, ScaleImageRGBA gives gluScaleImage's bytes exactly.
#include <gtest/gtest.h>

#include "display/glx_test_window.h"
#include "platform/x11/connection.h"
#include "texture/image_scale.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

// A current context, which gluScaleImage needs for the pixel-store modes it reads.
class ImageScaleAgainstGlu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadGLLibraries());
        std::string error;
        ASSERT_TRUE(OpenX11Display(error)) << error;
        ASSERT_TRUE(GLWindow.Open(XDisplay(), 8, 8));
    }
    void TearDown() override { GLWindow.Close(); }
    void ExpectGluBytes();

    testing::TGLXTestWindow GLWindow;
};

// Every kind of vector instructions the scaler may use on this processor.
TEST_F(ImageScaleAgainstGlu, SameBytesAsGluScaleImage) {
    for (const TScaleInstructions instructions :
         {TScaleInstructions::siWidest, TScaleInstructions::siBaseline}) {
        SCOPED_TRACE(instructions == TScaleInstructions::siWidest ? "widest" : "baseline");
        SetScaleInstructions(instructions);
        ExpectGluBytes();
    }
    SetScaleInstructions(TScaleInstructions::siWidest);
}

void ImageScaleAgainstGlu::ExpectGluBytes() {
    const struct {
        int InWidth, InHeight, OutWidth, OutHeight;
    } cases[] = {
        {400, 540, 512, 1024},    // the bars' and ring's JPEG
        {1920, 1080, 2048, 2048}, // desktop captures
        {1280, 1024, 2048, 1024},
        {1366, 768, 2048, 1024},
        {1680, 1050, 2048, 2048},
        {3840, 2160, 4096, 4096},
        {4, 3, 4, 4}, // the sprite's placeholder after conversion
        {1, 3, 1, 4},
        {3, 5, 4, 8},
        {7, 1, 8, 1},
        {100, 300, 64, 128},  // smaller than the input: a picture above the maximum texture size
        {3000, 50, 2048, 64}, // shrunk one way, enlarged the other
        {350, 10, 128, 8},    // boxes of up to four columns, the most four pixels at a time take
        {600, 20, 100, 20},   // six columns
        {50, 9, 38, 5},       // a width that does not divide by four
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        std::vector<uint8_t> in(static_cast<size_t>(c.InWidth) * c.InHeight * 4);
        for (uint8_t& byte : in)
            byte = static_cast<uint8_t>(random());
        // Plain areas too, where rounding decides whether 255 stays 255.
        for (size_t i = 0; i < in.size() / 3; ++i)
            in[i] = 255;
        const size_t outSize = static_cast<size_t>(c.OutWidth) * c.OutHeight * 4;
        std::vector<uint8_t> expected(outSize), actual(outSize, 0xA5);
        ASSERT_EQ(gluScaleImage(GL_RGBA, c.InWidth, c.InHeight, GL_UNSIGNED_BYTE, in.data(), c.OutWidth,
                                c.OutHeight, GL_UNSIGNED_BYTE, expected.data()),
                  0);
        ASSERT_TRUE(ScaleImageRGBA(in.data(), c.InWidth, c.InHeight, actual.data(), c.OutWidth, c.OutHeight));
        size_t differing = 0, first = outSize;
        for (size_t i = 0; i < outSize; ++i)
            if (expected[i] != actual[i] && differing++ == 0)
                first = i;
        EXPECT_EQ(differing, 0u) << c.InWidth << "x" << c.InHeight << " -> " << c.OutWidth << "x"
                                 << c.OutHeight << ": first at byte " << first << ", GLU "
                                 << int(expected[first]) << ", ours " << int(actual[first]);
    }
}

} // namespace
} // namespace vorlgl
