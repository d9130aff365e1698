/*
 * Holds one uncompressed picture whose row bytes live in a shared buffer or in a mapped file.
 * Loading parses a BMP image into locals, checks it, and only then replaces the picture, keeping
 * the whole file so that an unmodified picture can be written back as it came. Row access goes
 * through ScanLine, which hides whether rows are stored bottom-up or top-down. Before rows or
 * palette change, Modified must run: it separates this bitmap from its copies, from the mapping
 * and from the file image. Drawing, depth conversion and assignment from other graphics all meet
 * in Draw, which writes to 24-bit and 32-bit canvases.
 */
#include "texture/bitmap.h"

#include "base/exceptions.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace vorlgl {

namespace {

constexpr size_t FileHeaderSize = 14;
constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// Assembles the value byte by byte, low byte first, so P needs no alignment and the host's byte
// order does not matter.
uint16_t Get16(const uint8_t* P) {
    return static_cast<uint16_t>(P[0] | P[1] << 8);
}

// Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
// shifted by 24 would not fit.
uint32_t Get32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// Writes the low byte first and drops whatever lies above bit 15, which is why Put32 can pass its
// two halves: 0x12345678 comes out as 78 56 34 12.
void Put16(std::vector<uint8_t>& AOut, uint32_t AValue) {
    AOut.push_back(static_cast<uint8_t>(AValue));
    AOut.push_back(static_cast<uint8_t>(AValue >> 8));
}

void Put32(std::vector<uint8_t>& AOut, uint32_t AValue) {
    Put16(AOut, AValue & 0xFFFF);
    Put16(AOut, AValue >> 16);
}

[[noreturn]] void BmpError(const std::string& AProblem) {
    throw EInvalidGraphic("Invalid BMP picture: " + AProblem);
}

// Rows are padded to whole 32-bit words.
uint64_t StrideOf(int64_t AWidth, int ABits) {
    // Rounds the bits of a row up to whole 32-bit words and gives bytes: 5 pixels of 24 bits are
    // 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes. The 64-bit arithmetic keeps a large width
    // from overflowing.
    return (static_cast<uint64_t>(AWidth) * static_cast<uint64_t>(ABits) + 31) / 32 * 4;
}

std::vector<TPaletteEntry> GreyPalette(int ABits) {
    const int count = 1 << ABits;
    std::vector<TPaletteEntry> palette(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Spreads the entries evenly from black to white: 1 bit gives 0 and 255, 4 bits give steps
        // of 17, and 8 bits give each index as its own grey level.
        const auto v = static_cast<uint8_t>(i * 255 / (count - 1));
        palette[static_cast<size_t>(i)] = {v, v, v, 0};
    }
    return palette;
}

} // namespace

int BitsPerPixel(TPixelFormat AFormat) {
    switch (AFormat) {
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    case TPixelFormat::pf24bit:
        return 24;
    case TPixelFormat::pf32bit:
        return 32;
    }
    return 24;
}

// The size check runs before any member is assigned, so a refused size leaves the bitmap as it
// was. The rows get a new buffer instead of clearing the old one, because copies may still share
// that. Changed is left to the callers.
void TBitmap::Reallocate(int AWidth, int AHeight, TPixelFormat AFormat) {
    CheckGraphicSize("bitmap", AWidth, AHeight);
    const int bits = BitsPerPixel(AFormat);
    FStride = static_cast<size_t>(StrideOf(AWidth, bits));
    FHasFileImage = false;
    FBitsOffset = 0;
    FMapping.reset();
    FBits = std::make_shared<std::vector<uint8_t>>(FStride * static_cast<size_t>(AHeight), 0);
    FWidth = AWidth;
    FHeight = AHeight;
    FPixelFormat = AFormat;
    FTopDown = false;
    if (bits <= 8)
        FPalette = GreyPalette(bits);
    else
        FPalette.clear();
    Modified();
}

