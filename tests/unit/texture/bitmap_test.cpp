/*
 * Pins down how TBitmap reads and writes BMP data, shares pixels between copies, draws onto
 * another bitmap and maps large files. A typical test builds a file with MakeBmp, loads it and
 * compares Pixel, ScanLine or SaveToMemory with values worked out separately. Rows are addressed
 * from the top of the picture whatever order the file stores. A loaded file is written back
 * unchanged until WritableScanLine is called; from then on the bitmap has pixels of its own and
 * saving builds a new file from them. A load that fails must leave the previous picture in place.
 */
#include "base/exceptions.h"
#include "support/picture_fixtures.h"
#include "support/resident_memory.h"
#include "texture/bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>

namespace vorlgl {
namespace {

using test::MakeBmp;
using test::PlaceholderBmp;
using test::TBmpFixture;

// Takes 0xRRGGBB. The casts drop what lies above bit 23, so 0x11223344 gives 0x22, 0x33, 0x44 and
// an alpha byte plays no part in comparisons.
TColorRGB Rgb(uint32_t AValue) {
    return {static_cast<uint8_t>(AValue >> 16), static_cast<uint8_t>(AValue >> 8),
            static_cast<uint8_t>(AValue)};
}

// Stores the low byte first, as BMP headers do: 300 is 0x12C and becomes 2C 01 00 00. Nothing
// checks the range, so AOffset + 4 must not pass the end of the data.
void SetU32(std::vector<uint8_t>& AData, size_t AOffset, uint32_t AValue) {
    for (size_t i = 0; i < 4; ++i)
        AData[AOffset + i] = static_cast<uint8_t>(AValue >> (8 * i));
}

// --- Reading every supported depth, both row orders ------------------------------------------------

struct DepthCase {
    const char* Name;
    int Bits;
    bool TopDown;
    TPixelFormat Format;
};

void PrintTo(const DepthCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// The names become test names, so they must be unique and hold no spaces.
const DepthCase DepthCases[] = {
    {"Bits1BottomUp", 1, false, TPixelFormat::pf1bit},    {"Bits4BottomUp", 4, false, TPixelFormat::pf4bit},
    {"Bits8BottomUp", 8, false, TPixelFormat::pf8bit},    {"Bits8TopDown", 8, true, TPixelFormat::pf8bit},
    {"Bits24BottomUp", 24, false, TPixelFormat::pf24bit}, {"Bits24TopDown", 24, true, TPixelFormat::pf24bit},
    {"Bits32BottomUp", 32, false, TPixelFormat::pf32bit}, {"Bits32TopDown", 32, true, TPixelFormat::pf32bit},
};

class BmpDepth : public ::testing::TestWithParam<DepthCase> {};

// Colour of (x, y) in the fixture: indexed depths go through a palette of distinct colours.
uint32_t ExpectedColour(int ABits, int AX, int AY) {
    // Has to agree with the palette and the indexes the test builds: entry i is 0x102030 * (i +
    // 1). At (6, 2) with sixteen entries the index is 12 and the colour 0xD1A270.
    if (ABits <= 8) {
        const int entries = ABits == 1 ? 2 : 16;
        return 0x102030u * static_cast<uint32_t>((AX + 3 * AY) % entries + 1);
    }
    // Red carries the column and green the row. The products stay below 256 up to column 6 and row
    // 3, so a larger picture would need smaller factors.
    return (static_cast<uint32_t>(AX * 40) << 16) | (static_cast<uint32_t>(AY * 70) << 8) | 0x5Au;
}

TEST_P(BmpDepth, ReadsPixelsInPictureOrder) {
    const DepthCase& c = GetParam();
    const int width = 7; // not a multiple of 8 or 4: rows carry padding, 1- and 4-bit rows end mid-byte
    const int height = 3;
    TBmpFixture fixture{width, height, c.Bits, c.TopDown, {}, nullptr};
    if (c.Bits <= 8) {
        const int entries = c.Bits == 1 ? 2 : 16;
        for (int i = 0; i < entries; ++i)
            fixture.Palette.push_back(0x102030u * static_cast<uint32_t>(i + 1));
        // Captured by value, because entries goes out of scope with this block, before MakeBmp can
        // call the function.
        fixture.Value = [entries](int x, int y) { return static_cast<uint32_t>((x + 3 * y) % entries); };
    } else {
        // Puts 0x80 into the alpha byte, which a 32-bit pixel stores and a 24-bit pixel has no
        // room for.
        fixture.Value = [&c](int x, int y) { return 0x80000000u | ExpectedColour(c.Bits, x, y); };
    }
    TBitmap bitmap;
    const std::vector<uint8_t> file = MakeBmp(fixture);
    bitmap.LoadFromMemory(file.data(), file.size());
    EXPECT_EQ(bitmap.Width(), width);
    EXPECT_EQ(bitmap.Height(), height);
    EXPECT_EQ(bitmap.PixelFormat(), c.Format);
    EXPECT_EQ(bitmap.TopDown(), c.TopDown);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const TColorRGB got = bitmap.Pixel(x, y);
            const TColorRGB want = Rgb(ExpectedColour(c.Bits, x, y));
            EXPECT_TRUE(got == want) << "pixel (" << x << ", " << y << ")";
        }
    if (c.Bits == 32) {
        EXPECT_EQ(bitmap.ScanLine(0)[3], 0x80); // the alpha byte is kept
    }
    if (height > 1) {
        // Rows are reached through the stored order: bottom-up files step backwards in memory.
        const ptrdiff_t step = bitmap.ScanLine(1) - bitmap.ScanLine(0);
        // Rows are padded to a multiple of four bytes: seven 24-bit pixels take 21 bytes,
        // BytesPerLine is 24, and the step is 24 or -24.
        EXPECT_EQ(step, (c.TopDown ? 1 : -1) * static_cast<ptrdiff_t>(bitmap.BytesPerLine()));
    }
    EXPECT_EQ(bitmap.SaveToMemory(), file); // read and not modified: written back byte for byte
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpDepth, ::testing::ValuesIn(DepthCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Bmp, PlaceholderIsOneByThreeWhite) {
    const std::vector<uint8_t> file = PlaceholderBmp();
    // 14 bytes of file header, 40 of information header and three rows of three colour bytes plus
    // one of padding.
    ASSERT_EQ(file.size(), 66u);
    TBitmap bitmap;
    bitmap.LoadFromMemory(file.data(), file.size());
    EXPECT_EQ(bitmap.Width(), 1);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
    for (int y = 0; y < 3; ++y)
        EXPECT_TRUE(bitmap.Pixel(0, y) == Rgb(0xFFFFFF));
}

TEST(Bmp, WritesTheBmpLayoutOfTheStoredPlaceholder) {
    // A new 1 x 3 white 24-bit bitmap written out is exactly the placeholder file.
    TBitmap bitmap;
    // No format is set first, so this also relies on a new bitmap having 24 bits per pixel.
    bitmap.SetSize(1, 3);
    // Three bytes per row are set. The fourth is padding and takes part in the comparison, so
    // SetSize has to leave it as the placeholder file has it.
    for (int y = 0; y < 3; ++y)
        std::memset(bitmap.WritableScanLine(y), 0xFF, 3);
    EXPECT_EQ(bitmap.SaveToMemory(), PlaceholderBmp());
}

TEST(Bmp, ReadPixelsWrittenToLandInThePictureAndItsCopies) {
    // The rows of a file read are kept inside the file's bytes until the first write moves them out.
    for (const bool topDown : {false, true}) {
        // The largest factor is 5, which gives 0x50A0F0, so no channel carries into the next.
        const std::vector<uint8_t> file = MakeBmp({3, 2, 24, topDown, {}, [](int x, int y) {
                                                       return static_cast<uint32_t>(0x102030 * (x + 3 * y));
                                                   }});
        TBitmap bitmap;
        bitmap.LoadFromMemory(file.data(), file.size());
        TBitmap copy;
        // Taken before the write below, so that the write has a copy it could wrongly reach.
        copy.Assign(&bitmap);
        EXPECT_EQ(copy.SaveToMemory(), file) << "a copy of a file read is written back as that file";

        // This call, and not the assignments after it, is what moves the rows out of the file's
        // bytes.
        uint8_t* row = bitmap.WritableScanLine(1);
        row[3] = 0x01; // pixel (1, 1): blue, green, red
        row[4] = 0x02;
        row[5] = 0x03;
        EXPECT_TRUE(bitmap.Pixel(1, 1) == Rgb(0x030201)) << topDown;
        // The other five pixels show that the move took the whole picture along and not just row
        // 1.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                if (x != 1 || y != 1) {
                    EXPECT_TRUE(bitmap.Pixel(x, y) == Rgb(0x102030 * (x + 3 * y))) << x << ", " << y;
                }
        EXPECT_TRUE(copy.Pixel(1, 1) == Rgb(0x102030 * 4)) << "the copy is its own";

        // If the write had not discarded the kept file, the old bytes would be returned here.
        const std::vector<uint8_t> written = bitmap.SaveToMemory();
        EXPECT_NE(written, file);
        TBitmap reread;
        reread.LoadFromMemory(written.data(), written.size());
        EXPECT_TRUE(reread.Pixel(1, 1) == Rgb(0x030201));
        EXPECT_TRUE(reread.Pixel(2, 0) == Rgb(0x102030 * 2));
    }
}

// Sharing is shown by equal ScanLine addresses; equal contents would prove nothing, as two
// separate buffers can hold the same bytes.
TEST(Bmp, CopiesShareTheirPixelsUntilEitherIsWritten) {
    const std::vector<uint8_t> file = MakeBmp(
        {4, 3, 32, false, {}, [](int x, int y) { return static_cast<uint32_t>(0x010203 * (x + 4 * y)); }});
    TBitmap original;
    original.LoadFromMemory(file.data(), file.size());
    TBitmap copy;
    copy.Assign(&original);
    EXPECT_EQ(copy.ScanLine(0), original.ScanLine(0)) << "one set of pixels for both";
    std::unique_ptr<TGraphic> clone = original.Clone();
    // Clone returns the base class; the cast holds because the clone of a TBitmap is a TBitmap.
    EXPECT_EQ(static_cast<TBitmap*>(clone.get())->ScanLine(2), original.ScanLine(2));

    copy.WritableScanLine(2)[0] = 0xEE; // the copy takes pixels of its own, the others keep theirs
    // Row 0 was not written and has moved all the same: the whole picture is copied, not a single
    // row.
    EXPECT_NE(copy.ScanLine(0), original.ScanLine(0));
    EXPECT_EQ(copy.ScanLine(2)[0], 0xEE);
    EXPECT_EQ(original.SaveToMemory(), file);
    EXPECT_EQ(clone->SaveToMemory(), file);
    EXPECT_TRUE(copy.Pixel(1, 1) == Rgb(0x010203 * 5)) << "the rest of the copy is unchanged";

    // The original still shares its pixels with the clone at this point, so the write has to part
    // the two.
    original.WritableScanLine(0)[0] = 0x11; // the same from the other side
    EXPECT_EQ(clone->SaveToMemory(), file);
    // Destroying the clone must not take the original's pixels with it.
    clone.reset();
    EXPECT_EQ(original.ScanLine(0)[0], 0x11);
}

TEST(Bmp, FilesWrittenAndReadPieceByPieceMatchTheWholeImages) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/vorlgl-bitmap-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/scr.bmp";
    // Rows with and without padding, an indexed depth written as 24 bits, a file image kept whole.
    TBitmap padded24;
    // Nine colour bytes per row are padded to 12. Byte 8 of row 4 is the last colour byte before
    // the padding, in the bottom row.
    padded24.SetSize(3, 5);
    padded24.WritableScanLine(4)[8] = 0x7F;
    TBitmap wide32;
    // Seven 32-bit pixels fill 28 bytes exactly, so there is no padding, and byte 27 is the last
    // one of the row.
    wide32.SetPixelFormat(TPixelFormat::pf32bit);
    wide32.SetSize(7, 2);
    wide32.WritableScanLine(0)[27] = 0x42;
    const std::vector<uint8_t> indexedFile = MakeBmp(
        {5, 2, 4, false, {0xFF0000, 0x00FF00}, [](int x, int) { return static_cast<uint32_t>(x & 1); }});
    TBitmap indexed;
    indexed.LoadFromMemory(indexedFile.data(), indexedFile.size());
    // Asking for a writable row is enough to make this one save as 24 bits, although no byte is
    // changed. The bitmap it was assigned from must go on saving its 4-bit file.
    TBitmap indexedWritten;
    indexedWritten.Assign(&indexed);
    indexedWritten.WritableScanLine(0);
    // Pairs a bitmap with the format expected once its saved file is read back.
    const std::pair<const TBitmap*, TPixelFormat> cases[] = {{&padded24, TPixelFormat::pf24bit},
                                                             {&wide32, TPixelFormat::pf32bit},
                                                             {&indexed, TPixelFormat::pf4bit},
                                                             {&indexedWritten, TPixelFormat::pf24bit}};
    for (const auto& [bitmap, format] : cases) {
        const std::vector<uint8_t> whole = bitmap->SaveToMemory();
        // The same path is written again for the next bitmap, so a longer file must not leave its
        // tail behind. The checks in this loop are non-fatal, which lets the cleanup below run
        // after a mismatch.
        bitmap->SaveToFile(path);
        EXPECT_EQ(ReadWholeFile(path), whole) << bitmap->Width() << " x " << bitmap->Height();
        TBitmap reread;
        reread.LoadFromFile(path);
        EXPECT_EQ(reread.SaveToMemory(), whole) << "read back whole";
        EXPECT_EQ(reread.PixelFormat(), format);
    }
    // rmdir removes a folder only when it is empty, so the file goes first.
    std::remove(path.c_str());
    rmdir(pattern);
}

TEST(Bmp, WrittenThirtyTwoBitKeepsAlphaAndIndexedIsWrittenAsTwentyFour) {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf32bit);
    source.SetSize(3, 2);
    // Blue, green and alpha vary with the position, alpha from 0 to 21, so a lost alpha byte or
    // swapped rows would show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = source.WritableScanLine(y) + 4 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 200;
            p[3] = static_cast<uint8_t>(10 * x + y);
        }
    const std::vector<uint8_t> file = source.SaveToMemory();
    TBitmap copy;
    copy.LoadFromMemory(file.data(), file.size());
    ASSERT_EQ(copy.PixelFormat(), TPixelFormat::pf32bit);
    // Twelve bytes are three pixels with their alpha. ScanLine counts from the top in both
    // bitmaps, so the order in which they store their rows does not matter.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(copy.ScanLine(y), source.ScanLine(y), 12), 0) << "row " << y;

    const std::vector<uint8_t> indexedFile = MakeBmp(
        {5, 2, 4, false, {0xFF0000, 0x00FF00}, [](int x, int) { return static_cast<uint32_t>(x & 1); }});
    TBitmap indexed;
    indexed.LoadFromMemory(indexedFile.data(), indexedFile.size());
    indexed.WritableScanLine(0); // once written to: from now on the pixels are written, not the old file
    const std::vector<uint8_t> written = indexed.SaveToMemory();
    TBitmap reread;
    reread.LoadFromMemory(written.data(), written.size());
    EXPECT_EQ(reread.PixelFormat(), TPixelFormat::pf24bit);
    // Row 1 is not the row asked for above, so this shows that the whole indexed picture was
    // expanded through its palette.
    for (int x = 0; x < 5; ++x)
        EXPECT_TRUE(reread.Pixel(x, 1) == Rgb(x & 1 ? 0x00FF00 : 0xFF0000)) << x;
}

