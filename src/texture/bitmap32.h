#pragma once
// The engine's RGBA image: pictures converted to 4 bytes per pixel, bottom row first, their alpha
// channel adjusted, and uploaded as the image of the bound texture object.

#include "base/component.h"
#include "base/large_block.h"
#include "gl/gl_api.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlgl {

class TBitmap;

/// Minification filter of a texture; the four mipmap filters make the upload build mipmaps.
enum class TGLMinFilter {
    miNearest,
    miLinear,
    miNearestMipmapNearest,
    miLinearMipmapNearest,
    miNearestMipmapLinear,
    miLinearMipmapLinear
};

/// How a texture's alpha channel is made from the converted picture before the upload.
enum class TGLTextureImageAlpha {
    tiaDefault,
    tiaAlphaFromIntensity,
    tiaSuperBlackTransparent,
    tiaLuminance,
    tiaLuminanceSqrt,
    tiaOpaque,
    tiaTopLeftPointColorTransparent
};

/// Widest picture a TGLBitmap32 takes, in pixels.
constexpr int MaxBitmap32Width = 65535;

/// RGBA image in memory: rows of Width x 4 bytes (red, green, blue, alpha) without padding, row 0
/// being the picture's bottom row, as glTexImage2D expects. Owns its pixels; no owner, no events.
class TGLBitmap32 : public TPersistent {
public:
    /// An empty image.
    TGLBitmap32() = default;
    VORLGL_CLASS_NAME(TGLBitmap32)

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    /// Width x Height x 4, the size of the pixel buffer in bytes.
    int DataSize() const { return FDataSize; }
    /// The pixel buffer (null when empty).
    uint8_t* Data();
    const uint8_t* Data() const;
    /// True when Width or Height is 0.
    bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }
    /// When true, conversion puts the picture's top row into buffer row 0 (false by default).
    bool VerticalReverse() const { return FVerticalReverse; }
    void SetVerticalReverse(bool AValue) { FVerticalReverse = AValue; }

    /// Converts ASource: null empties; a TGLBitmap32 is copied; a 24- or 32-bit TBitmap whose width is
    /// a multiple of 4 is copied row by row (32-bit alpha kept); any other graphic is drawn onto a
    /// 24-bit bitmap first (stretched over the width rounded up to a multiple of 4), which is then
    /// copied so. The copying is put off until the pixels are first wanted, and an upload that scales
    /// reads the bitmap's rows directly, so a screen-sized picture is never held converted as well.
    /// Other sources raise the assignment error; graphics 65536 or more pixels wide raise
    /// EInvalidGraphic.
    void Assign(TPersistent* ASource) override;

    /// alpha := (red + green + blue) div 3, for every pixel.
    void FillAlphaFromIntensity();
    /// alpha := 0 where red, green and blue equal the key exactly, else 255.
    void FillAlphaByColorKey(uint8_t ARed, uint8_t AGreen, uint8_t ABlue);
    /// The same, the key being a Windows colour value (red in byte 0, green in byte 1, blue in byte 2).
    void FillAlphaByColorKey(int32_t AWinColor);
    /// alpha := AAlpha, for every pixel.
    void FillAlphaConstant(uint8_t AAlpha);
    /// alpha := SqrtAlphaTable()[(red + green + blue) div 3], for every pixel.
    void FillAlphaSqrtIntensity();

    /// Sends the image to the texture object bound to ATarget: scaled to powers of two within
    /// GL_MAX_TEXTURE_SIZE, with mipmaps unless AMinFilter is miNearest or miLinear. Nothing for an
    /// empty image. With AReleaseWhenScaled the pixels are freed once the scaled copy is made (the
    /// image is then empty), so that the driver's copy never meets both.
    /// A picture below screen size that has the same size and bytes as the one scaled before it reuses
    /// that scaling (the scene's six materials of one JPEG scale it once); see ReleaseLastScaledImage.
    void UploadToTexture(GLenum ATarget, TGLMinFilter AMinFilter, GLint AInternalFormat,
                         bool AReleaseWhenScaled = false);

    /// How many images UploadToTexture has scaled so far (reused scalings do not count).
    static uint64_t ScaleCount();

private:
    // Takes ABitmap as the picture, to be converted when first wanted.
    void SetSource(std::shared_ptr<const TBitmap> ABitmap);
    // Converts the bitmap whose conversion was put off, if any.
    void ConvertSource() const;
    void DropSource() const;
    // The image scaled to AWidth x AHeight with GLU's filter; AByGlu tells that GLU's own function made it.
    TLargeBlock ScaledTo(int AWidth, int AHeight, bool& AByGlu);

    // Mutable: the conversion put off is made by the first reader, const ones included.
    mutable std::vector<uint8_t> FData;
    // The 24- or 32-bit bitmap not converted yet (sharing its pixels), and whether its top row goes
    // first (VerticalReverse when it was assigned).
    mutable std::shared_ptr<const TBitmap> FSource;
    bool FSourceReversed = false;
    int FWidth = 0;
    int FHeight = 0;
    int FDataSize = 0;
    bool FVerticalReverse = false;
};

struct TPrescaled;

/// A picture's scaling for its texture made ahead, on another thread: ABitmap scaled to the size
/// UploadToTexture gives it (the next powers of two, where the maximum texture size allows them) and
/// kept for that upload. The first upload of an image assigned from ABitmap or a copy of it (sharing its
/// pixels, not modified since), not vertically reversed, at that size, sends these bytes (the ones it
/// would have made) instead of scaling; from construction on, an upload that comes before Run is done
/// waits for it. So a picture's scaling can go on while the rendering context is made and the first
/// frame's other work is done. Nothing for a bitmap that Assign would draw rather than copy, or one
/// already in powers of two. The bitmap must not change meanwhile.
class TUploadPrescale {
public:
    explicit TUploadPrescale(const TBitmap& ABitmap);
    /// Done with nothing made, when Run was not called: an upload waiting for it scales for itself.
    ~TUploadPrescale();
    TUploadPrescale(const TUploadPrescale&) = delete;
    TUploadPrescale& operator=(const TUploadPrescale&) = delete;
    /// Makes the scaling on the calling thread (once). Raises std::bad_alloc when there is no memory for
    /// it; it is then done with nothing made.
    void Run();

private:
    std::shared_ptr<TPrescaled> FEntry;
};

/// A TUploadPrescale of ABitmap, run on the calling thread.
void PrescaleForUpload(const TBitmap& ABitmap);
/// How many scalings made ahead wait for their upload (made, or being made).
size_t PrescaledWaiting();

/// Frees the last small image UploadToTexture scaled and its scaled copy, which it keeps so that a next
/// identical picture is not scaled again, and every PrescaleForUpload result no upload took; start-up
/// calls it once its pictures are uploaded.
void ReleaseLastScaledImage();

/// The shared table of 256 alpha values, entry i = floor(sqrt(255 x i)); built on first use.
const uint8_t* SqrtAlphaTable();

/// Applies the alpha treatment AAlpha to ABitmap (tiaDefault changes nothing).
void ApplyImageAlpha(TGLBitmap32& ABitmap, TGLTextureImageAlpha AAlpha);

/// Converts ACount pixels of blue, green, red into red, green, blue, 255; reads no byte past the row.
void ConvertBGR24ToRGBA32(const uint8_t* ASource, uint8_t* ADest, int ACount);
/// Converts ACount pixels of blue, green, red, alpha into red, green, blue, alpha.
void ConvertBGRA32ToRGBA32(const uint8_t* ASource, uint8_t* ADest, int ACount);

} // namespace vorlgl