// Leaves ASource without a row buffer, so the source may only be destroyed or given a new picture
// afterwards; callers pass local temporaries. OnChange is not fired here.
void TBitmap::TakePixels(TBitmap& ASource) {
    FWidth = ASource.FWidth;
    FHeight = ASource.FHeight;
    FPixelFormat = ASource.FPixelFormat;
    FTopDown = ASource.FTopDown;
    FStride = ASource.FStride;
    FBits = std::move(ASource.FBits);
    FMapping = std::move(ASource.FMapping);
    FBitsOffset = ASource.FBitsOffset;
    FHasFileImage = ASource.FHasFileImage;
    FPalette = std::move(ASource.FPalette);
}

// Afterwards this bitmap is the sole holder of a buffer that starts with the first stored row. Row
// addresses taken earlier may no longer be valid.
void TBitmap::Modified() {
    if (FBits.use_count() > 1 || FMapping) {
        // Shared with a copy or read from a mapped file: this bitmap takes rows of its own (only the
        // rows, not a file image).
        const uint8_t* rows = Bits();
        // The old rows are copied before the mapping is dropped, since rows may point into it.
        FBits = std::make_shared<std::vector<uint8_t>>(rows, rows + FStride * static_cast<size_t>(FHeight));
        FMapping.reset();
        FBitsOffset = 0;
        FHasFileImage = false;
        return;
    }
    if (!FHasFileImage)
        return;
    // As sole owner the buffer is trimmed in place: the headers go from the front, then resize
    // cuts whatever followed the rows. A 70-byte file with 2 x 2 pixels of 24 bits at offset 54
    // keeps its 16 row bytes.
    FBits->erase(FBits->begin(), FBits->begin() + static_cast<std::ptrdiff_t>(FBitsOffset));
    FBits->resize(FStride * static_cast<size_t>(FHeight));
    FBitsOffset = 0;
    FHasFileImage = false;
}

void TBitmap::SetSize(int AWidth, int AHeight) {
    // Setting the present size again keeps the pixels and fires nothing; any other size discards
    // them.
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    Reallocate(AWidth, AHeight, FPixelFormat);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat AFormat) {
    if (AFormat == FPixelFormat)
        return;
    // Draw accepts only 24-bit and 32-bit canvases, so only those depths keep the picture. It is
    // drawn into a separate bitmap because the old rows are still being read meanwhile.
    if (BitsPerPixel(AFormat) >= 24 && !Empty()) {
        TBitmap converted;
        converted.Reallocate(FWidth, FHeight, AFormat);
        Draw(converted, TRect{0, 0, FWidth, FHeight});
        TakePixels(converted);
    } else {
        Reallocate(FWidth, FHeight, AFormat);
    }
    Changed();
}

void TBitmap::SetPalette(const std::vector<TPaletteEntry>& APalette) {
    // Fewer entries than the depth allows are accepted, for instance 10 for a 4-bit bitmap that
    // could take 16; Pixel reads the missing ones as black.
    const int bits = BitsPerPixel(FPixelFormat);
    if (bits > 8 || APalette.size() > (size_t(1) << bits))
        throw EInvalidGraphic(
            Format("A %d-bit bitmap cannot take a palette of %zu colours", bits, APalette.size()));
    FPalette = APalette;
    // The rows stay the same, but a kept file image still contains the old colour table, and
    // WriteImage would hand that out.
    Modified();
    Changed();
}

const uint8_t* TBitmap::ScanLine(int ARow) const {
    if (ARow < 0 || ARow >= FHeight)
        throw EListError(Format("Scan line index out of range (%d)", ARow));
    // Bottom-up storage puts the last picture row first: with 4 rows, picture row 0 is stored row
    // 3.
    const size_t stored = FTopDown ? static_cast<size_t>(ARow) : static_cast<size_t>(FHeight - 1 - ARow);
    return Bits() + stored * FStride;
}