// The pixel offset 32 is 14 + 12 + 2 * 3, which leaves room for two colours although 8 bits could
// index 256. Rows are three indexes and one byte of padding, bottom row first, so the top row 1,
// 0, 1 reads white, red, white.
TEST(Bmp, CoreHeaderAndPlainBitfieldsAreRead) {
    // A 12-byte header with 16-bit sizes and a colour table of three-byte entries.
    const std::vector<uint8_t> core{
        'B', 'M', 40,  0,   0,   0,   0, 0, 0, 0, 32, 0, 0, 0, // file header
        12,  0,   0,   0,   3,   0,   2, 0, 1, 0, 8,  0,       // core header: 3 x 2, 8 bits
        0,   0,   255, 255, 255, 255,                          // red, white
        0,   1,   0,   0,   1,   0,   1, 0};                   // bottom row, top row
    TBitmap bitmap;
    bitmap.LoadFromMemory(core.data(), core.size());
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_TRUE(bitmap.Pixel(0, 0) == Rgb(0xFFFFFF));
    EXPECT_TRUE(bitmap.Pixel(1, 0) == Rgb(0xFF0000));
    EXPECT_TRUE(bitmap.Pixel(1, 1) == Rgb(0xFFFFFF));

    // 32 bits with masks that spell the plain blue, green, red, alpha order are uncompressed rows.
    std::vector<uint8_t> masked =
        MakeBmp({2, 1, 32, false, {}, [](int x, int) { return x ? 0x11223344u : 0x55667788u; }});
    // Byte 30 of the file is the compression field. The masks it announces follow the headers at
    // byte 14 + 40 = 54 and push the pixels from there to 66, so the pixel offset at byte 10 has
    // to be changed too.
    SetU32(masked, 30, 3); // BI_BITFIELDS
    // Read low byte first, these are red 0x00FF0000, green 0x0000FF00 and blue 0x000000FF, with
    // the fourth byte of a pixel left to alpha.
    const uint8_t masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    masked.insert(masked.begin() + 54, masks, masks + 12);
    SetU32(masked, 10, 66);
    // The bitmap still holds the 8-bit picture, so the load also has to replace its size, format
    // and palette.
    bitmap.LoadFromMemory(masked.data(), masked.size());
    EXPECT_TRUE(bitmap.Pixel(1, 0) == Rgb(0x223344));
    masked[54] = 0xFF; // red in the low byte: not the layout this reader keeps
    EXPECT_THROW(bitmap.LoadFromMemory(masked.data(), masked.size()), EInvalidGraphic);
}

