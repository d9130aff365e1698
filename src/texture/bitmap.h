#pragma once
// The Windows bitmap graphic: an uncompressed device-independent bitmap in memory, read from and
// written to the BMP file format.

#include "texture/graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

/// Bits per pixel of a bitmap's rows.
enum class TPixelFormat { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

/// One colour table entry, in the byte order of BMP files.
struct TPaletteEntry {
    uint8_t Blue;
    uint8_t Green;
    uint8_t Red;
    uint8_t Reserved;
};

/// A colour without alpha.
struct TColorRGB {
    uint8_t Red;
    uint8_t Green;
    uint8_t Blue;
    bool operator==(const TColorRGB& AOther) const {
        return Red == AOther.Red && Green == AOther.Green && Blue == AOther.Blue;
    }
    bool operator!=(const TColorRGB& AOther) const { return !(*this == AOther); }
};

/// Device-independent bitmap (graphic kind "TBitmap", extension "bmp"). Rows are padded to 4 bytes;
/// 24-bit pixels are blue, green, red and 32-bit pixels blue, green, red, alpha, which is also the
/// layout of a depth-24 X display's 32-bit pixels, so a screen capture fills pf32bit rows directly.
/// Reads BMP files of 1, 4, 8, 24 and 32 bits per pixel, uncompressed, bottom-up or top-down; writes
/// 24 and 32 bits (other depths are written as 24 bits). A file read and not modified is written back
/// byte for byte. Copies share their pixels until one of them is modified.
class TBitmap : public TGraphic {
public:
    /// An empty 24-bit bitmap.
    TBitmap() = default;
    VORLGL_CLASS_NAME(TBitmap)

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    /// Changes the depth, converting the pixels when the new depth is 24 or 32 bits (alpha 255); an
    /// indexed depth starts black with a grey palette. Fires OnChange.
    void SetPixelFormat(TPixelFormat AFormat);
    /// Resizes to AWidth x AHeight pixels of the current depth, all zero bytes; new rows are stored
    /// bottom-up as in a BMP file. Raises EInvalidGraphic for sizes CheckGraphicSize refuses.
    /// Fires OnChange.
    void SetSize(int AWidth, int AHeight);

    /// Whether row 0 of the pixel buffer is the top row (a BMP file with a negative height).
    bool TopDown() const { return FTopDown; }
    /// Bytes from one row to the next in the pixel buffer (rows padded to 4 bytes).
    size_t BytesPerLine() const { return FStride; }
    /// Address of picture row ARow (0 is the top row); consecutive rows are BytesPerLine apart, upwards
    /// or downwards in memory depending on TopDown. Raises EListError for a row outside the picture.
    const uint8_t* ScanLine(int ARow) const;
    /// Writable picture row; call Changed() after editing. From then on the bitmap is written from
    /// its pixels rather than from the file it was read from.
    uint8_t* WritableScanLine(int ARow);
    /// The colour table of indexed depths (empty for 24 and 32 bits).
    const std::vector<TPaletteEntry>& Palette() const { return FPalette; }
    /// Replaces the colour table (indexed depths only; at most 2^bits entries). Fires OnChange.
    void SetPalette(const std::vector<TPaletteEntry>& APalette);
    /// The colour of pixel (AX, AY), (0, 0) being the top-left; indexes past the palette are black.
    TColorRGB Pixel(int AX, int AY) const;

    void LoadFromMemory(const uint8_t* AData, size_t ASize) override;
    std::vector<uint8_t> SaveToMemory() const override;
    /// As the base class, without a second copy of the pixels in memory on the way. While a
    /// TMapPictureFiles lives, a file of MinMappedPictureFileSize bytes or more is mapped instead and
    /// stays mapped (shared with copies) until the bitmap is modified or reloaded.
    void LoadFromFile(const std::string& AFileName) override;
    /// Writes the file; pages of a mapped file that the writing read are let go again afterwards.
    void SaveToFile(const std::string& AFileName) const override;
    /// Whether the rows are read from a mapped file.
    bool Mapped() const { return FMapping != nullptr; }
    void ReleaseFilePages() const override;
    void Draw(TBitmap& ACanvas, const TRect& ARect) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    /// From a TBitmap: an exact copy, sharing the pixels until either is modified; from another graphic: a
    /// 24-bit bitmap of its size with the graphic drawn on it. Other sources raise the assignment error.
    /// Fires OnChange.
    void Assign(TPersistent* ASource) override;

private:
    void Reallocate(int AWidth, int AHeight, TPixelFormat AFormat);
    // Pixels are about to change: from now on they are written from the rows, not the file.
    void Modified();
    // Moves ASource's size, depth, rows, palette and file image into this bitmap.
    void TakePixels(TBitmap& ASource);
    const uint8_t* FileBytes() const { return FMapping ? FMapping->Data() : FBits->data(); }
    size_t FileSize() const { return FMapping ? FMapping->Size() : FBits->size(); }
    const uint8_t* Bits() const { return FileBytes() + FBitsOffset; }
    // Validates a BMP image and takes it: copied from AData, moved from AOwned, or kept in AMapping
    // (whose bytes AData is) when given.
    void Load(const uint8_t* AData, size_t ASize, std::vector<uint8_t>* AOwned,
              std::shared_ptr<const TMappedFile> AMapping = nullptr);
    // Hands the BMP image to ASink piece by piece, as SaveToMemory returns it whole.
    void WriteImage(const std::function<void(const uint8_t*, size_t)>& ASink) const;

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pf24bit;
    bool FTopDown = false;
    size_t FStride = 0;
    // The rows; for a bitmap read from a file and not modified since, the whole file, which is written
    // back unchanged, with the rows at FBitsOffset (one copy of a screen-sized capture, not two).
    // Shared between copies (a capture and its copy handed to a texture are large); a bitmap about to
    // be modified takes a copy of its own first.
    std::shared_ptr<std::vector<uint8_t>> FBits = std::make_shared<std::vector<uint8_t>>();
    // Instead of FBits, the mapped file the bitmap was loaded from (always a file image).
    std::shared_ptr<const TMappedFile> FMapping;
    size_t FBitsOffset = 0;
    bool FHasFileImage = false;
    std::vector<TPaletteEntry> FPalette;
};

/// Bits per pixel of a pixel format.
int BitsPerPixel(TPixelFormat AFormat);

} // namespace vorlgl
