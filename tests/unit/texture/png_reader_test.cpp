// PNG screenshots decoded into the capture layout: every colour type and depth a screenshot service
// may write, upright, and malformed files refused with a message.
#include "texture/png_reader.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>
#include <png.h>

#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

// 4 x 3 pixels, each of its own colour: a flip or mirror shows.
constexpr int cWidth = 4, cHeight = 3;
// Values are 0xRRGGBB, rows from the top. The red bytes alone also differ when the picture is
// flipped or mirrored, so the grey encodings can reuse this table.
const uint32_t cPixels[cHeight][cWidth] = {
    {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
    {0x000000, 0x808080, 0xFFFF00, 0x00FFFF},
    {0xFF00FF, 0x102030, 0x405060, 0x708090},
};

// Both the encoder and the expected values go through here, so no luminance weighting is involved:
// 0x102030 becomes grey 0x10.
uint8_t Grey(uint32_t ARgb) {
    return static_cast<uint8_t>((ARgb >> 16) & 0xFF); // the grey pictures are written from the red byte
}

// Name becomes the test's suffix, so it must be unique and fit an identifier. BitDepth is 8 or 16
// here: EncodePng lays out whole bytes per sample and does not pack smaller depths.
struct TPngCase {
    const char* Name;
    int ColorType;
    int BitDepth;
    bool Interlaced;
};

/// The picture of cPixels in the given PNG encoding, written with libpng's own encoder.
std::vector<uint8_t> EncodePng(const TPngCase& ACase) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the first pass. A libpng error in a later call jumps back here with a
    // nonzero value, which records a failure and yields an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    // libpng hands over the encoded bytes piece by piece; the pointer to out travels as its io
    // pointer. The lambda captures nothing, as it must convert to a plain C function pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp APng, png_bytep AData, png_size_t ASize) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(APng));
            bytes->insert(bytes->end(), AData, AData + ASize);
        },
        nullptr);
    png_set_IHDR(png, info, cWidth, cHeight, ACase.BitDepth, ACase.ColorType,
                 ACase.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // One palette entry per pixel in row order, twelve in all, so a pixel's index is simply its
    // position. The palette has to be set before png_write_info, which writes it out.
    std::vector<png_color> palette;
    if (ACase.ColorType == PNG_COLOR_TYPE_PALETTE) {
        for (const auto& row : cPixels)
            for (uint32_t rgb : row)
                palette.push_back({static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                                   static_cast<png_byte>(rgb)});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    if (ACase.BitDepth == 16)
        png_set_swap(png); // the rows below hold 16-bit samples in this machine's order
    // Must agree with the number of samples the switch below produces for each colour type;
    // palette and plain grey have one.
    const int channels = ACase.ColorType == PNG_COLOR_TYPE_RGB          ? 3
                         : ACase.ColorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : ACase.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                        : 1;
    const int bytesPerSample = ACase.BitDepth == 16 ? 2 : 1;
    std::vector<std::vector<uint8_t>> rows(cHeight, std::vector<uint8_t>(cWidth * channels * bytesPerSample));
    for (int y = 0; y < cHeight; ++y)
        for (int x = 0; x < cWidth; ++x) {
            const uint32_t rgb = cPixels[y][x];
            std::vector<uint8_t> samples;
            switch (ACase.ColorType) {
            case PNG_COLOR_TYPE_PALETTE:
                // The pixel at x 1, y 2 gets index 2 * 4 + 1 = 9, and palette entry 9 is its
                // colour 0x102030.
                samples = {static_cast<uint8_t>(y * cWidth + x)};
                break;
            case PNG_COLOR_TYPE_GRAY:
                samples = {Grey(rgb)};
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                samples = {Grey(rgb), 0xFF};
                break;
            default:
                samples = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb)};
                // Alpha is fully opaque, so the colours expected after decoding are the same as
                // without an alpha channel.
                if (ACase.ColorType == PNG_COLOR_TYPE_RGB_ALPHA)
                    samples.push_back(0xFF);
            }
            uint8_t* to = rows[y].data() + size_t(x) * channels * bytesPerSample;
            for (uint8_t sample : samples) {
                if (bytesPerSample == 2) {
                    // Multiplying by 257 repeats the byte: 0x80 becomes 0x8080 and 0xFF becomes
                    // 0xFFFF. Reducing to 8 bits gives the original back, whether by rounding or
                    // by dropping the low byte. As both bytes are equal, byte order cannot alter
                    // these samples.
                    const uint16_t wide = static_cast<uint16_t>(sample * 257);
                    std::memcpy(to, &wide, 2);
                    to += 2;
                } else {
                    *to++ = sample;
                }
            }
        }
    // png_write_image wants the whole picture as row pointers, and goes over it several times when
    // interlaced. The rows must not be resized from here on.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