uint8_t* TBitmap::WritableScanLine(int ARow) {
    static_cast<void>(ScanLine(ARow)); // the range check, before anything changes
    Modified();                        // moves the rows: the address is taken afterwards
    // The cast is sound because Modified has left the rows in a buffer that no copy or mapping
    // shares. An address from an earlier call stays usable only as long as no copy is taken in
    // between, since the next call would then move the rows.
    return const_cast<uint8_t*>(ScanLine(ARow));
}

TColorRGB TBitmap::Pixel(int AX, int AY) const {
    // Only the column is checked here; ScanLine checks the row.
    if (AX < 0 || AX >= FWidth)
        throw EListError(Format("Pixel index out of range (%d)", AX));
    const uint8_t* row = ScanLine(AY);
    const auto x = static_cast<size_t>(AX);
    size_t index = 0;
    switch (FPixelFormat) {
    case TPixelFormat::pf24bit:
        return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case TPixelFormat::pf32bit:
        return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    case TPixelFormat::pf1bit:
        // The leftmost pixel is the highest bit: x = 10 lies in byte 1, shifted right by 7 - 2 =
        // 5.
        index = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case TPixelFormat::pf4bit:
        // An even x is the high half of its byte, an odd x the low half.
        index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
        break;
    case TPixelFormat::pf8bit:
        index = row[x];
        break;
    }
    if (index >= FPalette.size())
        return {0, 0, 0};
    const TPaletteEntry& e = FPalette[index];
    return {e.Red, e.Green, e.Blue};
}

void TBitmap::LoadFromMemory(const uint8_t* AData, size_t ASize) {
    Load(AData, ASize, nullptr);
}

