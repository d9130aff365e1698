// Screencopy against a test compositor: the picture as the compositor describes its buffer.
#include "platform/wayland/screencopy.h"

#include "fake_compositor_process.h"
#include "texture/bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vorlgl;

namespace {

/// A test compositor and a connection to it, or the reason there is none.
struct TCompositorFixture {
    TFakeCompositorProcess Compositor;
    std::unique_ptr<TWaylandConnection> Connection;
    std::string Problem;

    explicit TCompositorFixture(const std::vector<std::string>& ASettings) : Compositor(ASettings) {
        if (!Compositor.Listening())
            Problem = Compositor.Problem();
        else
            Connection = Compositor.Connect(Problem);
    }
    ~TCompositorFixture() { Connection.reset(); } // before the compositor goes
    wl_output* Output() const { return Connection->Outputs().front().Output; }
};

struct TPictureCase {
    const char* Name;
    std::vector<std::string> Settings;
    int Width, Height;
};

class ScreencopyPicture : public testing::TestWithParam<TPictureCase> {};

// The compositor's picture: blue = x, green = y, red = 0x80, whatever the buffer's byte order, row
// padding and orientation.
TEST_P(ScreencopyPicture, ReadsEveryLayoutItDescribesCorrectly) {
    const TPictureCase& c = GetParam();
    TCompositorFixture fixture(c.Settings);
    ASSERT_TRUE(fixture.Connection) << fixture.Problem;
    TBitmap bitmap;
    CaptureByScreencopy(*fixture.Connection, fixture.Output(), bitmap);
    ASSERT_EQ(bitmap.Width(), c.Width);
    ASSERT_EQ(bitmap.Height(), c.Height);
    for (const auto& [x, y] :
         {std::pair{0, 0}, {c.Width - 1, 0}, {3, c.Height - 1}, {c.Width / 2, c.Height / 2}}) {
        const uint8_t* pixel = bitmap.ScanLine(y) + 4 * x;
        EXPECT_EQ(pixel[0], x % 256) << "blue at " << x << "," << y;
        EXPECT_EQ(pixel[1], y % 256) << "green at " << x << "," << y;
        EXPECT_EQ(pixel[2], 0x80) << "red at " << x << "," << y;
        EXPECT_EQ(pixel[3], 0) << "unused byte at " << x << "," << y;
    }
}

const TPictureCase cPictureCases[] = {
    {"OutputSize", {"output=64x48"}, 64, 48},
    {"PaddedRows", {"frame=xrgb,64,48,300"}, 64, 48},
    {"BgrUpsideDown", {"frame=xbgr,40,30,160", "yinvert=1"}, 40, 30},
};

INSTANTIATE_TEST_SUITE_P(, ScreencopyPicture, testing::ValuesIn(cPictureCases),
                         [](const testing::TestParamInfo<TPictureCase>& AInfo) { return AInfo.param.Name; });

} // namespace
