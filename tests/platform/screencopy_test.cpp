// Screencopy against a compositor that describes the buffer wrongly or never answers: every such
// capture ends in an exception (the caller's placeholder picture) within its deadline, without
// reading past the buffer, and a stop request ends the wait at once.
#include "platform/wayland/screencopy.h"

#include "base/exceptions.h"
#include "fake_compositor_process.h"
#include "texture/bitmap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

using TClock = std::chrono::steady_clock;

long long MsSince(TClock::time_point AStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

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

// Named by its case in test listings, not dumped as bytes.
void PrintTo(const TPictureCase& ACase, std::ostream* AStream) {
    *AStream << ACase.Name;
}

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

struct TRefusalCase {
    const char* Name;
    std::vector<std::string> Settings;
    const char* Message; ///< a part of the exception's message
};

// Named by its case in test listings, not dumped as bytes.
void PrintTo(const TRefusalCase& ACase, std::ostream* AStream) {
    *AStream << ACase.Name;
}

class ScreencopyRefusal : public testing::TestWithParam<TRefusalCase> {};

// A buffer described so that reading it as described would go past it (or map more than any
// screen holds) is refused before anything is read: the caller shows its placeholder.
TEST_P(ScreencopyRefusal, EndsInAnExceptionAndAnEmptyBitmap) {
    const TRefusalCase& c = GetParam();
    TCompositorFixture fixture(c.Settings);
    ASSERT_TRUE(fixture.Connection) << fixture.Problem;
    TBitmap bitmap;
    try {
        CaptureByScreencopy(*fixture.Connection, fixture.Output(), bitmap);
        ADD_FAILURE() << "the capture succeeded with a " << bitmap.Width() << "x" << bitmap.Height()
                      << " picture";
    } catch (const EOSError& e) {
        EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
}

const TRefusalCase cRefusalCases[] = {
    // 16 KiB described as 4096 pixels a row over 4 rows: 48 KiB read past its end.
    {"RowShorterThanItsPixels",
     {"frame=xrgb,4096,4,4096"},
     "cannot be read (4096x4 pixels, 4096 bytes a row)"},
    {"RowOneByteShort", {"frame=xrgb,64,48,255"}, "(64x48 pixels, 255 bytes a row)"},
    {"NoPixels", {"frame=xrgb,0,48,0"}, "(0x48 pixels, 0 bytes a row)"},
    {"NegativeAsSigned", {"frame=xrgb,4294967295,48,4"}, "(4294967295x48 pixels"},
    {"WiderThanAnyScreen", {"frame=xrgb,100000,2,400000"}, "(100000x2 pixels"},
    {"MoreBytesThanShmHolds", {"frame=xrgb,8192,8192,262144"}, "(8192x8192 pixels, 262144 bytes a row)"},
    {"StrideThatWraps", {"frame=xrgb,64,48,4294967295"}, "(64x48 pixels, 4294967295 bytes a row)"},
    {"NotEightBitRgb", {"frame=0x36314752,64,48,128"}, "(format 0x36314752, not 8-bit RGB)"},
    {"CaptureFailed", {"capture=fail"}, "refused the screen capture"},
};

INSTANTIATE_TEST_SUITE_P(, ScreencopyRefusal, testing::ValuesIn(cRefusalCases),
                         [](const testing::TestParamInfo<TRefusalCase>& AInfo) { return AInfo.param.Name; });

struct TSilenceCase {
    const char* Name;
    const char* Capture; ///< how the compositor keeps quiet
};

// Named by its case in test listings, not dumped as bytes.
void PrintTo(const TSilenceCase& ACase, std::ostream* AStream) {
    *AStream << ACase.Name;
}

class ScreencopySilence : public testing::TestWithParam<TSilenceCase> {};

// Never answered (round trips still are, or nothing is read any more): given up at the deadline.
TEST_P(ScreencopySilence, GivesUpByItsDeadline) {
    TCompositorFixture fixture({std::string("capture=") + GetParam().Capture});
    ASSERT_TRUE(fixture.Connection) << fixture.Problem;
    TBitmap bitmap;
    const TClock::time_point start = TClock::now();
    EXPECT_THROW(
        {
            try {
                CaptureByScreencopy(*fixture.Connection, fixture.Output(), bitmap, 300, [] { return false; });
            } catch (const EOSError& e) {
                EXPECT_STREQ(e.what(),
                             "The Wayland compositor has not delivered the screen capture within 300 ms");
                throw;
            }
        },
        EOSError);
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 1300);
    EXPECT_EQ(bitmap.Width(), 0);
}

// A stop request ends the wait long before the deadline, quietly: the program is ending anyway.
TEST_P(ScreencopySilence, StopsAsSoonAsAStopIsRequested) {
    TCompositorFixture fixture({std::string("capture=") + GetParam().Capture});
    ASSERT_TRUE(fixture.Connection) << fixture.Problem;
    TBitmap bitmap;
    const TClock::time_point start = TClock::now();
    CaptureByScreencopy(*fixture.Connection, fixture.Output(), bitmap, 20000,
                        [start] { return MsSince(start) >= 150; });
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, 150);
    EXPECT_LT(elapsed, 1000);
    EXPECT_EQ(bitmap.Width(), 0);
}

const TSilenceCase cSilenceCases[] = {{"Mute", "mute"}, {"Frozen", "freeze"}};

INSTANTIATE_TEST_SUITE_P(, ScreencopySilence, testing::ValuesIn(cSilenceCases),
                         [](const testing::TestParamInfo<TSilenceCase>& AInfo) { return AInfo.param.Name; });

} // namespace