void TBitmap::LoadFromFile(const std::string& AFileName) {
    struct stat info;
    // Only a regular file that is large enough is mapped; everything else, including a failed
    // stat, goes on to ReadWholeFile.
    if (TMapPictureFiles::Active() && stat(AFileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size >= static_cast<off_t>(MinMappedPictureFileSize)) {
        auto mapping = std::make_shared<const TMappedFile>(AFileName);
        Load(mapping->Data(), mapping->Size(), nullptr, mapping);
        return;
    }
    std::vector<uint8_t> data = ReadWholeFile(AFileName);
    // Passing the vector itself lets Load take over its buffer instead of copying the bytes.
    Load(data.data(), data.size(), &data);
}

void TBitmap::ReleaseFilePages() const {
    if (FMapping)
        FMapping->ReleasePages();
}

// Header values are collected in locals until every check has passed, so a rejected image leaves
// the former picture in place and fires no OnChange.
void TBitmap::Load(const uint8_t* AData, size_t ASize, std::vector<uint8_t>* AOwned,
                   std::shared_ptr<const TMappedFile> AMapping) {
    // No data means an empty picture, not an error; the pixel format is kept. FBits gets an empty
    // vector rather than null because FileBytes dereferences it.
    if (ASize == 0) {
        FWidth = FHeight = 0;
        FStride = 0;
        FTopDown = false;
        FBits = std::make_shared<std::vector<uint8_t>>();
        FMapping.reset();
        FBitsOffset = 0;
        FHasFileImage = false;
        FPalette.clear();
        Changed();
        return;
    }
    // 18 bytes are the least that allow the header size at offset 14 to be read; this also keeps
    // the subtraction in the next size check from wrapping.
    if (ASize < FileHeaderSize + 4)
        BmpError(Format("%zu bytes cannot hold the file and information headers", ASize));
    if (AData[0] != 'B' || AData[1] != 'M')
        BmpError("the file does not start with \"BM\"");
    const uint32_t pixelOffset = Get32(AData + 10);
    const uint32_t headerSize = Get32(AData + 14);
    if (headerSize > ASize - FileHeaderSize)
        BmpError(Format("the information header of %u bytes runs past the end of the data", headerSize));

    int64_t width = 0;
    int64_t height = 0;
    int bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t colorsUsed = 0;
    size_t entrySize = 4;
    size_t tableStart = FileHeaderSize + headerSize;
    const uint8_t* h = AData + FileHeaderSize;
    // This short header has unsigned 16-bit sizes, 3-byte colour entries and neither compression
    // nor colour count, so those two keep their defaults.
    if (headerSize == CoreHeaderSize) {
        width = Get16(h + 4);
        height = Get16(h + 6);
        bits = Get16(h + 10);
        entrySize = 3;
    } else if (headerSize >= InfoHeaderSize) {
        // Width and height are signed here; a negative height marks rows stored top-down.
        width = static_cast<int32_t>(Get32(h + 4));
        height = static_cast<int32_t>(Get32(h + 8));
        bits = Get16(h + 14);
        compression = Get32(h + 16);
        colorsUsed = Get32(h + 32);
    } else {
        BmpError(Format("information header size %u is not one of the known sizes", headerSize));
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        BmpError(Format("%d bits per pixel are not supported (1, 4, 8, 24 and 32 are)", bits));
    if (compression == BI_BITFIELDS && bits == 32) {
        // Masks that describe the plain blue, green, red byte order are uncompressed rows; a bare
        // information header is followed by the three masks.
        if (headerSize == InfoHeaderSize)
            tableStart += 12;
        // The masks sit at bytes 54 to 65 in either case, behind a 40-byte header or inside a
        // longer one, so both the table start and the end of the masks must lie within the data.
        if (tableStart > ASize || FileHeaderSize + InfoHeaderSize + 12 > ASize)
            BmpError("the colour masks run past the end of the data");
        const uint8_t* masks = AData + FileHeaderSize + InfoHeaderSize;
        if (Get32(masks) != 0xFF0000 || Get32(masks + 4) != 0xFF00 || Get32(masks + 8) != 0xFF)
            BmpError("colour masks other than 8-bit blue, green, red are not supported");
    } else if (compression != BI_RGB) {
        BmpError(Format("compression method %u is not supported (only uncompressed rows are)", compression));
    }
    if (width < 0)
        BmpError(Format("negative width %lld", static_cast<long long>(width)));
    // Held in 64 bits, even the lowest 32-bit height can be negated without overflow.
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    CheckGraphicSize("BMP", width, height);

    std::vector<TPaletteEntry> palette;
    if (bits <= 8) {
        const uint32_t maxEntries = 1u << bits;
        // A count of zero stands for the full table. An 8-bit picture with a 12-byte header and
        // pixel offset 74 starts with 256 entries and is cut to (74 - 26) / 3 = 16.
        uint32_t entries = colorsUsed != 0 ? colorsUsed : maxEntries;
        if (entries > maxEntries)
            BmpError(Format("a colour table of %u entries for %d bits per pixel", entries, bits));
        // Writers that leave the count out (core headers never give one) often store a shorter
        // table: the pixel data offset tells where it ends. Missing entries read as black.
        if (pixelOffset >= tableStart && (pixelOffset - tableStart) / entrySize < entries)
            entries = static_cast<uint32_t>((pixelOffset - tableStart) / entrySize);
        // Testing tableStart first keeps the subtraction from wrapping below zero.
        if (tableStart > ASize || entries * entrySize > ASize - tableStart)
            BmpError(Format("the colour table of %u entries runs past the end of the data", entries));
        palette.resize(entries);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = AData + tableStart + i * entrySize;
            // File entries start with blue, green, red, just as TPaletteEntry does; a fourth byte
            // is ignored and stored as 0.
            palette[i] = {e[0], e[1], e[2], 0};
        }
        tableStart += entries * entrySize;
    }
    // By now tableStart is the end of headers, masks and colour table. A picture without pixels
    // may name an offset inside them, as nothing is read from there.
    if (pixelOffset < tableStart && !(width == 0 || height == 0))
        BmpError(Format("pixel data offset %u lies inside the headers", pixelOffset));
    const uint64_t stride = StrideOf(width, bits);
    const uint64_t needed = stride * static_cast<uint64_t>(height);
    if (pixelOffset > ASize || needed > ASize - pixelOffset)
        BmpError(Format("%lld x %lld pixels at %d bits need %llu bytes of pixel data, %zu are there",
                        static_cast<long long>(width), static_cast<long long>(height), bits,
                        static_cast<unsigned long long>(needed),
                        pixelOffset > ASize ? 0 : ASize - pixelOffset));

    // Everything is checked: commit.
    switch (bits) {
    case 1:
        FPixelFormat = TPixelFormat::pf1bit;
        break;
    case 4:
        FPixelFormat = TPixelFormat::pf4bit;
        break;
    case 8:
        FPixelFormat = TPixelFormat::pf8bit;
        break;
    case 24:
        FPixelFormat = TPixelFormat::pf24bit;
        break;
    // The earlier depth check leaves only 32 for this branch.
    default:
        FPixelFormat = TPixelFormat::pf32bit;
        break;
    }
    FWidth = static_cast<int>(width);
    FHeight = static_cast<int>(height);
    FTopDown = topDown;
    FStride = static_cast<size_t>(stride);
    // The buffer is replaced, never overwritten, so copies sharing the old one keep their picture.
    // This test has to come before AMapping is moved away below.
    if (AMapping)
        FBits = std::make_shared<std::vector<uint8_t>>();
    else if (AOwned)
        FBits = std::make_shared<std::vector<uint8_t>>(std::move(*AOwned));
    else
        FBits = std::make_shared<std::vector<uint8_t>>(AData, AData + ASize);
    FMapping = std::move(AMapping);
    // The offset counts from the start of the file because the buffer or mapping holds the whole
    // file, headers included.
    FBitsOffset = pixelOffset;
    FHasFileImage = true;
    FPalette = std::move(palette);
    // Fired last, so a handler sees the new picture complete.
    Changed();
}

void TBitmap::WriteImage(const std::function<void(const uint8_t*, size_t)>& ASink) const {
    // An unmodified file goes out as it was read, whatever its depth, row order or extra header
    // fields.
    if (FHasFileImage) {
        ASink(FileBytes(), FileSize());
        return;
    }
    // The sink is not called at all, so an empty bitmap saves as zero bytes, which Load in turn
    // accepts as an empty picture.
    if (Empty())
        return;
    // Indexed depths are written as 24-bit colours, so no colour table is needed and the pixels
    // start at byte 54.
    const int bits = FPixelFormat == TPixelFormat::pf32bit ? 32 : 24;
    const uint64_t stride = StrideOf(FWidth, bits);
    const uint64_t imageSize = stride * static_cast<uint64_t>(FHeight);
    const uint64_t fileSize = FileHeaderSize + InfoHeaderSize + imageSize;
    // The size field of the file header has 32 bits.
    if (fileSize > UINT32_MAX)
        throw EFilerError(Format("A %d x %d bitmap is too large for a BMP file", FWidth, FHeight));
    std::vector<uint8_t> out;
    out.reserve(FileHeaderSize + InfoHeaderSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<uint32_t>(fileSize));
    Put32(out, 0);
    Put32(out, FileHeaderSize + InfoHeaderSize);
    Put32(out, InfoHeaderSize);
    Put32(out, static_cast<uint32_t>(FWidth));
    Put32(out, static_cast<uint32_t>(FHeight)); // positive: rows bottom-up
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, BI_RGB);
    Put32(out, static_cast<uint32_t>(imageSize));
    Put32(out, 0);
    Put32(out, 0);
    // Load reads this field as the number of colours used; zero fits, since the depths written
    // here have no table.
    Put32(out, 0);
    Put32(out, 0);
    ASink(out.data(), out.size());
    // One row at a time: the rows themselves when their padding is already zero.
    const size_t rowBytes = static_cast<size_t>(FWidth) * static_cast<size_t>(bits / 8);
    // At 24 bits a width of 4 gives 12 bytes and no padding, so rows go out directly; a width of 5
    // gives 15 of 16 bytes and is rebuilt to get a zero padding byte. 32-bit rows never have
    // padding.
    const bool direct = (FPixelFormat == TPixelFormat::pf24bit || FPixelFormat == TPixelFormat::pf32bit) &&
                        rowBytes == stride;
    // Goes from the bottom picture row up, matching the positive height; ScanLine makes this right
    // for top-down storage too.
    for (int y = FHeight - 1; y >= 0; --y) {
        if (direct) {
            ASink(ScanLine(y), rowBytes);
            continue;
        }
        out.clear();
        if (FPixelFormat == TPixelFormat::pf24bit || FPixelFormat == TPixelFormat::pf32bit) {
            const uint8_t* row = ScanLine(y);
            out.insert(out.end(), row, row + rowBytes);
        } else {
            for (int x = 0; x < FWidth; ++x) {
                const TColorRGB c = Pixel(x, y);
                out.push_back(c.Blue);
                out.push_back(c.Green);
                out.push_back(c.Red);
            }
        }
        // Fills the row up to the stride with zero bytes.
        out.resize(static_cast<size_t>(stride), 0);
        ASink(out.data(), out.size());
    }
}