// --- Bad input ------------------------------------------------------------------------------------

struct BadCase {
    const char* Name;
    // Damages a placeholder file in place, so whatever it does not touch stays valid.
    std::function<void(std::vector<uint8_t>&)> Spoil;
    // Part of the exception text. It tells which check refused the file, where the exception type
    // alone would not.
    const char* Problem;
};

void PrintTo(const BadCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Used where a colour table is needed, which the 24-bit placeholder does not have.
std::vector<uint8_t> EightBitFixture() {
    return MakeBmp(
        {4, 2, 8, false, {0x000000, 0xFFFFFF}, [](int x, int) { return static_cast<uint32_t>(x & 1); }});
}

// Offsets count from the start of the file: 10 pixel data offset, 14 header size, 18 width, 22
// height, 28 bits per pixel, 30 compression. The placeholder has 12 bytes of pixels in rows of
// four, so height 4 needs 16, and dropping a byte leaves 11. Height 0x80000000 is the lowest int;
// a negative height means top-down rows, but this one has no positive counterpart to turn it into.
const BadCase BadCases[] = {
    {"TooShort", [](auto& d) { d.resize(10); }, "cannot hold the file and information headers"},
    {"NoSignature", [](auto& d) { d[1] = 'A'; }, "does not start with \"BM\""},
    {"HeaderPastEnd", [](auto& d) { SetU32(d, 14, 4000); }, "information header of 4000 bytes"},
    {"UnknownHeaderSize", [](auto& d) { SetU32(d, 14, 20); }, "information header size 20"},
    {"SixteenBits", [](auto& d) { d[28] = 16; }, "16 bits per pixel are not supported"},
    {"RunLengthEncoded", [](auto& d) { SetU32(d, 30, 1); }, "compression method 1"},
    {"NegativeWidth", [](auto& d) { SetU32(d, 18, 0xFFFFFFFF); }, "negative width"},
    {"AbsurdSize", [](auto& d) { SetU32(d, 18, 60000), SetU32(d, 22, 60000); },
     "60000 x 60000 pixels is larger"},
    {"LowestHeight", [](auto& d) { SetU32(d, 22, 0x80000000u); }, "is larger than supported"},
    {"TallerThanItsPixels", [](auto& d) { SetU32(d, 22, 4); }, "need 16 bytes of pixel data, 12 are there"},
    {"TruncatedRow", [](auto& d) { d.pop_back(); }, "need 12 bytes of pixel data, 11 are there"},
    {"OffsetPastEnd", [](auto& d) { SetU32(d, 10, 100000); }, "0 are there"},
    {"OffsetInsideHeaders", [](auto& d) { SetU32(d, 10, 30); },
     "pixel data offset 30 lies inside the headers"},
};

class BmpBadInput : public ::testing::TestWithParam<BadCase> {};

// A load has to finish its checks before it touches the bitmap: after a refusal the size, the
// bytes written out and the number of change events must be as if it had not been tried.
TEST_P(BmpBadInput, RaisesAndKeepsThePreviousPicture) {
    std::vector<uint8_t> file = PlaceholderBmp();
    GetParam().Spoil(file);
    TBitmap bitmap;
    const std::vector<uint8_t> good = PlaceholderBmp();
    bitmap.LoadFromMemory(good.data(), good.size());
    int changes = 0;
    // Attached after the good load, so the count covers the refused one alone.
    bitmap.OnChange = [&](TObject*) { ++changes; };
    try {
        bitmap.LoadFromMemory(file.data(), file.size());
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        // With position 0 rfind can match at the start alone, which makes this a prefix test.
        EXPECT_EQ(e.Message().rfind("Invalid BMP picture: ", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find(GetParam().Problem), std::string::npos) << e.Message();
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bitmap.Width(), 1);
    EXPECT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.SaveToMemory(), good);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpBadInput, ::testing::ValuesIn(BadCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Bmp, ColourTableThatDoesNotFitIsRefused) {
    std::vector<uint8_t> tooMany = EightBitFixture();
    // Byte 46 holds the number of colours used. Eight bits can index 256 entries, so 300 is too
    // many.
    SetU32(tooMany, 46, 300);
    std::vector<uint8_t> truncated = EightBitFixture();
    // Leaves one colour entry of four bytes and a single byte of the second.
    truncated.resize(14 + 40 + 5);
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromMemory(tooMany.data(), tooMany.size()), EInvalidGraphic);
    EXPECT_THROW(bitmap.LoadFromMemory(truncated.data(), truncated.size()), EInvalidGraphic);
    // One bit per pixel makes a huge claim cheap in bytes; the size limit refuses it before allocating.
    std::vector<uint8_t> huge = MakeBmp({8, 1, 1, false, {0, 0xFFFFFF}, [](int, int) { return 0u; }});
    // At one bit per pixel 65535 columns take 8192 bytes, so 65535 rows would need about 512 MiB,
    // far more than the 1000 bytes added below.
    SetU32(huge, 18, 65535);
    SetU32(huge, 22, 65535);
    huge.resize(huge.size() + 1000);
    EXPECT_THROW(bitmap.LoadFromMemory(huge.data(), huge.size()), EInvalidGraphic);
    // A side is limited on its own too: one row of 70000 pixels is refused although its area is
    // small.
    EXPECT_THROW(bitmap.SetSize(70000, 1), EInvalidGraphic);
    // None of the refused calls may leave a size or pixels behind.
    EXPECT_TRUE(bitmap.Empty());
}

// No bytes at all count as an empty picture, unlike a file of ten bytes, which raises. The 2 x 2
// size set first shows that such a load also clears what was there.
TEST(Bmp, NoBytesGiveAnEmptyBitmap) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.LoadFromMemory(nullptr, 0);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_TRUE(bitmap.SaveToMemory().empty());
    // Without rows even index 0 is out of range.
    EXPECT_THROW(bitmap.ScanLine(0), EListError);
}

