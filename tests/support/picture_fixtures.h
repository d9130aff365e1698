#pragma once
// Small generated pictures for tests: BMP files written byte by byte, and real JPEG streams encoded
// with libjpeg.

#include <cstdint>
#include <functional>
#include <vector>

namespace vorlgl::test {

/// A BMP file to write: 0xRRGGBB palette entries for 1, 4 and 8 bits; Value gives the palette index
/// (indexed depths) or 0xAARRGGBB (24 and 32 bits) of the pixel at (x, y), y = 0 being the top row.
struct TBmpFixture {
    int Width;
    int Height;
    int Bits;
    bool TopDown;
    std::vector<uint32_t> Palette;
    std::function<uint32_t(int, int)> Value;
};

/// The BMP file: 14-byte file header, 40-byte information header, colour table, padded rows.
std::vector<uint8_t> MakeBmp(const TBmpFixture& AFixture);

/// The sprite's stored placeholder: a 66-byte BMP file of 1 x 3 white 24-bit pixels.
std::vector<uint8_t> PlaceholderBmp();

/// A JPEG to encode: Pixel gives 0xRRGGBB at (x, y), y = 0 being the top row (grey pictures use
/// the red byte).
struct TJpegFixture {
    int Width;
    int Height;
    bool Grayscale;
    bool Progressive;
    std::function<uint32_t(int, int)> Pixel;
    int Quality = 95;
};

/// A complete JPEG stream (FF D8 ... FF D9) made by libjpeg.
std::vector<uint8_t> EncodeJpeg(const TJpegFixture& AFixture);

/// 0xRRGGBB of a picture split in four: red top-left, green top-right, blue bottom-left, yellow
/// bottom-right (y = 0 being the top row). Shows on screen whether a picture is upright and unmirrored.
inline uint32_t QuadrantPixel(int AX, int AY, int AWidth, int AHeight) {
    const bool right = AX >= AWidth / 2;
    const bool bottom = AY >= AHeight / 2;
    return bottom ? (right ? 0xFFFF00u : 0x0000FFu) : (right ? 0x00FF00u : 0xFF0000u);
}

/// Prefixes AImage with the stored "Data" framing: name length, class name, 32-bit length.
std::vector<uint8_t> PictureData(const char* AClassName, const std::vector<uint8_t>& AImage);

} // namespace vorlgl::test