std::vector<uint8_t> TBitmap::SaveToMemory() const {
    std::vector<uint8_t> out;
    WriteImage([&out](const uint8_t* AData, size_t ASize) { out.insert(out.end(), AData, AData + ASize); });
    return out;
}

void TBitmap::SaveToFile(const std::string& AFileName) const {
    // Written as it is made: a screen-sized capture is not built whole in memory first.
    TFileWriter file(AFileName);
    WriteImage([&file](const uint8_t* AData, size_t ASize) { file.Write(AData, ASize); });
    ReleaseFilePages();
    file.Close();
}

void TBitmap::Draw(TBitmap& ACanvas, const TRect& ARect) const {
    if (&ACanvas == this) {
        // Drawing onto itself reads from a copy, so stretched rows do not read what was just written.
        TBitmap copy;
        // The copy shares the rows at first; the first WritableScanLine on the canvas then gives
        // the canvas rows of its own, and the copy goes on reading the old ones. Assign only reads
        // its source, hence the cast.
        copy.Assign(const_cast<TBitmap*>(this));
        copy.Draw(ACanvas, ARect);
        return;
    }
    const int canvasBytes = ACanvas.FPixelFormat == TPixelFormat::pf24bit   ? 3
                            : ACanvas.FPixelFormat == TPixelFormat::pf32bit ? 4
                                                                            : 0;
    if (canvasBytes == 0)
        throw EInvalidGraphic("A bitmap can only be drawn onto a 24-bit or 32-bit bitmap");
    // Computed in 64 bits, since the distance between two int coordinates may not fit in an int.
    const int64_t rectWidth = int64_t(ARect.Right) - ARect.Left;
    const int64_t rectHeight = int64_t(ARect.Bottom) - ARect.Top;
    if (Empty() || rectWidth <= 0 || rectHeight <= 0)
        return;
    // Clips the loops to the canvas, while the scale below still uses the full rectangle, so a
    // partly visible picture is cut off and not squeezed.
    const int x0 = std::max(ARect.Left, 0);
    const int x1 = std::min(ARect.Right, ACanvas.FWidth);
    const int y0 = std::max(ARect.Top, 0);
    const int y1 = std::min(ARect.Bottom, ACanvas.FHeight);
    if (x0 >= x1 || y0 >= y1)
        return;

    // Nearest-neighbour stretch: every target pixel takes the source pixel its left/top edge falls
    // in, so the rectangle is filled completely whatever the scale.
    std::vector<int> sourceX(static_cast<size_t>(x1 - x0));
    // A 4-pixel row drawn into columns -2 to 5 (width 8) starts at canvas column 0 with source
    // pixel 2 * 4 / 8 = 1 and ends with 7 * 4 / 8 = 3, so the index stays below FWidth.
    for (int x = x0; x < x1; ++x)
        sourceX[static_cast<size_t>(x - x0)] =
            static_cast<int>((int64_t(x) - ARect.Left) * FWidth / rectWidth);
    // Unscaled 24-bit onto 24-bit (a decoded JPEG converted for a texture): whole rows at once.
    const bool rowCopy = rectWidth == FWidth && rectHeight == FHeight &&
                         FPixelFormat == TPixelFormat::pf24bit && canvasBytes == 3;
    for (int y = y0; y < y1; ++y) {
        const int sy = static_cast<int>((int64_t(y) - ARect.Top) * FHeight / rectHeight);
        const uint8_t* src = ScanLine(sy);
        // If both bitmaps share rows, the first call moves the canvas to its own buffer; src stays
        // valid because this bitmap still holds the old one.
        uint8_t* dst =
            ACanvas.WritableScanLine(y) + static_cast<size_t>(x0) * static_cast<size_t>(canvasBytes);
        if (rowCopy) {
            // Without scaling the source columns are consecutive, so the first one, which accounts
            // for clipping at the left, is enough.
            std::memcpy(dst, src + static_cast<size_t>(sourceX[0]) * 3, sourceX.size() * 3);
            continue;
        }
        for (size_t i = 0; i < sourceX.size(); ++i, dst += canvasBytes) {
            const auto sx = static_cast<size_t>(sourceX[i]);
            if (FPixelFormat == TPixelFormat::pf24bit || FPixelFormat == TPixelFormat::pf32bit) {
                // Both depths begin with blue, green, red, so the same three bytes are copied and
                // only the step differs. A source alpha is not carried over.
                const uint8_t* s = src + sx * (FPixelFormat == TPixelFormat::pf24bit ? 3 : 4);
                dst[0] = s[0];
                dst[1] = s[1];
                dst[2] = s[2];
            } else {
                const TColorRGB c = Pixel(static_cast<int>(sx), sy);
                dst[0] = c.Blue;
                dst[1] = c.Green;
                dst[2] = c.Red;
            }
            if (canvasBytes == 4)
                dst[3] = 255;
        }
    }
    // Fired once after all rows; a draw that touches no pixel returns earlier and fires nothing.
    ACanvas.Changed();
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    auto copy = std::make_unique<TBitmap>();
    // Goes through Assign, so the clone shares the rows and costs no pixel copy until one side is
    // modified.
    copy->Assign(const_cast<TBitmap*>(this));
    copy->OnChange = nullptr;
    return copy;
}