// --- Drawing --------------------------------------------------------------------------------------

TEST(BitmapDraw, StretchFillsTheWholeTarget) {
    // Three columns drawn over four: every target pixel is covered, columns map to 0, 0, 1, 2.
    const uint32_t colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x102030, 0x405060, 0x708090}};
    const std::vector<uint8_t> file =
        MakeBmp({3, 2, 24, false, {}, [&](int x, int y) { return colours[y][x]; }});
    TBitmap source;
    source.LoadFromMemory(file.data(), file.size());
    for (TPixelFormat target : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap canvas;
        canvas.SetPixelFormat(target);
        canvas.SetSize(4, 2);
        // BytesPerLine covers the alpha bytes and any padding as well as the colours.
        for (int y = 0; y < 2; ++y)
            std::memset(canvas.WritableScanLine(y), 0xAB, canvas.BytesPerLine()); // a colour the source lacks
        source.Draw(canvas, TRect{0, 0, 4, 2});
        // Column x takes source column x * 3 / 4, cut to an integer.
        const int column[4] = {0, 0, 1, 2};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_TRUE(canvas.Pixel(x, y) == Rgb(colours[y][column[x]])) << x << ", " << y;
        // A 24-bit source has no alpha to give, so drawing has to replace the 0xAB filled in above
        // with 255. The offset is the alpha byte of column 3.
        if (target == TPixelFormat::pf32bit) {
            EXPECT_EQ(canvas.ScanLine(1)[4 * 3 + 3], 255);
        }
    }
}

