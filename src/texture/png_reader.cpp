// PNG decoding through libpng's classic interface. (Its simplified interface scrambles the rows of
// interlaced 16-bit files in the libpng Debian ships, 1.6.39, and reads 16-bit files as linear
// light.) libpng reports errors by longjmp: the two functions that call setjmp hold nothing that
// needs unwinding, and the record they fill is freed by its owner outside them.
#include "texture/png_reader.h"

#include "base/exceptions.h"
#include "texture/graphics.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace vorlgl {

namespace {

/// libpng's reading state over a buffer in memory, with the first error's text.
struct TPngReader {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    size_t Position = 0;
    char Message[200] = "unreadable data";

    TPngReader() = default;
    ~TPngReader() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
    TPngReader(const TPngReader&) = delete;
    TPngReader& operator=(const TPngReader&) = delete;

    [[noreturn]] void Fail() const { throw EInvalidGraphic(std::string("PNG: ") + Message); }
};

void PngError(png_structp APng, png_const_charp AMessage) {
    auto* reader = static_cast<TPngReader*>(png_get_error_ptr(APng));
    std::snprintf(reader->Message, sizeof reader->Message, "%s", AMessage ? AMessage : "unreadable data");
    longjmp(png_jmpbuf(APng), 1);
}

// Harmless oddities (an unusual colour profile) are no reason to write anything.
void PngWarning(png_structp, png_const_charp) {
}

void PngRead(png_structp APng, png_bytep AOut, png_size_t ACount) {
    auto* reader = static_cast<TPngReader*>(png_get_io_ptr(APng));
    if (ACount > reader->Size - reader->Position)
        png_error(APng, "read beyond end of data");
    std::memcpy(AOut, reader->Data + reader->Position, ACount);
    reader->Position += ACount;
}

/// Reads the header and asks for 8-bit blue, green, red and a zero byte whatever the file holds;
/// false with AReader.Message set on an error.
bool ReadHeader(TPngReader& AReader, png_uint_32& AWidth, png_uint_32& AHeight) {
    if (setjmp(png_jmpbuf(AReader.Png)))
        return false;
    png_set_read_fn(AReader.Png, &AReader, PngRead);
    png_read_info(AReader.Png, AReader.Info);
    png_set_expand(AReader.Png); // palettes, small grey depths and transparency keys to full samples
    png_set_scale_16(AReader.Png);
    png_set_gray_to_rgb(AReader.Png);
    png_set_strip_alpha(AReader.Png);
    png_set_bgr(AReader.Png);
    png_set_filler(AReader.Png, 0, PNG_FILLER_AFTER);
    png_set_interlace_handling(AReader.Png);
    png_read_update_info(AReader.Png, AReader.Info);
    AWidth = png_get_image_width(AReader.Png, AReader.Info);
    AHeight = png_get_image_height(AReader.Png, AReader.Info);
    if (png_get_rowbytes(AReader.Png, AReader.Info) != size_t(AWidth) * 4)
        png_error(AReader.Png, "unexpected row layout");
    return true;
}

/// Reads every row (all passes of an interlaced file) into ARows; false with AReader.Message set.
bool ReadRows(TPngReader& AReader, png_bytepp ARows) {
    if (setjmp(png_jmpbuf(AReader.Png)))
        return false;
    png_read_image(AReader.Png, ARows);
    png_read_end(AReader.Png, nullptr);
    return true;
}

} // namespace

bool IsPngData(const uint8_t* AData, size_t ASize) {
    static const uint8_t cSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return AData && ASize >= sizeof cSignature && std::memcmp(AData, cSignature, sizeof cSignature) == 0;
}

void DecodePng(const uint8_t* AData, size_t ASize, TBitmap& ABitmap) {
    if (!IsPngData(AData, ASize))
        throw EInvalidGraphic("PNG: not a PNG file (no PNG signature)");
    TPngReader reader;
    reader.Data = AData;
    reader.Size = ASize;
    reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, PngError, PngWarning);
    if (reader.Png)
        reader.Info = png_create_info_struct(reader.Png);
    if (!reader.Png || !reader.Info)
        throw EInvalidGraphic("PNG: out of memory");
    png_uint_32 width = 0, height = 0;
    if (!ReadHeader(reader, width, height))
        reader.Fail();
    // Before any pixel memory is taken: a header may claim any size.
    if (width > MaxGraphicSide || height > MaxGraphicSide || int64_t(width) * height > MaxGraphicPixels)
        throw EInvalidGraphic(Format("PNG: %u x %u pixels is larger than supported", width, height));
    ABitmap.SetPixelFormat(TPixelFormat::pf32bit);
    ABitmap.SetSize(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows(height);
    for (int row = 0; row < ABitmap.Height(); ++row)
        rows[size_t(row)] = ABitmap.WritableScanLine(row);
    if (!ReadRows(reader, rows.data()))
        reader.Fail();
    ABitmap.Changed();
}

} // namespace vorlgl
