/*
 * Checks how a TGLBitmap32 is filled from a bitmap or a JPEG, how its alpha is rewritten, and
 * which GL calls and bytes its upload sends. Most tests take the same path: build a picture in
 * memory, Assign it, optionally change alpha, then read the pixels back or upload them under a
 * TGLRecorder and inspect the logged calls. Uploads share state beyond one bitmap: the last scaled
 * image, the scalings made ahead and the running ScaleCount. Tests that depend on that state
 * therefore call ReleaseLastScaledImage first and compare differences of the counter, not its
 * absolute value.
 */
#include "base/exceptions.h"
#include "support/gl_recorder.h"
#include "support/picture_fixtures.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"
#include "texture/jpeg_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

namespace vorlgl {
namespace {

using test::EncodeJpeg;
using test::MakeBmp;
using test::PlaceholderBmp;

// Decodes a complete BMP file held in memory. The bytes are only needed during the call, so
// callers pass the temporary that MakeBmp returns.
std::unique_ptr<TBitmap> LoadBmp(const std::vector<uint8_t>& AFile) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromMemory(AFile.data(), AFile.size());
    return bitmap;
}

// RGBA of buffer pixel (AX, ARow), row 0 being the bottom row.
std::vector<int> PixelAt(const TGLBitmap32& ABitmap, int AX, int ARow) {
    // Rows have no padding, so the offset is (row * width + x) * 4: in a buffer 4 wide, pixel (2,
    // 1) starts at byte 24. The cast makes the product size_t before it is multiplied.
    const uint8_t* p = ABitmap.Data() + (static_cast<size_t>(ARow) * ABitmap.Width() + AX) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The third argument counts pixels, not bytes. 24-bit input gets alpha 255, while 32-bit input
// carries its fourth byte over unchanged.
TEST(RowConversion, SwapsRedAndBlueAndFillsOrKeepsAlpha) {
    const uint8_t bgr[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t rgba[12] = {};
    // A count of zero must write nothing, so the zeroed output still reads 0 afterwards.
    ConvertBGR24ToRGBA32(bgr, rgba, 0);
    EXPECT_EQ(rgba[0], 0);
    ConvertBGR24ToRGBA32(bgr, rgba, 3);
    EXPECT_EQ(std::vector<int>(rgba, rgba + 12),
              (std::vector<int>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}));
    const uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two pixels overwrite only the first 8 bytes of rgba, so the comparison stops there; the rest
    // still holds the previous conversion.
    ConvertBGRA32ToRGBA32(bgra, rgba, 2);
    EXPECT_EQ(std::vector<int>(rgba, rgba + 8), (std::vector<int>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(Bitmap32, PlaceholderBecomesFourByThreeWhite) {
    std::unique_ptr<TBitmap> placeholder = LoadBmp(PlaceholderBmp());
    TGLBitmap32 bitmap;
    bitmap.Assign(placeholder.get());
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 3);
    // 4 x 3 pixels of 4 bytes make 48. The assertion is fatal because the loop below reads exactly
    // that many bytes.
    ASSERT_EQ(bitmap.DataSize(), 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(bitmap.Data()[i], 0xFF) << "byte " << i;
}

// Each column and row of a 3 x 2 picture has its own colour; the top row has alpha 0x40.
uint32_t Colour(int AX, int AY) {
    // Red steps by 0x30 per column and green never changes, while blue is 0x50 or 0xA0 by row, so
    // a swapped row, column or channel shows up. From column 5 on red carries into the alpha byte
    // (6 * 0x30 = 0x120, red 0x20), yet the eight reds stay distinct; only a 24-bit case is that
    // wide.
    return 0x40000000u | static_cast<uint32_t>(AX + 1) * 0x300000u | static_cast<uint32_t>(AY + 1) * 0x50u;
}

// One way through the conversion. KeepsAlpha is the expected outcome, not an input: it holds only
// for 32-bit pictures whose width is already a multiple of four.
struct PathCase {
    const char* Name;
    int Width;
    int Bits;
    bool TopDown;
    bool KeepsAlpha;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of PathCase. With it a failure prints the case's name rather than the raw bytes of the struct.
void PrintTo(const PathCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class Bitmap32Conversion : public ::testing::TestWithParam<PathCase> {};

TEST_P(Bitmap32Conversion, BottomRowFirstStretchedOverWholeWords) {
    const PathCase& c = GetParam();
    std::unique_ptr<TBitmap> source = LoadBmp(MakeBmp({c.Width, 2, c.Bits, c.TopDown, {}, Colour}));
    TGLBitmap32 bitmap;
    bitmap.Assign(source.get());
    // Rounds up to a multiple of four by integer division: 3 gives 6 / 4 * 4 = 4, 5 gives 8, and 4
    // stays 4.
    const int width = (c.Width + 3) / 4 * 4;
    ASSERT_EQ(bitmap.Width(), width);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.DataSize(), width * 2 * 4);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < width; ++x) {
            const int y = 1 - row; // buffer row 0 is the picture's bottom row
            // Nearest source column, rounded down. For 3 columns over 4 the buffer shows columns
            // 0, 0, 1, 2; for 5 over 8 it shows 0, 0, 1, 1, 2, 3, 3, 4.
            const uint32_t want = Colour(x * c.Width / width, y);
            // A picture without alpha, or one that was drawn to reach its new width, ends up
            // opaque.
            const int alpha = c.KeepsAlpha ? 0x40 : 255;
            // The masks drop the alpha byte and anything that carried into it, leaving red, green
            // and blue in buffer order.
            EXPECT_EQ(
                PixelAt(bitmap, x, row),
                (std::vector<int>{int(want >> 16 & 0xFF), int(want >> 8 & 0xFF), int(want & 0xFF), alpha}))
                << "buffer pixel (" << x << ", " << row << ")";
        }
}

// Widths 4 and 8 are converted directly, and 3 and 5 are drawn stretched first. The 32-bit picture
// appears on both paths, since its alpha survives only the direct one.
INSTANTIATE_TEST_SUITE_P(Bitmap32, Bitmap32Conversion,
                         ::testing::Values(PathCase{"Direct24BottomUp", 4, 24, false, false},
                                           PathCase{"Direct24TopDown", 8, 24, true, false},
                                           PathCase{"Direct32KeepsAlpha", 4, 32, false, true},
                                           PathCase{"Direct32TopDown", 4, 32, true, true},
                                           PathCase{"Drawn24ThreeWide", 3, 24, false, false},
                                           PathCase{"Drawn32ThreeWideLosesAlpha", 3, 32, true, false},
                                           PathCase{"Drawn24FiveWide", 5, 24, false, false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Bitmap32, VerticalReversePutsTheTopRowFirst) {
    // Only blue varies, by picture row: 0x00, 0x10, 0x20 from the top. Reading those values back
    // in buffer order shows that row 0 is now the top row.
    std::unique_ptr<TBitmap> source =
        LoadBmp(MakeBmp({4, 3, 24, false, {}, [](int, int y) { return uint32_t(y) * 0x10u; }}));
    TGLBitmap32 bitmap;
    // The row order is set before Assign, as in the other tests that reverse the rows.
    bitmap.SetVerticalReverse(true);
    bitmap.Assign(source.get());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(PixelAt(bitmap, 0, row)[2], row * 0x10);
}

TEST(Bitmap32, IndexedAndJpegPicturesAreDrawnFirst) {
    // For an 8-bit picture the lambda returns a palette index rather than a colour, so the top row
    // uses entry 0 (blue) and the bottom row entry 1 (yellow).
    std::unique_ptr<TBitmap> indexed = LoadBmp(
        MakeBmp({4, 2, 8, false, {0x0000FF, 0xFFFF00}, [](int, int y) { return static_cast<uint32_t>(y); }}));
    TGLBitmap32 bitmap;
    bitmap.Assign(indexed.get());
    EXPECT_EQ(PixelAt(bitmap, 0, 1), (std::vector<int>{0, 0, 255, 255})); // top row, palette entry 0
    // Buffer row 0 is the picture's bottom row, hence palette entry 1.
    EXPECT_EQ(PixelAt(bitmap, 3, 0), (std::vector<int>{255, 255, 0, 255}));

    // The bars' picture size: red above, blue below; decoded bottom row first.
    const std::vector<uint8_t> stream =
        EncodeJpeg({400, 540, false, false, [](int, int y) { return y < 270 ? 0xFF0000u : 0x0000FFu; }, 90});
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(stream.data(), stream.size());
    // The same TGLBitmap32 is assigned again, so its size has to follow the new source, from 4 x 2
    // to 400 x 540.
    bitmap.Assign(&jpeg);
    ASSERT_EQ(bitmap.Width(), 400);
    ASSERT_EQ(bitmap.Height(), 540);
    for (const auto& probe : {std::make_pair(0, 0), std::make_pair(399, 10), std::make_pair(200, 539)}) {
        const std::vector<int> p = PixelAt(bitmap, probe.first, probe.second);
        // The buffer starts at the bottom, so rows from 270 up belong to the red upper half: row
        // 539 is picture row 0. The probes keep well away from the edge between the colours, where
        // JPEG blocks blend them.
        const bool top = probe.second >= 270;
        // JPEG is lossy, so the channels may be off by up to 8. Alpha does not come from the
        // stream and is compared exactly.
        EXPECT_NEAR(p[0], top ? 255 : 0, 8) << probe.first << ", " << probe.second;
        EXPECT_NEAR(p[2], top ? 0 : 255, 8) << probe.first << ", " << probe.second;
        EXPECT_EQ(p[3], 255);
    }
}

// A graphic wider than any supported picture; it is never drawn.
class TWideGraphic : public TGraphic {
public:
    VORLGL_CLASS_NAME(TWideGraphic)
    int Width() const override { return 65536; }
    int Height() const override { return 1; }
    void LoadFromMemory(const uint8_t*, size_t) override {}
    std::vector<uint8_t> SaveToMemory() const override { return {}; }
    // Fails the test if the width is not refused before the graphic is drawn.
    void Draw(TBitmap&, const TRect&) const override { ADD_FAILURE() << "drawn"; }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TWideGraphic>(); }
};

// Nil and a bitmap without a size both leave the image empty, whereas an unsupported width and an
// object that is no graphic are refused with different exceptions.
TEST(Bitmap32, EmptyForeignAndTooWideSources) {
    TGLBitmap32 bitmap;
    std::unique_ptr<TBitmap> placeholder = LoadBmp(PlaceholderBmp());
    // Gives the bitmap pixels first, so that assigning nil has something to clear.
    bitmap.Assign(placeholder.get());
    bitmap.Assign(nullptr);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.DataSize(), 0);
    EXPECT_EQ(bitmap.Data(), nullptr);
    TBitmap empty;
    bitmap.Assign(&empty);
    EXPECT_TRUE(bitmap.IsEmpty());
    TWideGraphic wide;
    try {
        bitmap.Assign(&wide);
        // Reached only if Assign returns, since the exception would leave the block earlier.
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_NE(e.Message().find("65536 or more pixels wide"), std::string::npos) << e.Message();
    }
    // A bare TPersistent is a valid object but holds no picture.
    TPersistent foreign;
    EXPECT_THROW(bitmap.Assign(&foreign), EConvertError);
}

// --- Alpha --------------------------------------------------------------------------------------------

TEST(Bitmap32Alpha, SquareRootTable) {
    // The expected entries equal the square root of 255 * i with its fraction cut off: i = 2 gives
    // sqrt(510) = 22.58, so 22, and i = 64 gives 127.7, so 127. Both ends map to themselves.
    const uint8_t* table = SqrtAlphaTable();
    EXPECT_EQ((std::vector<int>{table[0], table[1], table[2], table[3], table[4], table[64], table[255]}),
              (std::vector<int>{0, 15, 22, 27, 31, 127, 255}));
}

struct AlphaCase {
    const char* Name;
    TGLTextureImageAlpha Alpha;
    std::vector<int> Expected; // alpha of the four pixels below, bottom-left first
};

void PrintTo(const AlphaCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class Bitmap32AlphaTable : public ::testing::TestWithParam<AlphaCase> {};

// The four pixels are chosen to tell the modes apart: a saturated colour, pure black, a near black
// that only an exact test distinguishes from it, and a grey.
TEST_P(Bitmap32AlphaTable, AppliesToEveryPixel) {
    // Buffer order (bottom row first): red, (0, 0, 0), (0, 0, 1), (64, 64, 64); top-left is (0, 0, 1).
    const uint32_t picture[2][2] = {{0x000001, 0x404040}, {0xFF0000, 0x000000}};
    // The source alpha of 0x77 must not show in any result, because a picture two pixels wide is
    // drawn and comes out opaque.
    std::unique_ptr<TBitmap> source =
        LoadBmp(MakeBmp({2, 2, 32, false, {}, [&](int x, int y) { return 0x77000000u | picture[y][x]; }}));
    TGLBitmap32 bitmap;
    bitmap.Assign(source.get()); // drawn (width 2), so every alpha starts at 255
    ApplyImageAlpha(bitmap, GetParam().Alpha);
    ASSERT_EQ(bitmap.Width(), 4);
    std::vector<int> alphas;
    for (int row = 0; row < 2; ++row)
        for (int x : {0, 2}) // one buffer column per picture column
            alphas.push_back(PixelAt(bitmap, x, row)[3]);
    EXPECT_EQ(alphas, GetParam().Expected);
}

// Intensity is the mean of the three channels: red gives 255 / 3 = 85, (0, 0, 1) gives 0 and the
// grey 64. The square root mode then looks these up: 85 becomes 147 and 64 becomes 127. Super
// black clears only exact (0, 0, 0). The colour key is taken from the first buffer pixel, the
// bottom-left red one, so that pixel turns transparent and the top-left one stays opaque.
INSTANTIATE_TEST_SUITE_P(
    Bitmap32, Bitmap32AlphaTable,
    ::testing::Values(
        AlphaCase{"Default", TGLTextureImageAlpha::tiaDefault, {255, 255, 255, 255}},
        AlphaCase{"FromIntensity", TGLTextureImageAlpha::tiaAlphaFromIntensity, {85, 0, 0, 64}},
        AlphaCase{"Luminance", TGLTextureImageAlpha::tiaLuminance, {85, 0, 0, 64}},
        AlphaCase{"LuminanceSqrt", TGLTextureImageAlpha::tiaLuminanceSqrt, {147, 0, 0, 127}},
        AlphaCase{"SuperBlack", TGLTextureImageAlpha::tiaSuperBlackTransparent, {255, 0, 255, 255}},
        AlphaCase{"Opaque", TGLTextureImageAlpha::tiaOpaque, {255, 255, 255, 255}},
        AlphaCase{
            "BottomLeftKey", TGLTextureImageAlpha::tiaTopLeftPointColorTransparent, {0, 255, 255, 255}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Bitmap32Alpha, ColourKeyFromAWindowsColourAndConstantAlpha) {
    // Width 4 is converted directly, so buffer column 2 is exactly the picture's column 2 and
    // holds red 0x12, green 0x34, blue 0x56.
    std::unique_ptr<TBitmap> source =
        LoadBmp(MakeBmp({4, 1, 24, false, {}, [](int x, int) { return x == 2 ? 0x123456u : 0u; }}));
    TGLBitmap32 bitmap;
    bitmap.Assign(source.get());
    bitmap.FillAlphaByColorKey(int32_t(0x563412)); // red in the low byte
    EXPECT_EQ(PixelAt(bitmap, 2, 0)[3], 0);
    EXPECT_EQ(PixelAt(bitmap, 1, 0)[3], 255);
    // Overwrites all earlier alpha, including the 0 that the colour key left.
    bitmap.FillAlphaConstant(9);
    EXPECT_EQ(PixelAt(bitmap, 2, 0)[3], 9);
    TGLBitmap32 empty;
    empty.FillAlphaFromIntensity(); // nothing to walk
    EXPECT_TRUE(empty.IsEmpty());
}

// --- Upload -------------------------------------------------------------------------------------------

std::unique_ptr<TGLBitmap32> Sized(int AWidth, int AHeight) {
    // The source is a local that dies on return, so the bitmap handed back must not depend on it
    // for its pixels or its size.
    TBitmap source;
    source.SetSize(AWidth, AHeight);
    auto bitmap = std::make_unique<TGLBitmap32>();
    bitmap->Assign(&source);
    return bitmap;
}

// The log entry expected for a level 0 RGBA upload. Ptr takes the place of the pixel address,
// which differs from run to run.
std::string TexImage(int AWidth, int AHeight) {
    return Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, AWidth, AHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                Ptr);
}

// The log entry for a scaling done by GLU; a scaling done by the engine itself leaves no entry.
std::string ScaleImage(int AWidth, int AHeight, int AOutWidth, int AOutHeight) {
    return Call("gluScaleImage", GL_RGBA, AWidth, AHeight, GL_UNSIGNED_BYTE, Ptr, AOutWidth, AOutHeight,
                GL_UNSIGNED_BYTE, Ptr);
}

// Three rows are scaled to four, the next power of two, without a gluScaleImage call. White stays
// white when scaled, so all 4 * 4 * 4 = 64 bytes sent must be 0xFF.
TEST(Bitmap32Upload, PlaceholderGoesUpAsFourByFourWhite) {
    TGLRecorder gl;
    std::unique_ptr<TBitmap> placeholder = LoadBmp(PlaceholderBmp());
    TGLBitmap32 bitmap;
    bitmap.Assign(placeholder.get());
    bitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA);
    EXPECT_EQ(gl.Log({"gluScaleImage", "glTexImage2D", "gluBuild2DMipmaps", "glTexParameteri"}),
              (std::vector<std::string>{TexImage(4, 4)}));
    const std::vector<const TGLCall*> uploads = gl.CallsOf("glTexImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]->Pixels, std::vector<uint8_t>(64, 0xFF));
}

// One upload and the exact calls it should log. MaxSize is what the recorder reports as
// GL_MAX_TEXTURE_SIZE, and GenerateMipmap says whether the extension counts as present.
struct UploadCase {
    const char* Name;
    int Width;
    int Height;
    int MaxSize;
    TGLMinFilter MinFilter;
    bool GenerateMipmap;
    std::vector<std::string> Expected;
};

void PrintTo(const UploadCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class Bitmap32UploadTable : public ::testing::TestWithParam<UploadCase> {};

TEST_P(Bitmap32UploadTable, PowersOfTwoWithinTheMaximumAndMipmapsByFilter) {
    const UploadCase& c = GetParam();
    std::unique_ptr<TGLBitmap32> bitmap = Sized(c.Width, c.Height);
    TGLRecorder gl;
    gl.SetValue(GL_MAX_TEXTURE_SIZE, {double(c.MaxSize)});
    // The extension flag outlives the test, so each case sets it explicitly, to false as well as
    // to true.
    GL_SGIS_generate_mipmap = c.GenerateMipmap;
    bitmap->UploadToTexture(GL_TEXTURE_2D, c.MinFilter, GL_RGBA);
    EXPECT_EQ(gl.Log({"gluScaleImage", "glTexImage2D", "gluBuild2DMipmaps", "glTexParameteri"}), c.Expected)
        << gl.Text();
}

// Has to come before glTexImage2D in the log: with this parameter set, GL derives the smaller
// levels when level 0 is specified.
const std::string GenerateMipmap = Call("glTexParameteri", GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);

// Sizes go up to the next power of two and are then cut to the maximum: 400 x 540 becomes 512 x
// 1024, and 1280 becomes 2048 or, with a maximum of 1024, 1024. Mipmap calls appear only with a
// mipmap filter, so the plain linear and nearest cases log none even where the extension is
// present.
INSTANTIATE_TEST_SUITE_P(
    Bitmap32, Bitmap32UploadTable,
    ::testing::Values(
        UploadCase{"BarsWithGeneratedMipmaps",
                   400,
                   540,
                   2048,
                   TGLMinFilter::miLinearMipmapLinear,
                   true,
                   {GenerateMipmap, TexImage(512, 1024)}},
        UploadCase{
            "BarsWithBuiltMipmaps",
            400,
            540,
            2048,
            TGLMinFilter::miNearestMipmapNearest,
            false,
            {Call("gluBuild2DMipmaps", GL_TEXTURE_2D, GL_RGBA, 512, 1024, GL_RGBA, GL_UNSIGNED_BYTE, Ptr)}},
        UploadCase{"CaptureWithinTheMaximum",
                   1280,
                   1024,
                   2048,
                   TGLMinFilter::miLinear,
                   true,
                   {TexImage(2048, 1024)}},
        UploadCase{"CaptureClampedToTheMaximum",
                   1280,
                   1024,
                   1024,
                   TGLMinFilter::miLinear,
                   false,
                   {TexImage(1024, 1024)}},
        // The scaling is the engine's own, except the exact halving, which GLU filters its own way.
        UploadCase{"HalvedToTheMaximumByGlu",
                   128,
                   128,
                   64,
                   TGLMinFilter::miLinear,
                   false,
                   {ScaleImage(128, 128, 64, 64), TexImage(64, 64)}},
        UploadCase{
            "PowerOfTwoUnscaled", 256, 256, 2048, TGLMinFilter::miNearest, true, {TexImage(256, 256)}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Bitmap32Upload, ReleasedOnceScaledWhenAskedWithTheSamePixelsSent) {
    // Width 6 is stretched to 8 on assignment and height 3 still has to become 4, so the first
    // picture is scaled. 4 x 2 is already a power of two each way and is sent as it is.
    for (const auto& [width, height, scaled] : {std::tuple{6, 3, true}, std::tuple{4, 2, false}}) {
        std::vector<std::vector<uint8_t>> sent;
        for (const bool release : {false, true}) {
            TBitmap source;
            source.SetSize(width, height);
            source.WritableScanLine(1)[4] = 0x90;
            TGLBitmap32 bitmap;
            bitmap.Assign(&source);
            TGLRecorder gl;
            bitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA, release);
            ASSERT_EQ(gl.CallsOf("glTexImage2D").size(), 1u);
            sent.push_back(gl.CallsOf("glTexImage2D")[0]->Pixels);
            // Releasing needs both conditions: the caller asked for it and the upload scaled.
            EXPECT_EQ(bitmap.IsEmpty(), release && scaled)
                << width << " x " << height << ": an image sent as it is stays, a scaled one goes when asked";
        }
        EXPECT_EQ(sent[0], sent[1]) << width << " x " << height;
    }
}

// A 24- or 32-bit bitmap is converted only when its pixels are wanted, and an upload that scales reads its
// rows directly: what is sent must be what scaling the converted pixels sends, in every row order, and
// the picture as it was when assigned. The pictures scale to more than 4 MiB, past the size whose scaling
// is kept for the next picture (that one is compared byte for byte, so converted first).
TEST(Bitmap32Upload, ScalingFromTheBitmapsOwnRowsSendsWhatTheConvertedPixelsGive) {
    for (const int bits : {24, 32})
        for (const bool topDown : {false, true})
            for (const bool reverse : {false, true}) {
                // Varies by column, row and alpha, so that reading a wrong row or mixing up
                // channels changes the bytes sent. The width of 1028 is a multiple of four, which
                // keeps the picture on the direct path.
                const auto colour = [](int x, int y) {
                    return 0x11000000u * uint32_t(x % 3) + 0x10307u * uint32_t(x * 5 + y * 11);
                };
                // Made afresh for each combination, because the end of the loop body modifies it.
                std::unique_ptr<TBitmap> source = LoadBmp(MakeBmp({1028, 513, bits, topDown, {}, colour}));
                const auto upload = [&](bool AConvertFirst) {
                    TGLBitmap32 bitmap;
                    bitmap.SetVerticalReverse(reverse);
                    bitmap.Assign(source.get());
                    if (AConvertFirst) {
                        // Asking for Data() is what forces the conversion here; without this call
                        // both uploads would take the same path and the comparison would prove
                        // nothing.
                        EXPECT_NE(bitmap.Data(), nullptr);
                    }
                    TGLRecorder gl;
                    bitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA, true);
                    EXPECT_TRUE(bitmap.IsEmpty());
                    // Empty when nothing was uploaded, so a missing call fails the comparisons
                    // instead of indexing an empty list.
                    return gl.CallsOf("glTexImage2D").empty() ? std::vector<uint8_t>()
                                                              : gl.CallsOf("glTexImage2D")[0]->Pixels;
                };
                const std::vector<uint8_t> converted = upload(true);
                // 1028 x 513 rises to 2048 x 1024, which is 8 MiB.
                ASSERT_EQ(converted.size(), 2048u * 1024u * 4u);
                EXPECT_EQ(upload(false), converted)
                    << bits << " bits, top-down " << topDown << ", reversed " << reverse;
                // Changed after the assignment: the upload still sends the picture as it was.
                TGLBitmap32 bitmap;
                bitmap.SetVerticalReverse(reverse);
                bitmap.Assign(source.get());
                // Flips a byte after Assign, while the bitmap has not been converted yet. The
                // upload must still send the bytes from before the change.
                source->WritableScanLine(200)[40] ^= 0xFF;
                source->Changed();
                TGLRecorder gl;
                bitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA, true);
                ASSERT_EQ(gl.CallsOf("glTexImage2D").size(), 1u);
                EXPECT_EQ(gl.CallsOf("glTexImage2D")[0]->Pixels, converted)
                    << bits << " bits, changed source";
            }
}

// A small picture with the bytes and size of the one scaled just before reuses its scaling (the scene's
// six materials of one JPEG); every other picture is scaled afresh, and each upload sends the bytes a
// scaling of its own picture gives.
TEST(Bitmap32Upload, APictureLikeTheLastScaledReusesItsScaling) {
    // Marks one byte per row along a diagonal, so pictures with different marks differ in each
    // row. The modulo keeps the offset inside the row when the picture is taller than wide, and
    // the cast wraps values past 255.
    const auto picture = [](int AWidth, int AHeight, uint8_t AMark) {
        TBitmap source;
        source.SetSize(AWidth, AHeight);
        for (int y = 0; y < AHeight; ++y)
            source.WritableScanLine(y)[static_cast<size_t>(y % AWidth) * 3] = static_cast<uint8_t>(AMark + y);
        auto bitmap = std::make_unique<TGLBitmap32>();
        bitmap->Assign(&source);
        return bitmap;
    };
    const auto upload = [](TGLBitmap32& ABitmap, bool ARelease) {
        TGLRecorder gl;
        ABitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA, ARelease);
        EXPECT_EQ(gl.CallsOf("glTexImage2D").size(), 1u);
        return gl.CallsOf("glTexImage2D").empty() ? std::vector<uint8_t>()
                                                  : gl.CallsOf("glTexImage2D")[0]->Pixels;
    };
    // What a scaling from nothing kept sends for each picture.
    const auto fresh = [&](int AWidth, int AHeight, uint8_t AMark) {
        // Dropping the kept scaling first forces this picture to be scaled for itself, which makes
        // the result a reference for the reused ones.
        ReleaseLastScaledImage();
        return upload(*picture(AWidth, AHeight, AMark), false);
    };
    // The order of the steps matters, since each one finds what the step before left. 400 x 540
    // scales to 512 x 1024, or 2 MiB, and is kept. 404 x 540 has the same target size but still
    // needs its own scaling, because the source differs.
    const struct {
        int Width, Height;
        uint8_t Mark;
        bool Release;
        uint64_t Scalings; // 0: the one before is reused
    } sequence[] = {
        {400, 540, 1, true, 1},    // the bars
        {400, 540, 1, true, 0},    // the bars again
        {400, 540, 1, false, 0},   // and again, keeping its pixels
        {400, 540, 2, true, 1},    // one byte differs: its own scaling
        {400, 540, 1, true, 1},    // only the last one is kept
        {404, 540, 1, true, 1},    // another size
        {1280, 1024, 1, false, 1}, // a capture's scaling (8 MiB) is never kept
        {1280, 1024, 1, true, 1},
    };
    // Without this a scaling kept from an earlier test could make the first step count 0 instead
    // of 1.
    ReleaseLastScaledImage();
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& step : sequence) {
        const uint64_t before = TGLBitmap32::ScaleCount();
        std::unique_ptr<TGLBitmap32> bitmap = picture(step.Width, step.Height, step.Mark);
        sent.push_back(upload(*bitmap, step.Release));
        EXPECT_EQ(TGLBitmap32::ScaleCount() - before, step.Scalings)
            << step.Width << " x " << step.Height << " mark " << int(step.Mark);
        // The release request is honoured even when the scaling was reused and none was made.
        EXPECT_EQ(bitmap->IsEmpty(), step.Release);
    }
    // Runs only after the whole sequence: fresh() drops the kept scaling, which would break the
    // reuse being counted if it were called inside the loop above.
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], fresh(sequence[i].Width, sequence[i].Height, sequence[i].Mark)) << "upload " << i;
    // Guards the test itself: if marks 1 and 2 scaled to equal bytes, a wrong reuse would go
    // unnoticed.
    EXPECT_NE(sent[0], sent[3]);
    // Released, nothing is reused.
    ReleaseLastScaledImage();
    const uint64_t before = TGLBitmap32::ScaleCount();
    upload(*picture(400, 540, 1), true);
    EXPECT_EQ(TGLBitmap32::ScaleCount() - before, 1u);
    // Leaves no kept scaling behind for the tests that follow.
    ReleaseLastScaledImage();
}

// A scaling made ahead on another thread is taken by the upload of those very pixels at that size, which
// then sends the same calls with the same bytes as one that scales for itself; any other upload (the
// bitmap changed since, the rows reversed, a smaller maximum texture size) scales its own picture and
// leaves the scaling made ahead waiting, until it is released.
struct PrescaleCase {
    const char* Name;
    int Width, Height;
    // Applies to the upload only; the scaling ahead is made without it.
    int MaxSize;
    bool ModifyAfter, Reverse;
    // Whether the upload uses up the scaling made ahead. It does so only if neither the pixels,
    // the row order nor the target size differ.
    bool Taken;
};

void PrintTo(const PrescaleCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class Bitmap32Prescale : public ::testing::TestWithParam<PrescaleCase> {};

TEST_P(Bitmap32Prescale, TakenOnlyForThosePixelsAtThatSize) {
    const PrescaleCase& c = GetParam();
    const auto colour = [](int x, int y) {
        return 0x10307u * uint32_t(x * 5 + y * 11) + 0x1000000u * uint32_t(y);
    };
    std::unique_ptr<TBitmap> source = LoadBmp(MakeBmp({c.Width, c.Height, 32, false, {}, colour}));
    const auto upload = [&c](TBitmap& ABitmap) {
        TGLBitmap32 bitmap;
        bitmap.SetVerticalReverse(c.Reverse);
        TBitmap copy; // as the sprite's picture holds the one that was prescaled: sharing its pixels
        copy.Assign(&ABitmap);
        bitmap.Assign(&copy);
        TGLRecorder gl;
        gl.SetValue(GL_MAX_TEXTURE_SIZE, {double(c.MaxSize)});
        bitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA, true);
        EXPECT_TRUE(bitmap.IsEmpty());
        // Returns the logged calls together with the pixels, so that both can be compared with an
        // upload that scales for itself.
        return std::pair(gl.Text(), gl.CallsOf("glTexImage2D").empty()
                                        ? std::vector<uint8_t>()
                                        : gl.CallsOf("glTexImage2D")[0]->Pixels);
    };
    ReleaseLastScaledImage();
    std::thread ahead([&source] { PrescaleForUpload(*source); });
    // Joined before the upload, so the scaling is complete here and the waiting case is left to a
    // separate test.
    ahead.join();
    ASSERT_EQ(PrescaledWaiting(), 1u);
    if (c.ModifyAfter) {
        source->WritableScanLine(1)[8] ^= 0xFF;
        // Follows the direct write to the scan line, so that the bitmap is known to differ from
        // the one that was prescaled.
        source->Changed();
    }
    // Read after the scaling ahead has finished, yet the upload is still expected to add one. A
    // scaling made ahead is therefore counted when it is taken, not when it is made.
    const uint64_t before = TGLBitmap32::ScaleCount();
    const auto withPrescaled = upload(*source);
    EXPECT_EQ(TGLBitmap32::ScaleCount() - before, 1u) << "one scaling for the upload, made ahead or not";
    EXPECT_EQ(PrescaledWaiting(), c.Taken ? 0u : 1u);
    // Drops both a scaling still waiting and one kept from the upload, so the second upload has
    // nothing to take and must scale for itself.
    ReleaseLastScaledImage();
    EXPECT_EQ(PrescaledWaiting(), 0u);
    const auto scaledItself = upload(*source);
    EXPECT_EQ(withPrescaled.first, scaledItself.first);
    // Two empty results would compare equal, so a missing upload has to be ruled out first.
    ASSERT_FALSE(scaledItself.second.empty());
    EXPECT_TRUE(withPrescaled.second == scaledItself.second) << "the bytes of the picture as uploaded";
    ReleaseLastScaledImage();
}

// 1028 x 513 is scaled ahead to 2048 x 1024. With a maximum of 1024 the upload needs 1024 x 1024
// instead, so the waiting one does not fit. The 8 x 3 picture covers a result small enough to be
// kept as the last scaled image as well.
INSTANTIATE_TEST_SUITE_P(Bitmap32, Bitmap32Prescale,
                         ::testing::Values(PrescaleCase{"Capture", 1028, 513, 4096, false, false, true},
                                           PrescaleCase{"SmallPicture", 8, 3, 4096, false, false, true},
                                           PrescaleCase{"ChangedSince", 1028, 513, 4096, true, false, false},
                                           PrescaleCase{"RowsReversed", 1028, 513, 4096, false, true, false},
                                           PrescaleCase{"SmallerMaximumTextureSize", 1028, 513, 1024, false,
                                                        false, false}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// An upload that comes while the scaling is still being made waits for it and takes it; one whose
// scaling was given up without being made (never run) scales for itself, without waiting for ever.
TEST(Bitmap32Prescale, AnUploadWaitsForAScalingBeingMadeAndScalesItselfForOneGivenUp) {
    const auto colour = [](int x, int y) { return 0x10203u * uint32_t(x * 7 + y * 3); };
    std::unique_ptr<TBitmap> source = LoadBmp(MakeBmp({1028, 513, 32, false, {}, colour}));
    const auto upload = [&source] {
        TGLBitmap32 bitmap;
        bitmap.Assign(source.get());
        TGLRecorder gl;
        bitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA, true);
        return gl.CallsOf("glTexImage2D").empty() ? std::vector<uint8_t>()
                                                  : gl.CallsOf("glTexImage2D")[0]->Pixels;
    };
    ReleaseLastScaledImage();
    // The reference bytes, scaled while nothing is waiting. At 8 MiB the result is too large to be
    // kept, so the uploads below cannot simply reuse it.
    const std::vector<uint8_t> own = upload();
    ASSERT_EQ(own.size(), 2048u * 1024u * 4u);

    std::vector<uint8_t> waited;
    {
        // Constructing the object already announces the scaling, so it counts as waiting before
        // Run has made it.
        TUploadPrescale prescale(*source);
        ASSERT_EQ(PrescaledWaiting(), 1u);
        std::thread maker([&prescale] {
            // Gives the upload time to arrive before the scaling is made. If the upload comes
            // later all the same, the expectations still hold.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            prescale.Run();
        });
        const uint64_t before = TGLBitmap32::ScaleCount();
        waited = upload();
        // The thread refers to prescale, so it must end before the block destroys that object.
        maker.join();
        EXPECT_EQ(TGLBitmap32::ScaleCount() - before, 1u);
    }
    EXPECT_EQ(PrescaledWaiting(), 0u) << "taken by the upload that waited for it";
    EXPECT_TRUE(waited == own);

    { TUploadPrescale givenUp(*source); }
    // The object was destroyed without Run, but its entry stays listed until an upload comes
    // across it.
    EXPECT_EQ(PrescaledWaiting(), 1u);
    EXPECT_TRUE(upload() == own);
    // The upload has removed the abandoned entry and scaled for itself, with the same bytes as the
    // reference.
    EXPECT_EQ(PrescaledWaiting(), 0u);
    ReleaseLastScaledImage();
}

// Scaling ahead is worthwhile only where the upload would scale these very pixels: 256 x 128 needs
// no scaling, and a width of 6 is redrawn before conversion. Neither may leave an entry waiting.
TEST(Bitmap32Prescale, NothingForPowersOfTwoOrPicturesThatAreDrawn) {
    ReleaseLastScaledImage();
    std::unique_ptr<TBitmap> square =
        LoadBmp(MakeBmp({256, 128, 24, false, {}, [](int, int) { return 7u; }}));
    PrescaleForUpload(*square);
    std::unique_ptr<TBitmap> narrow = LoadBmp(MakeBmp({6, 3, 24, false, {}, [](int, int) { return 7u; }}));
    PrescaleForUpload(*narrow); // 6 pixels: drawn stretched over 8 before it is converted
    EXPECT_EQ(PrescaledWaiting(), 0u);
}

TEST(Bitmap32Upload, EmptyImageSendsNothing) {
    TGLRecorder gl;
    TGLBitmap32 bitmap;
    bitmap.UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA);
    // Log() without a list of names covers all recorded calls, so an empty image must not touch GL
    // at all, not even to query the maximum size.
    EXPECT_TRUE(gl.Log().empty()) << gl.Text();
}

} // namespace
} // namespace vorlgl