TEST(BitmapDraw, UnscaledTwentyFourBitsClippedOnBothSides) {
    // Drawn at its own size, partly off the canvas on every side: each pixel lands one to one.
    const auto colour = [](int x, int y) { return static_cast<uint32_t>(0x030201 * (1 + x + 5 * y)); };
    const std::vector<uint8_t> file = MakeBmp({5, 4, 24, false, {}, colour});
    TBitmap source;
    source.LoadFromMemory(file.data(), file.size());
    TBitmap canvas;
    canvas.SetSize(4, 3);
    // Right and bottom are exclusive, so the rectangle is 5 x 4, the size of the source. Two
    // columns fall off the left and one row off the top, and canvas pixel (0, 0) shows source
    // pixel (2, 1).
    source.Draw(canvas, TRect{-2, -1, 3, 3});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Column 3 lies to the right of the rectangle and keeps the black a newly sized bitmap
            // starts with.
            const TColorRGB expected = x < 3 ? Rgb(colour(x + 2, y + 1)) : Rgb(0);
            EXPECT_TRUE(canvas.Pixel(x, y) == expected) << x << ", " << y;
        }
}

TEST(BitmapDraw, IndexedSourceClippedToTheCanvas) {
    // Red on the diagonal, white elsewhere; stored top-down.
    const std::vector<uint8_t> file = MakeBmp(
        {2, 2, 1, true, {0xFF0000, 0xFFFFFF}, [](int x, int y) { return static_cast<uint32_t>(x ^ y); }});
    TBitmap source;
    source.LoadFromMemory(file.data(), file.size());
    const TColorRGB red = Rgb(0xFF0000), white = Rgb(0xFFFFFF), black = Rgb(0);

    // A 4 x 4 rectangle from (-1, -1): each source pixel covers 2 x 2, the first row and column lie off
    // the canvas.
    TBitmap canvas;
    canvas.SetSize(3, 3);
    // Canvas column x takes source column (x + 1) * 2 / 4, which is 0, 1, 1 for the three columns;
    // rows follow the same rule.
    source.Draw(canvas, TRect{-1, -1, 3, 3});
    const TColorRGB expected[3][3] = {{red, white, white}, {white, red, red}, {white, red, red}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(canvas.Pixel(x, y) == expected[y][x]) << x << ", " << y;

    // From (1, 1): only the source's top-left pixel lands on the canvas; the rest stays untouched.
    TBitmap partial;
    partial.SetSize(3, 3);
    // Canvas positions 1 and 2 are 0 and 1 within a rectangle four wide, and both map to source
    // position 0.
    source.Draw(partial, TRect{1, 1, 5, 5});
    EXPECT_TRUE(partial.Pixel(0, 0) == black);
    EXPECT_TRUE(partial.Pixel(0, 2) == black);
    EXPECT_TRUE(partial.Pixel(1, 1) == red);
    EXPECT_TRUE(partial.Pixel(2, 2) == red);

    // A palette-based target is refused with an exception; the draws above went to 24-bit
    // canvases.
    TBitmap indexedCanvas;
    indexedCanvas.SetPixelFormat(TPixelFormat::pf8bit);
    indexedCanvas.SetSize(2, 2);
    EXPECT_THROW(source.Draw(indexedCanvas, TRect{0, 0, 2, 2}), EInvalidGraphic);
}

TEST(BitmapDraw, ConvertingToTwentyFourBitsKeepsTheColours) {
    const std::vector<uint8_t> file =
        MakeBmp({5, 3, 8, false, {0x112233, 0x445566, 0x778899}, [](int x, int y) {
                     return static_cast<uint32_t>((x + y) % 3);
                 }});
    TBitmap bitmap;
    bitmap.LoadFromMemory(file.data(), file.size());
    TBitmap converted;
    converted.Assign(&bitmap);
    // Changing the format of a bitmap that holds a picture converts the pixels and drops the
    // palette. The source of the copy must keep its indexed pixels, since the loop below reads the
    // expected colours from it.
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_TRUE(converted.Palette().empty());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(converted.Pixel(x, y) == bitmap.Pixel(x, y));
}

// --- Large files mapped rather than read -----------------------------------------------------------

// A 32-bit picture of AWidth x AHeight whose every pixel differs from its neighbours.
std::vector<uint8_t> PatternBmp(int AWidth, int AHeight) {
    // The products are unsigned, so an overflow wraps and is well defined. The mask clears the top
    // byte, the alpha of a 32-bit pixel.
    return MakeBmp({AWidth, AHeight, 32, false, {}, [](int x, int y) {
                        return static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) & 0xFFFFFFu;
                    }});
}

