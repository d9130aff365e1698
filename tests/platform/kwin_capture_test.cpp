// KWin's screenshot answer as outside input: the description of the raw picture is checked before
// anything is read, the pipe is read to the byte within the deadline (short, late and stopped
// pictures raise), the pixels land in the capture layout whatever their byte order and row padding,
// and a session without KWin is told apart from a KWin that fails.
#include "platform/wayland/kwin_capture.h"

#include "base/exceptions.h"
#include "platform/dbus/dbus_connection.h"
#include "support/prerequisite.h"
#include "support/private_bus.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace vorlgl;
using vorlgl::testing::TPrivateBus;
using vorlgl::testing::TScopedVariable;

namespace {

using TClock = std::chrono::steady_clock;

long long MsSince(TClock::time_point AStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

/// KWin's results: each given key with its value, so that a case can leave one out or mistype it.
TDBusValue Results(std::vector<std::pair<std::string, TDBusValue>> AEntries) {
    return TDBusValue::VariantDict(std::move(AEntries));
}

std::vector<std::pair<std::string, TDBusValue>> Raw(uint32_t AWidth, uint32_t AHeight, uint32_t AStride,
                                                    uint32_t AFormat) {
    return {{"type", TDBusValue::String("raw")},
            {"width", TDBusValue::Uint32(AWidth)},
            {"height", TDBusValue::Uint32(AHeight)},
            {"stride", TDBusValue::Uint32(AStride)},
            {"format", TDBusValue::Uint32(AFormat)}};
}

struct TLayoutCase {
    const char* Name;
    std::vector<std::pair<std::string, TDBusValue>> Entries;
    uint64_t MaxBytes;
    const char* Error; ///< a part of the message, or null when the layout is taken
};

void PrintTo(const TLayoutCase& ACase, std::ostream* AStream) {
    *AStream << ACase.Name;
}

std::vector<std::pair<std::string, TDBusValue>> Without(const char* AKey) {
    auto entries = Raw(1280, 1024, 5120, 5);
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->first == AKey) {
            entries.erase(it);
            break;
        }
    return entries;
}

std::vector<std::pair<std::string, TDBusValue>> With(const char* AKey, TDBusValue AValue) {
    auto entries = Raw(1280, 1024, 5120, 5);
    for (auto& entry : entries)
        if (entry.first == AKey)
            entry.second = std::move(AValue);
    return entries;
}

const uint64_t cLarge = uint64_t(1) << 32;

class KWinPictureLayout : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(KWinPictureLayout, IsTakenOnlyWhenItCanBeRead) {
    const TLayoutCase& c = GetParam();
    if (!c.Error) {
        const TKWinPictureLayout layout = KWinPictureLayoutOf(Results(c.Entries), c.MaxBytes);
        EXPECT_EQ(layout.Bytes(), size_t(layout.Stride) * layout.Height);
        EXPECT_EQ(layout.Width, c.Entries[1].second.AsUint32());
        return;
    }
    try {
        KWinPictureLayoutOf(Results(c.Entries), c.MaxBytes);
        ADD_FAILURE() << "taken";
    } catch (const EOSError& e) {
        EXPECT_NE(std::string(e.Message()).find(c.Error), std::string::npos) << e.Message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    KWinCapture, KWinPictureLayout,
    ::testing::Values(
        TLayoutCase{"ARGB32Premultiplied", Raw(1280, 1024, 5120, 6), cLarge, nullptr},
        TLayoutCase{"RGBA8888WithPaddedRows", Raw(3, 2, 16, 17), cLarge, nullptr},
        TLayoutCase{"ExactlyTheLimit", Raw(4, 4, 16, 4), 64, nullptr},
        TLayoutCase{"OneByteOverTheLimit", Raw(4, 4, 16, 4), 63,
                    "cannot be read (4x4 pixels, 16 bytes a row)"},
        TLayoutCase{"NoType", Without("type"), cLarge, "no raw picture"},
        TLayoutCase{"PngType", With("type", TDBusValue::String("png")), cLarge, "no raw picture"},
        TLayoutCase{"NoWidth", Without("width"), cLarge, "no \"width\""},
        TLayoutCase{"NoStride", Without("stride"), cLarge, "no \"stride\""},
        TLayoutCase{"SignedHeight", With("height", TDBusValue::Int32(1024)), cLarge,
                    "\"height\" is of type 'i'"},
        TLayoutCase{"NoPixels", Raw(0, 1024, 0, 5), cLarge, "cannot be read"},
        TLayoutCase{"TooWide", Raw(16385, 1, 65540, 5), cLarge, "cannot be read"},
        TLayoutCase{"TooTall", Raw(1, 16385, 4, 5), cLarge, "cannot be read"},
        TLayoutCase{"ShortRows", Raw(1280, 1024, 5119, 5), cLarge, "cannot be read"},
        TLayoutCase{"RowsThatOverflow", Raw(16384, 16384, 4294967295u, 5), cLarge, "cannot be read"},
        TLayoutCase{"TenBitFormat", Raw(1280, 1024, 5120, 22), cLarge, "QImage format 22"},
        TLayoutCase{"Grayscale", Raw(1280, 1024, 5120, 24), cLarge, "QImage format 24"}),
    [](const ::testing::TestParamInfo<TLayoutCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(KWinCapture, PixelsLandInTheCaptureLayoutWhateverTheirOrderAndPadding) {
    // Two rows of two pixels, each row padded to 12 bytes with junk: red, green / blue, grey.
    struct TCase {
        uint32_t Format;
        std::vector<uint8_t> Data;
    } cases[] = {
        {6, {0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 9, 255, 0, 0, 255, 40, 50, 60, 255, 9, 9, 9, 9}},
        {17, {255, 0, 0, 255, 0, 255, 0, 255, 9, 9, 9, 9, 0, 0, 255, 255, 60, 50, 40, 255, 9, 9, 9, 9}},
    };
    for (const TCase& c : cases) {
        TBitmap bitmap;
        ConvertKWinPicture(c.Data, {2, 2, 12, c.Format}, bitmap);
        ASSERT_EQ(bitmap.Width(), 2);
        ASSERT_EQ(bitmap.Height(), 2);
        const uint8_t expected[2][8] = {{0, 0, 255, 0, 0, 255, 0, 0}, {255, 0, 0, 0, 40, 50, 60, 0}};
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(std::vector<uint8_t>(bitmap.ScanLine(row), bitmap.ScanLine(row) + 8),
                      std::vector<uint8_t>(expected[row], expected[row] + 8))
                << "format " << c.Format << ", row " << row;
    }
}

/// A pipe whose reading end does not block, as CaptureThroughKWin makes it.
struct TPipe {
    int Read = -1, Write = -1;
    TPipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            Read = ends[0];
            Write = ends[1];
            fcntl(Read, F_SETFL, O_NONBLOCK);
        }
    }
    ~TPipe() {
        CloseWrite();
        if (Read >= 0)
            close(Read);
    }
    void CloseWrite() {
        if (Write >= 0)
            close(Write);
        Write = -1;
    }
};

std::string ReadFailure(TPipe& APipe, size_t ABytes, const TDBusDeadline& ADeadline) {
    try {
        ReadKWinPicture(APipe.Read, ABytes, ADeadline);
    } catch (const EDBusError& e) {
        return e.Kind() == TDBusFailure::dfStopped ? "stopped" : e.Message();
    } catch (const EOSError& e) {
        return e.Message();
    }
    return "read";
}

TEST(KWinCapture, ThePipeIsReadToTheByteWithinTheDeadline) {
    {
        // In pieces, with pauses: all of it.
        TPipe pipe;
        ASSERT_GE(pipe.Read, 0);
        std::thread writer([&pipe] {
            for (const char* piece : {"abc", "defg", "h"}) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                ASSERT_EQ(write(pipe.Write, piece, strlen(piece)), static_cast<ssize_t>(strlen(piece)));
            }
        });
        const std::vector<uint8_t> data = ReadKWinPicture(pipe.Read, 8, TDBusDeadline::After(3000));
        writer.join();
        EXPECT_EQ(std::string(data.begin(), data.end()), "abcdefgh");
    }
    {
        // Short: the writer closes after 5 of 10 bytes.
        TPipe pipe;
        ASSERT_EQ(write(pipe.Write, "12345", 5), 5);
        pipe.CloseWrite();
        EXPECT_EQ(ReadFailure(pipe, 10, TDBusDeadline::After(3000)), "the picture ended after 5 of 10 bytes");
    }
    {
        // Late: nothing comes, and the wait ends at the deadline.
        TPipe pipe;
        const TClock::time_point start = TClock::now();
        EXPECT_EQ(ReadFailure(pipe, 10, TDBusDeadline::After(300)),
                  "only 0 of the picture's 10 bytes came in time");
        EXPECT_GE(MsSince(start), 300);
        EXPECT_LT(MsSince(start), 1000);
    }
    {
        // Stopped: at once, long before the deadline.
        TPipe pipe;
        const TClock::time_point start = TClock::now();
        EXPECT_EQ(
            ReadFailure(pipe, 10, TDBusDeadline::After(20000, [start] { return MsSince(start) > 200; })),
            "stopped");
        EXPECT_LT(MsSince(start), 1000);
    }
}

TEST(KWinCapture, ASessionWithoutKWinIsNotOfferedAndLeavesTheBitmapAlone) {
    TBitmap bitmap;
    const TKWinArea area = {0, 0, 1280, 1024};
    {
        // No session bus at all.
        TScopedVariable address("DBUS_SESSION_BUS_ADDRESS", nullptr);
        TScopedVariable runtime("XDG_RUNTIME_DIR", "/nonexistent");
        EXPECT_EQ(CaptureThroughKWin(bitmap, area, cLarge, {}), TKWinCapture::kcNotOffered);
    }
    TPrivateBus bus;
    if (bus.Address().empty())
        VORLGL_SKIP_WITHOUT_PREREQUISITE("no private bus: " + bus.Error());
    // A bus on which nobody owns KWin's name: told at once, not at the deadline.
    TScopedVariable address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
    const TClock::time_point start = TClock::now();
    EXPECT_EQ(CaptureThroughKWin(bitmap, area, cLarge, {}), TKWinCapture::kcNotOffered);
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(bitmap.Width(), 0);
}

} // namespace