class PngDecoding : public ::testing::TestWithParam<TPngCase> {};

TEST_P(PngDecoding, GivesThePictureUprightInTheCaptureLayout) {
    const TPngCase& encoding = GetParam();
    const std::vector<uint8_t> file = EncodePng(encoding);
    // The signature check has to accept each encoding before the decoder is tried on it.
    ASSERT_TRUE(IsPngData(file.data(), file.size()));
    TBitmap bitmap;
    DecodePng(file.data(), file.size(), bitmap);
    // Fatal checks, since the loops below read pixels at these dimensions.
    ASSERT_EQ(bitmap.Width(), cWidth);
    ASSERT_EQ(bitmap.Height(), cHeight);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    // Grey files hold the red byte alone, so all three decoded channels are expected to equal it.
    const bool grey =
        encoding.ColorType == PNG_COLOR_TYPE_GRAY || encoding.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    for (int y = 0; y < cHeight; ++y)
        for (int x = 0; x < cWidth; ++x) {
            const uint32_t rgb = cPixels[y][x];
            // Four bytes per pixel in the order blue, green, red, unused, with ScanLine(0) the top
            // row. 0x102030 is expected as 30 20 10 00, and as 10 10 10 00 from a grey file. The
            // last byte is 0 even where the file's alpha was 0xFF.
            const uint8_t* pixel = bitmap.ScanLine(y) + x * 4;
            const uint8_t red = grey ? Grey(rgb) : static_cast<uint8_t>(rgb >> 16);
            const uint8_t green = grey ? Grey(rgb) : static_cast<uint8_t>(rgb >> 8);
            const uint8_t blue = grey ? Grey(rgb) : static_cast<uint8_t>(rgb);
            EXPECT_EQ(pixel[0], blue) << "blue at " << x << "," << y;
            EXPECT_EQ(pixel[1], green) << "green at " << x << "," << y;
            EXPECT_EQ(pixel[2], red) << "red at " << x << "," << y;
            EXPECT_EQ(pixel[3], 0) << "the unused byte at " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Encodings, PngDecoding,
                         ::testing::Values(TPngCase{"Rgb8", PNG_COLOR_TYPE_RGB, 8, false},
                                           TPngCase{"Rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, true},
                                           TPngCase{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
                                           TPngCase{"Rgb16", PNG_COLOR_TYPE_RGB, 16, false},
                                           TPngCase{"Rgba16Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
                                           TPngCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
                                           TPngCase{"Grey8", PNG_COLOR_TYPE_GRAY, 8, false},
                                           TPngCase{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}),
                         [](const ::testing::TestParamInfo<TPngCase>& AInfo) { return AInfo.param.Name; });

// PNG chunks use the same CRC-32 as zlib. The inner call with a null buffer returns the starting
// value.
uint32_t Crc32(const uint8_t* AData, size_t ASize) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), AData, static_cast<uInt>(ASize)));
}

// Big-endian 32-bit value at AOffset.
void Put32(std::vector<uint8_t>& AData, size_t AOffset, uint32_t AValue) {
    // The shifts run 24, 16, 8, 0, so 100000 is stored as 00 01 86 A0.
    for (int i = 0; i < 4; ++i)
        AData[AOffset + i] = static_cast<uint8_t>(AValue >> (24 - 8 * i));
}

// The IHDR chunk starts right after the signature: length at 8, type at 12, data at 16, CRC at 29.
void SetHeaderSize(std::vector<uint8_t>& AData, uint32_t AWidth, uint32_t AHeight) {
    Put32(AData, 16, AWidth);
    Put32(AData, 20, AHeight);
    // The checksum covers the 4 type bytes and 13 data bytes, 12 up to 28, so it is computed after
    // both sizes are in place. With it right, the decoder gets as far as judging the size itself.
    Put32(AData, 29, Crc32(AData.data() + 12, 17));
}

// Damage receives its own copy of a valid file and returns the broken one, so the cases do not
// affect each other.
struct TMalformedCase {
    const char* Name;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> Damage;
    const char* Message; ///< expected within the message, after "PNG: "
};

class MalformedPng : public ::testing::TestWithParam<TMalformedCase> {};