struct MappingCase {
    const char* Name;
    // Whether a TMapPictureFiles object exists while the file is loaded.
    bool InScope;
    int Width, Height; // 640 x 480 x 4 bytes is over the megabyte from which files are mapped
    // Mapping takes both the permission and the size: 640 * 480 * 4 is 1228800 bytes, 64 * 48 * 4
    // is 12288.
    bool Mapped;
};

TEST(BmpMapping, OnlyLargeFilesLoadedWhileAllowedAreMapped) {
    char pattern[] = "/tmp/vorlgl-mapped-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/scr.bmp";
    const MappingCase cases[] = {{"large, allowed", true, 640, 480, true},
                                 {"large, not allowed", false, 640, 480, false},
                                 {"small, allowed", true, 64, 48, false}};
    for (const MappingCase& c : cases) {
        const std::vector<uint8_t> file = PatternBmp(c.Width, c.Height);
        WriteWholeFile(path, file);
        // Declared inside the loop, so a mapping from one case is gone before the next case
        // rewrites the same path.
        TBitmap bitmap;
        {
            // Held by pointer so that it can be left out. It is destroyed with this block, and the
            // checks that follow show that a bitmap stays mapped without it.
            std::unique_ptr<TMapPictureFiles> allowed;
            if (c.InScope)
                allowed = std::make_unique<TMapPictureFiles>();
            bitmap.LoadFromFile(path);
        }
        EXPECT_EQ(bitmap.Mapped(), c.Mapped) << c.Name;
        EXPECT_EQ(bitmap.SaveToMemory(), file) << c.Name;
        TBitmap expected;
        expected.LoadFromMemory(file.data(), file.size());
        // The first, middle and last rows; with bottom-up storage row 0 lies at the far end of the
        // file.
        for (int y : {0, c.Height / 2, c.Height - 1})
            EXPECT_EQ(std::memcmp(bitmap.ScanLine(y), expected.ScanLine(y), size_t(c.Width) * 4), 0)
                << c.Name << ", row " << y;
    }
    // The permission must not outlast the objects that gave it.
    EXPECT_FALSE(TMapPictureFiles::Active());
    std::remove(path.c_str());
    rmdir(pattern);
}