void TBitmap::Assign(TPersistent* ASource) {
    if (!ASource) {
        LoadFromMemory(nullptr, 0);
        return;
    }
    // Tested before the general TGraphic case, which would also match a bitmap but redraw it as 24
    // bits and lose its depth, palette and file image.
    if (auto* bitmap = dynamic_cast<TBitmap*>(ASource)) {
        if (bitmap == this)
            return;
        FWidth = bitmap->FWidth;
        FHeight = bitmap->FHeight;
        FPixelFormat = bitmap->FPixelFormat;
        FTopDown = bitmap->FTopDown;
        FStride = bitmap->FStride;
        FBits = bitmap->FBits; // shared until either is modified
        // A mapped file stays mapped until the last bitmap holding it lets go.
        FMapping = bitmap->FMapping;
        FBitsOffset = bitmap->FBitsOffset;
        FHasFileImage = bitmap->FHasFileImage;
        FPalette = bitmap->FPalette;
        Changed();
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(ASource)) {
        // Drawn into a temporary first, so an exception from the other graphic's Draw leaves this
        // bitmap unchanged. Parts the graphic does not cover stay black.
        TBitmap drawn;
        drawn.Reallocate(graphic->Width(), graphic->Height(), TPixelFormat::pf24bit);
        graphic->Draw(drawn, TRect{0, 0, drawn.FWidth, drawn.FHeight});
        TakePixels(drawn);
        Changed();
        return;
    }
    TGraphic::Assign(ASource);
}

} // namespace vorlgl
