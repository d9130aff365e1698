/*
 * Checks that a JPEG picture reads only its header when loaded and decodes its pixels when they
 * are first needed. The tests encode small pictures in memory, load them, and then draw them or
 * ask for the bitmap, which triggers the decoding. Bad headers and excessive sizes have to fail at
 * load, while damaged pixel data fails at each attempt to use it. Pictures with identical bytes
 * share one decoded bitmap for as long as one of them lives, which the tests follow through a
 * running decode counter.
 */
#include "base/exceptions.h"
#include "support/picture_fixtures.h"
#include "texture/jpeg_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

namespace vorlgl {
namespace {

using test::EncodeJpeg;
using test::TJpegFixture;

// Four solid quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
uint32_t Quadrants(int AX, int AY, int AWidth, int AHeight) {
    // Integer halves: for a 32 x 24 picture the right side starts at column 16 and the bottom at
    // row 12.
    const bool right = AX >= AWidth / 2;
    const bool bottom = AY >= AHeight / 2;
    return bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
}

// Unpacks 0xRRGGBB and compares channel by channel. JPEG is lossy, so each channel may be off by
// up to 12: for a wanted 255, 243 passes and 242 fails.
void ExpectNear(TColorRGB AGot, uint32_t AWant, const char* AWhere) {
    const int want[3] = {int(AWant >> 16 & 0xFF), int(AWant >> 8 & 0xFF), int(AWant & 0xFF)};
    const int got[3] = {AGot.Red, AGot.Green, AGot.Blue};
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::abs(got[i] - want[i]), 12)
            << AWhere << ": channel " << i << " expected " << want[i] << ", observed " << got[i];
}

struct KindCase {
    // Also used as the test name suffix, so it has to be unique and made of characters GoogleTest
    // accepts in names.
    const char* Name;
    bool Progressive;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const KindCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class JpegKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(JpegKind, HeaderAtLoadPixelsAtFirstDrawing) {
    const int w = 32, h = 24;
    const std::vector<uint8_t> stream = EncodeJpeg(
        {w, h, false, GetParam().Progressive, [&](int x, int y) { return Quadrants(x, y, w, h); }, 100});
    TJPEGImage jpeg;
    int changes = 0;
    jpeg.OnChange = [&](TObject*) { ++changes; };
    jpeg.LoadFromMemory(stream.data(), stream.size());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(jpeg.Width(), w);
    EXPECT_EQ(jpeg.Height(), h);
    EXPECT_FALSE(jpeg.Grayscale());
    EXPECT_EQ(jpeg.ProgressiveEncoding(), GetParam().Progressive);
    // Size, greyscale and progressive flags were all answered above, yet nothing may have been
    // decoded so far.
    EXPECT_FALSE(jpeg.Decoded());
    // Saving returns the loaded bytes unchanged; re-encoding would lose quality and give a
    // different stream.
    EXPECT_EQ(jpeg.SaveToMemory(), stream);

    TBitmap canvas;
    canvas.SetSize(w, h);
    jpeg.Draw(canvas, TRect{0, 0, w, h});
    EXPECT_TRUE(jpeg.Decoded());
    EXPECT_EQ(jpeg.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
    // The sample points lie four pixels in from the corners. Rows 4 and 20 avoid the 8 x 8 blocks
    // covering rows 8 to 15, where the colour change at row 12 blurs.
    ExpectNear(canvas.Pixel(4, 4), 0xFF0000, "top-left");
    ExpectNear(canvas.Pixel(w - 4, 4), 0x00FF00, "top-right");
    ExpectNear(canvas.Pixel(4, h - 4), 0x0000FF, "bottom-left");
    ExpectNear(canvas.Pixel(w - 4, h - 4), 0xFFFFFF, "bottom-right");
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegKind,
                         ::testing::Values(KindCase{"Baseline", false}, KindCase{"Progressive", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Jpeg, GreyscaleDecodesToEightBitsWithAGreyPalette) {
    // The two greys meet at column 8, a block boundary, so neither half bleeds into the other's
    // blocks.
    const std::vector<uint8_t> stream =
        EncodeJpeg({16, 8, true, false, [](int x, int) { return x < 8 ? 0x404040u : 0xC0C0C0u; }, 100});
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(stream.data(), stream.size());
    EXPECT_TRUE(jpeg.Grayscale());
    const TBitmap& bitmap = jpeg.Bitmap();
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
    // An assertion, because the lines below index entry 200 and must not run on a shorter palette.
    ASSERT_EQ(bitmap.Palette().size(), 256u);
    EXPECT_EQ(bitmap.Palette()[200].Red, 200);
    EXPECT_EQ(bitmap.Palette()[200].Blue, 200);
    ExpectNear(bitmap.Pixel(2, 4), 0x404040, "left");
    ExpectNear(bitmap.Pixel(13, 4), 0xC0C0C0, "right");
}

std::vector<uint8_t> SmallJpeg() {
    // The XOR adds fine detail, which gives the stream more pixel data to cut. It changes only
    // blue and the low four bits of green, since x * y is at most 3969 (0x0F81), so the quadrants
    // stay recognisable.
    return EncodeJpeg(
        {64, 64, false, false, [](int x, int y) { return Quadrants(x, y, 64, 64) ^ uint32_t(x * y); }, 90});
}

TEST(Jpeg, DataThatIsNoJpegIsRefusedAtLoadWithTheDecodersMessage) {
    const std::vector<uint8_t> notJpeg{'B', 'M', 1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> headerCut = SmallJpeg();
    headerCut.resize(40);
    TJPEGImage jpeg;
    const std::vector<uint8_t> good = SmallJpeg();
    // A good picture is loaded first so that each failed load below can be shown to leave it in
    // place.
    jpeg.LoadFromMemory(good.data(), good.size());
    struct Case {
        const std::vector<uint8_t>* Data;
        const char* Message;
    } cases[] = {{&notJpeg, "Invalid JPEG picture: Not a JPEG file: starts with 0x42 0x4d"},
                 {&headerCut, "Invalid JPEG picture: Premature end of input file"}};
    for (const Case& c : cases) {
        // Caught by hand because the message matters as well as the type; 0x42 0x4d in it are the
        // letters B and M.
        try {
            jpeg.LoadFromMemory(c.Data->data(), c.Data->size());
            ADD_FAILURE() << "no exception for " << c.Message;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(jpeg.SaveToMemory(), good); // the previous picture stays
    }
}

TEST(Jpeg, TruncatedPixelsRaiseAtEveryDrawing) {
    std::vector<uint8_t> stream = SmallJpeg();
    // Dropping the last third cuts only pixel data, so loading succeeds and the error waits for
    // the drawing.
    stream.resize(stream.size() * 2 / 3);
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(stream.data(), stream.size()); // the header is whole
    EXPECT_EQ(jpeg.Width(), 64);
    TBitmap canvas;
    canvas.SetSize(64, 64);
    // The second round shows that a failed decoding is not remembered as a finished one: it raises
    // the same error again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            jpeg.Draw(canvas, TRect{0, 0, 64, 64});
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), "Invalid JPEG picture: Premature end of input file");
        }
        EXPECT_FALSE(jpeg.Decoded());
    }
}

TEST(Jpeg, AbsurdSizeIsRefusedAtLoad) {
    std::vector<uint8_t> stream = SmallJpeg();
    // Baseline frame header: FF C0, length (2), precision (1), height (2), width (2), big-endian.
    size_t sof = 2;
    // The search starts after the two-byte start marker. If no frame header is found it stops at
    // the last byte, and the assertion below then ends the test before anything is written.
    while (sof + 1 < stream.size() && !(stream[sof] == 0xFF && stream[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, stream.size());
    // 0xFDE8 is 253 * 256 + 232 = 65000. Only the size fields change, so the refusal has to come
    // from the header alone.
    stream[sof + 5] = 0xFD, stream[sof + 6] = 0xE8; // 65000 rows
    stream[sof + 7] = 0xFD, stream[sof + 8] = 0xE8; // 65000 columns
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromMemory(stream.data(), stream.size());
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Invalid JPEG picture: 65000 x 65000 pixels is larger than supported");
    }
    // Nothing was loaded before, so a refused load leaves the picture empty.
    EXPECT_TRUE(jpeg.Empty());
}

TEST(Jpeg, CopiesShareTheStream) {
    const std::vector<uint8_t> stream = SmallJpeg();
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(stream.data(), stream.size());
    std::unique_ptr<TGraphic> copy = jpeg.Clone();
    // The clone is held through the base class, so the class name shows that its real type was
    // kept.
    EXPECT_EQ(copy->ClassName(), "TJPEGImage");
    EXPECT_EQ(copy->SaveToMemory(), stream);
    EXPECT_EQ(copy->Width(), 64);
    TBitmap bitmap;
    EXPECT_THROW(jpeg.Assign(&bitmap), EConvertError);
}

TEST(JpegSharing, IdenticalBytesAreDecodedOnceADifferentPictureIsNot) {
    const std::vector<uint8_t> stream = SmallJpeg();
    const std::vector<uint8_t> other = EncodeJpeg(
        {64, 64, false, false, [](int x, int y) { return Quadrants(63 - x, 63 - y, 64, 64); }, 90});
    // Six pictures, each loaded from its own copy of the bytes (as six stored materials are read).
    std::vector<std::unique_ptr<TJPEGImage>> same;
    for (int i = 0; i < 6; ++i) {
        // This copy is gone at the end of each round, while decoding happens later, so a picture
        // cannot depend on the caller's buffer.
        const std::vector<uint8_t> copy = stream;
        same.push_back(std::make_unique<TJPEGImage>());
        same.back()->LoadFromMemory(copy.data(), copy.size());
    }
    TJPEGImage different;
    different.LoadFromMemory(other.data(), other.size());

    // The counter belongs to the class and keeps running across tests, so only differences from
    // this value mean anything.
    const uint64_t before = TJPEGImage::DecodeCount();
    for (const auto& jpeg : same)
        jpeg->Bitmap();
    different.Bitmap();
    EXPECT_EQ(TJPEGImage::DecodeCount() - before, 2u) << "one decoding per distinct stream";
    for (const auto& jpeg : same) {
        // Comparing addresses, not contents, proves that the bitmap is shared and not merely
        // equal.
        EXPECT_EQ(&jpeg->Bitmap(), &same[0]->Bitmap()) << "the same decoded pixels";
        EXPECT_EQ(jpeg->SaveToMemory(), stream);
    }
    EXPECT_NE(&different.Bitmap(), &same[0]->Bitmap());
    EXPECT_EQ(different.SaveToMemory(), other);
    // Each shows its own picture: top-left red in the first, white (the far quadrant) in the other.
    EXPECT_LT(same[0]->Bitmap().Pixel(8, 9).Green, 60);
    // This picture is turned by 180 degrees: (8, 9) takes its colour from (55, 54), which lies in
    // the white quadrant.
    ExpectNear(different.Bitmap().Pixel(8, 9), 0xFFFFFF, "different");

    // Nothing outlives the pictures: once all six are gone the stream is decoded afresh.
    same.clear();
    TJPEGImage again;
    again.LoadFromMemory(stream.data(), stream.size());
    again.Bitmap();
    // Two decodings from before plus one new one. A cache that kept the bitmap alive by itself
    // would leave this at 2.
    EXPECT_EQ(TJPEGImage::DecodeCount() - before, 3u);
}

TEST(JpegSharing, IdenticalBrokenPixelsRaiseForEveryPicture) {
    std::vector<uint8_t> cut = SmallJpeg();
    cut.resize(cut.size() * 2 / 3);
    TJPEGImage first, second;
    first.LoadFromMemory(cut.data(), cut.size());
    second.LoadFromMemory(cut.data(), cut.size());
    // Sharing must not hide the failure: the second picture has to raise too, not receive a
    // half-filled bitmap from the first.
    EXPECT_THROW(first.Bitmap(), EInvalidGraphic);
    EXPECT_THROW(second.Bitmap(), EInvalidGraphic);
    EXPECT_FALSE(second.Decoded());
}

} // namespace
} // namespace vorlgl