TEST(BmpMapping, AMappedBitmapOutlivesItsFileLetsItsPagesGoAndCopiesOnWrite) {
    char pattern[] = "/tmp/vorlgl-mapped-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/scr.bmp";
    const std::vector<uint8_t> file = PatternBmp(640, 480);
    WriteWholeFile(path, file);
    TBitmap bitmap;
    {
        TMapPictureFiles allowed;
        bitmap.LoadFromFile(path);
    }
    // Fatal, because the page counts below mean nothing for pixels held in ordinary memory.
    ASSERT_TRUE(bitmap.Mapped());
    // The file and its folder go, as after the hand-off: the pixels stay readable.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(rmdir(pattern), 0);
    TBitmap expected;
    expected.LoadFromMemory(file.data(), file.size());
    // Besides comparing, this reads through the 480 rows and so brings their pages into memory,
    // which the page counts below rely on.
    auto sameRows = [&](const TBitmap& ABitmap) {
        for (int y = 0; y < 480; ++y)
            if (std::memcmp(ABitmap.ScanLine(y), expected.ScanLine(y), 640 * 4) != 0)
                return false;
        return true;
    };
    // Has to come before the first page count, as pages are loaded when they are first read. The
    // pixels take 1200 KiB, so a count of at least 1000 leaves some slack.
    EXPECT_TRUE(sameRows(bitmap));
    // Read, the pages are the process's; released, they are not, and read again they are the same.
    EXPECT_GE(test::ResidentKbOfMapping(bitmap.ScanLine(0)), 1000);
    bitmap.ReleaseFilePages();
    // ScanLine hands out an address without reading through it, so asking for it does not bring a
    // page back.
    EXPECT_EQ(test::ResidentKbOfMapping(bitmap.ScanLine(0)), 0);
    EXPECT_TRUE(sameRows(bitmap));

    // Written out, the file is the same, and the pages the writing read are let go again.
    char outPattern[] = "/tmp/vorlgl-mapped-XXXXXX";
    ASSERT_NE(mkdtemp(outPattern), nullptr);
    const std::string out = std::string(outPattern) + "/again.bmp";
    // The comparison before this has made the pages resident again, so the zero checked afterwards
    // is the work of SaveToFile.
    bitmap.SaveToFile(out);
    EXPECT_EQ(ReadWholeFile(out), file);
    EXPECT_EQ(test::ResidentKbOfMapping(bitmap.ScanLine(0)), 0);
    std::remove(out.c_str());
    rmdir(outPattern);

    // A copy shares the mapping; written to, it takes rows of its own and the original is untouched.
    TBitmap copy;
    copy.Assign(&bitmap);
    EXPECT_TRUE(copy.Mapped());
    EXPECT_EQ(copy.ScanLine(7), bitmap.ScanLine(7));
    // Flipping all bits changes the byte whatever it was, so the two rows are sure to differ.
    copy.WritableScanLine(7)[0] ^= 0xFF;
    copy.Changed();
    EXPECT_FALSE(copy.Mapped());
    EXPECT_TRUE(bitmap.Mapped());
    EXPECT_NE(copy.ScanLine(7)[0], bitmap.ScanLine(7)[0]);
    // Row 8 was not written, but it has to come along when the copy leaves the mapping.
    EXPECT_EQ(std::memcmp(copy.ScanLine(8), bitmap.ScanLine(8), 640 * 4), 0);
    EXPECT_TRUE(sameRows(bitmap));
    // Resized, the bitmap leaves the file too.
    bitmap.SetSize(3, 3);
    EXPECT_FALSE(bitmap.Mapped());
}

} // namespace
} // namespace vorlgl