TEST_P(MalformedPng, IsRefusedWithAMessage) {
    const std::vector<uint8_t> good = EncodePng({"Rgb8", PNG_COLOR_TYPE_RGB, 8, false});
    // The damage functions write at fixed offsets and cut bytes off the end, so the fixture must
    // be a complete file; EncodePng returns an empty one on failure.
    ASSERT_GT(good.size(), 60u);
    const std::vector<uint8_t> bad = GetParam().Damage(good);
    TBitmap bitmap;
    try {
        DecodePng(bad.data(), bad.size(), bitmap);
        // FAIL returns from the test. An exception of a type other than EInvalidGraphic is not
        // caught below and fails the test as well.
        FAIL() << "decoded without complaint";
    } catch (const EInvalidGraphic& e) {
        const std::string message = e.what();
        // Searching backwards from position 0 can match at the very start only, which makes this a
        // prefix check.
        EXPECT_EQ(message.rfind("PNG: ", 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().Message), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedPng,
    ::testing::Values(TMalformedCase{"Empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>(); },
                                     "no PNG signature"},
                      TMalformedCase{"NotAPicture",
                                     [](std::vector<uint8_t>) {
                                         // Longer than the 8-byte signature, so it is refused for
                                         // its content and not for its length.
                                         const std::string text = "GIF89a not a PNG at all";
                                         return std::vector<uint8_t>(text.begin(), text.end());
                                     },
                                     "no PNG signature"},
                      TMalformedCase{"SignatureOnly",
                                     [](std::vector<uint8_t> AData) {
                                         // The signature is intact but no chunk follows. The
                                         // expected "ead" matches both "Read" and "read".
                                         AData.resize(8);
                                         return AData;
                                     },
                                     "ead"},
                      TMalformedCase{"TruncatedInThePixels",
                                     [](std::vector<uint8_t> AData) {
                                         // The closing IEND chunk takes 12 bytes; the other 8 are
                                         // the checksum of IDAT and the last 4 bytes of its data.
                                         AData.resize(AData.size() - 20);
                                         return AData;
                                     },
                                     "ead"},
                      TMalformedCase{"HeaderChecksumWrong",
                                     [](std::vector<uint8_t> AData) {
                                         // Flipping all bits of the checksum's first byte is sure
                                         // to change it, whatever its value was.
                                         AData[29] ^= 0xFF;
                                         return AData;
                                     },
                                     "IHDR: CRC error"},
                      TMalformedCase{"ZeroWidth",
                                     [](std::vector<uint8_t> AData) {
                                         // PNG forbids a zero width. The checksum is renewed, so
                                         // the complaint concerns the header's data.
                                         SetHeaderSize(AData, 0, cHeight);
                                         return AData;
                                     },
                                     "Invalid IHDR data"},
                      TMalformedCase{"PixelsCorrupt",
                                     [](std::vector<uint8_t> AData) {
                                         // The compressed stream of IDAT, after its zlib header, overwritten;
                                         // the chunk's checksum made right again so that the damage reaches
                                         // zlib.
                                         const size_t idat = 8 + 25; // signature, IHDR
                                         // The chunk's length is big-endian and counts its data
                                         // alone, without type and checksum. IDAT directly follows
                                         // IHDR because an RGB fixture has no palette.
                                         const uint32_t length = (uint32_t(AData[idat]) << 24) |
                                                                 (uint32_t(AData[idat + 1]) << 16) |
                                                                 (uint32_t(AData[idat + 2]) << 8) |
                                                                 AData[idat + 3];
                                         // Data starts at idat + 8 and its zlib header takes 2
                                         // bytes. A first deflate byte of 0xFF selects the
                                         // reserved block type 3, which inflate rejects.
                                         for (size_t i = idat + 10; i < idat + 8 + length; ++i)
                                             AData[i] = 0xFF;
                                         // The checksum sits right after the data and covers the
                                         // type too, hence length + 4 bytes from idat + 4.
                                         Put32(AData, idat + 8 + length,
                                               Crc32(AData.data() + idat + 4, length + 4));
                                         return AData;
                                     },
                                     "IDAT: invalid"},
                      TMalformedCase{"HugeSize",
                                     [](std::vector<uint8_t> AData) {
                                         // Claims a picture far larger than any screen, with too few pixels.
                                         SetHeaderSize(AData, 100000, 100000);
                                         return AData;
                                     },
                                     "100000 x 100000 pixels is larger than supported"},
                      TMalformedCase{"SizeBeyondLibpngLimits",
                                     [](std::vector<uint8_t> AData) {
                                         // 2^30 fits the PNG format but exceeds libpng's default
                                         // limit of a million pixels per side, so libpng itself
                                         // refuses the header. The 100000 of the case above is
                                         // below that limit, hence its different message.
                                         SetHeaderSize(AData, 1u << 30, 1u << 30);
                                         return AData;
                                     },
                                     "Invalid IHDR data"}),
    [](const ::testing::TestParamInfo<TMalformedCase>& AInfo) { return AInfo.param.Name; });

} // namespace
