/*
 * Builds picture files in memory for tests: BMPs written byte by byte, JPEGs encoded with libjpeg,
 * and either kind of data wrapped behind a class name. The fixture's Value or Pixel function
 * supplies the colour at (x, y), with y counted from the top whatever the row order in the file.
 * Put16 and Put32 write the little-endian numbers that the BMP headers and the wrapper need.
 */
#include "support/picture_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace vorlgl::test {

namespace {

void Put16(std::vector<uint8_t>& AOut, uint32_t AValue) {
    AOut.push_back(static_cast<uint8_t>(AValue));
    AOut.push_back(static_cast<uint8_t>(AValue >> 8));
}

void Put32(std::vector<uint8_t>& AOut, uint32_t AValue) {
    // The low half goes first, so 0x12345678 becomes 78 56 34 12.
    Put16(AOut, AValue & 0xFFFF);
    Put16(AOut, AValue >> 16);
}

} // namespace

std::vector<uint8_t> MakeBmp(const TBmpFixture& AFixture) {
    // BMP rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, and (72 + 31) /
    // 32 * 4 = 12 bytes.
    const uint32_t stride =
        (static_cast<uint32_t>(AFixture.Width) * static_cast<uint32_t>(AFixture.Bits) + 31) / 32 * 4;
    const uint32_t imageSize = stride * static_cast<uint32_t>(AFixture.Height);
    const uint32_t tableSize = static_cast<uint32_t>(AFixture.Palette.size()) * 4;
    // Pixels follow the 14-byte file header, the 40-byte info header and the palette, so two
    // palette entries put them at 62.
    const uint32_t offset = 14 + 40 + tableSize;
    std::vector<uint8_t> out{'B', 'M'};
    Put32(out, offset + imageSize);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(AFixture.Width));
    // A negative height marks rows stored from the top down; the cast keeps its two's complement
    // bits.
    Put32(out, static_cast<uint32_t>(AFixture.TopDown ? -AFixture.Height : AFixture.Height));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(AFixture.Bits));
    Put32(out, 0);
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(AFixture.Palette.size()));
    Put32(out, 0);
    for (uint32_t rgb : AFixture.Palette)
        Put32(out, rgb & 0xFFFFFF); // blue, green, red, 0 in file order
    for (int fileRow = 0; fileRow < AFixture.Height; ++fileRow) {
        // Bottom-up files start with the lowest row: at height 3, file row 0 holds y = 2.
        const int y = AFixture.TopDown ? fileRow : AFixture.Height - 1 - fileRow;
        // Zero filling makes the padding predictable and lets the 1-bit and 4-bit cases OR their
        // pixels in.
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < AFixture.Width; ++x) {
            const uint32_t v = AFixture.Value(x, y);
            const auto ux = static_cast<size_t>(x);
            switch (AFixture.Bits) {
            case 1:
                // The leftmost pixel takes the highest bit: x = 10 lands in byte 1, shifted by 7 -
                // 2 = 5.
                row[ux / 8] |= static_cast<uint8_t>((v & 1) << (7 - ux % 8));
                break;
            case 4:
                // Even columns take the high half of the byte, odd ones the low half.
                row[ux / 2] |= static_cast<uint8_t>((v & 0xF) << (ux % 2 ? 0 : 4));
                break;
            case 8:
                row[ux] = static_cast<uint8_t>(v);
                break;
            case 24:
                row[3 * ux] = static_cast<uint8_t>(v);
                row[3 * ux + 1] = static_cast<uint8_t>(v >> 8);
                row[3 * ux + 2] = static_cast<uint8_t>(v >> 16);
                break;
            default:
                // Meant for 32 bits, the depth at which the stride has four bytes for a pixel.
                for (size_t b = 0; b < 4; ++b)
                    row[4 * ux + b] = static_cast<uint8_t>(v >> (8 * b));
                break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> PlaceholderBmp() {
    // The file size 66 is 54 header bytes plus 12 pixel bytes; a row is one white 3-byte pixel and
    // one byte of padding.
    return {0x42, 0x4D, 66, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                        // file header
            40, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0,                        // size, 1 x 3,
                                                                                     // planes, bits
            0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // rest of the header
            0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};          // three padded rows
}

std::vector<uint8_t> EncodeJpeg(const TJpegFixture& AFixture) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&err); // a fixture that libjpeg rejects is a broken test: it exits
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(AFixture.Width);
    info.image_height = static_cast<JDIMENSION>(AFixture.Height);
    info.input_components = AFixture.Grayscale ? 1 : 3;
    info.in_color_space = AFixture.Grayscale ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality and progression come
    // afterwards, because the defaults would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, AFixture.Quality, TRUE);
    if (AFixture.Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(AFixture.Width) *
                             static_cast<size_t>(info.input_components));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < AFixture.Width; ++x) {
            const uint32_t rgb = AFixture.Pixel(x, y);
            const auto ux = static_cast<size_t>(x);
            if (AFixture.Grayscale) {
                // Grayscale takes its level from bits 16 to 23, the red byte of the colour.
                row[ux] = static_cast<uint8_t>(rgb >> 16);
            } else {
                row[3 * ux] = static_cast<uint8_t>(rgb >> 16);
                row[3 * ux + 1] = static_cast<uint8_t>(rgb >> 8);
                row[3 * ux + 2] = static_cast<uint8_t>(rgb);
            }
        }
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and its size are final only after jpeg_finish_compress. libjpeg allocates the
    // memory but leaves freeing it to the caller, hence the copy and the free below.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> PictureData(const char* AClassName, const std::vector<uint8_t>& AImage) {
    const size_t length = std::strlen(AClassName);
    std::vector<uint8_t> out;
    out.reserve(1 + length + 4 + AImage.size());
    // The length is a single byte, so the class name may have at most 255 characters. A 7-letter
    // name and a 66-byte image give 1 + 7 + 4 + 66 = 78 bytes.
    out.push_back(static_cast<uint8_t>(length));
    for (size_t i = 0; i < length; ++i)
        out.push_back(static_cast<uint8_t>(AClassName[i]));
    Put32(out, static_cast<uint32_t>(AImage.size()));
    out.insert(out.end(), AImage.begin(), AImage.end());
    return out;
}

} // namespace vorlgl::test
