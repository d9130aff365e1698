#pragma once
// The JPEG graphic: keeps the compressed stream, parses its header when loaded and decodes the
// pixels (libjpeg) the first time it is drawn.

#include "texture/bitmap.h"
#include "texture/graphics.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlgl {

/// JPEG picture (graphic kind "TJPEGImage", extensions "jpeg" and "jpg"). Loading parses the header
/// only; the first drawing decodes at full scale into a 24-bit bitmap (8-bit with a grey palette for
/// greyscale pictures). Corrupt or truncated data raises EInvalidGraphic with the decoder's message,
/// at load for the header, at the first drawing for the pixels. Pictures loaded from identical bytes
/// share one copy of the stream and one decoding of it (both read-only) while any of them lives,
/// however they were loaded.
class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    VORLGL_CLASS_NAME(TJPEGImage)

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    /// Whether the picture has one (grey) component.
    bool Grayscale() const { return FGrayscale; }
    /// Whether the stream is progressive (several scans).
    bool ProgressiveEncoding() const { return FProgressive; }
    /// Whether the pixels have been decoded.
    bool Decoded() const { return FBitmap != nullptr; }
    /// The decoded pixels, decoding them first if needed; raises EInvalidGraphic when the stream is
    /// corrupt. Empty pictures give an empty bitmap.
    const TBitmap& Bitmap() const;

    void LoadFromMemory(const uint8_t* AData, size_t ASize) override;
    /// The stream exactly as it was loaded.
    std::vector<uint8_t> SaveToMemory() const override { return *FStream; }
    void Draw(TBitmap& ACanvas, const TRect& ARect) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    /// From a TJPEGImage: copies the stream (and any decoded pixels); null empties the picture; other
    /// sources raise the assignment error. Fires OnChange.
    void Assign(TPersistent* ASource) override;

    /// How many pictures this process has decoded so far (every kind of JPEG picture counted).
    static uint64_t DecodeCount();

private:
    // Shared by every picture loaded from the same bytes; never modified.
    std::shared_ptr<const std::vector<uint8_t>> FStream = std::make_shared<const std::vector<uint8_t>>();
    int FWidth = 0;
    int FHeight = 0;
    bool FGrayscale = false;
    bool FProgressive = false;
    // Decoded on first use, or taken from a picture of the same stream that was; never modified once
    // made.
    mutable std::shared_ptr<const TBitmap> FBitmap;
};

} // namespace vorlgl
