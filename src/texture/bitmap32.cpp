#include "texture/bitmap32.h"

#include "base/exceptions.h"
#include "texture/bitmap.h"
#include "texture/image_scale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <mutex>

namespace vorlgl {

namespace {

// Whole-word pixel moves assume the little-endian byte order of the x86-64 and ARM targets.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "row conversion assumes little-endian words");

uint32_t Load32(const uint8_t* P) {
    uint32_t v;
    std::memcpy(&v, P, 4);
    return v;
}

void Store32(uint8_t* P, uint32_t AValue) {
    std::memcpy(P, &AValue, 4);
}

// From this size on (a 4K screen's image) freed pixels are handed back to the system at once.
constexpr int cLargeImageBytes = 32 << 20;

// The last small image scaled for an upload and its scaled copy.
struct TLastScaled {
    std::vector<uint8_t> Input;
    int InWidth = 0, InHeight = 0;
    TLargeBlock Output;
    int OutWidth = 0, OutHeight = 0;
};

std::mutex GLastScaledLock;
TLastScaled GLastScaled;

// Scalings up to this size are kept for the next picture (the bars' JPEG goes to 512 x 1024, 2 MiB);
// a capture's never is.
constexpr size_t cKeptScalingBytes = 4 << 20;

std::atomic<uint64_t> GScaleCount{0};

} // namespace

// A scaling made ahead of its upload, and the bitmap it was made from (a copy sharing its pixels, which
// keeps them, and so their address, for as long as the scaling waits). Shared by the list of those that
// wait, the thread that makes it and an upload waiting for it, so any of them may let go first.
struct TPrescaled {
    std::shared_ptr<const TBitmap> Source;
    int Width = 0, Height = 0;
    std::mutex Lock;
    std::condition_variable Made;
    bool Done = false;  // under Lock
    TLargeBlock Pixels; // under Lock; null when done with nothing made
    TScaleShare Share;  // the upload that waits for the scaling takes part in it
};

namespace {

std::mutex GPrescaledLock;
std::vector<std::shared_ptr<TPrescaled>> GPrescaled;

bool SamePixels(const TBitmap& A, const TBitmap& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() && A.PixelFormat() == B.PixelFormat() &&
           A.BytesPerLine() == B.BytesPerLine() && A.TopDown() == B.TopDown() &&
           A.ScanLine(0) == B.ScanLine(0);
}

// The scaling made ahead for ASource at AWidth x AHeight, taken out of the list once made (waiting for
// it while it is being made); null when there is none, or it was done with nothing made.
TLargeBlock TakePrescaled(const TBitmap& ASource, int AWidth, int AHeight) {
    std::shared_ptr<TPrescaled> entry;
    {
        const std::lock_guard<std::mutex> lock(GPrescaledLock);
        for (auto it = GPrescaled.begin(); it != GPrescaled.end(); ++it)
            if ((*it)->Width == AWidth && (*it)->Height == AHeight && SamePixels(*(*it)->Source, ASource)) {
                entry = *it;
                GPrescaled.erase(it);
                break;
            }
    }
    if (!entry)
        return TLargeBlock();
    // Rather than wait idle (on two processors the scaling of a 7680x4320 capture has one thread).
    entry->Share.Help();
    std::unique_lock<std::mutex> lock(entry->Lock);
    entry->Made.wait(lock, [&entry] { return entry->Done; });
    return std::move(entry->Pixels);
}

// Marks AEntry done with APixels (null: nothing made) and wakes an upload waiting for it.
void FinishPrescale(TPrescaled& AEntry, TLargeBlock APixels) {
    AEntry.Share.End();
    {
        const std::lock_guard<std::mutex> lock(AEntry.Lock);
        if (AEntry.Done)
            return;
        AEntry.Pixels = std::move(APixels);
        AEntry.Done = true;
    }
    AEntry.Made.notify_all();
}

int RoundUpToPowerOfTwo(int AValue) {
    int result = 1;
    while (result < AValue)
        result *= 2;
    return result;
}

// A 24- or 32-bit bitmap's rows in the order of the RGBA buffer (row 0 the picture's bottom row, or its
// top row when reversed), converted one at a time.
class TBitmapRows {
public:
    TBitmapRows(const TBitmap& ABitmap, bool AReversed)
        : FWidth(ABitmap.Width()), FThirtyTwo(ABitmap.PixelFormat() == TPixelFormat::pf32bit) {
        // Walked by the distance the bitmap reports between two scan lines, so that rows stored bottom-up
        // and top-down are both read in picture order.
        const int height = ABitmap.Height();
        const ptrdiff_t step = height > 1 ? ABitmap.ScanLine(1) - ABitmap.ScanLine(0) : 0;
        FFirst = ABitmap.ScanLine(AReversed ? 0 : height - 1);
        FStep = AReversed ? step : -step;
    }

    void Convert(int ARow, uint8_t* ADest) const {
        const uint8_t* source = FFirst + static_cast<ptrdiff_t>(ARow) * FStep;
        if (FThirtyTwo)
            ConvertBGRA32ToRGBA32(source, ADest, FWidth);
        else
            ConvertBGR24ToRGBA32(source, ADest, FWidth);
    }

private:
    int FWidth;
    bool FThirtyTwo;
    const uint8_t* FFirst = nullptr;
    ptrdiff_t FStep = 0;
};

} // namespace

void ConvertBGR24ToRGBA32(const uint8_t* ASource, uint8_t* ADest, int ACount) {
    if (ACount <= 0)
        return;
    // Every pixel but the last is loaded as a word that overlaps the next pixel's first byte.
    for (int i = 0; i < ACount - 1; ++i, ASource += 3, ADest += 4) {
        const uint32_t v = Load32(ASource);
        Store32(ADest, ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16) | 0xFF000000u);
    }
    ADest[0] = ASource[2];
    ADest[1] = ASource[1];
    ADest[2] = ASource[0];
    ADest[3] = 255;
}

void ConvertBGRA32ToRGBA32(const uint8_t* ASource, uint8_t* ADest, int ACount) {
    for (int i = 0; i < ACount; ++i, ASource += 4, ADest += 4) {
        const uint32_t v = Load32(ASource);
        Store32(ADest, ((v >> 16) & 0xFF) | (v & 0xFF00FF00u) | ((v & 0xFF) << 16));
    }
}

const uint8_t* SqrtAlphaTable() {
    struct TTable {
        uint8_t Values[256];
        TTable() {
            for (int i = 0; i < 256; ++i)
                Values[i] = static_cast<uint8_t>(std::floor(std::sqrt(255.0 * i)));
        }
    };
    static const TTable table;
    return table.Values;
}

void TGLBitmap32::SetSource(std::shared_ptr<const TBitmap> ABitmap) {
    DropSource();
    FData = std::vector<uint8_t>();
    FWidth = ABitmap->Width();
    FHeight = ABitmap->Height();
    FDataSize = FWidth * FHeight * 4;
    if (FDataSize > 0) {
        FSource = std::move(ABitmap);
        FSourceReversed = FVerticalReverse;
    }
}

void TGLBitmap32::ConvertSource() const {
    if (!FSource)
        return;
    const TBitmapRows rows(*FSource, FSourceReversed);
    const size_t rowBytes = static_cast<size_t>(FWidth) * 4;
    FData.resize(static_cast<size_t>(FDataSize));
    for (int y = 0; y < FHeight; ++y)
        rows.Convert(y, FData.data() + static_cast<size_t>(y) * rowBytes);
    DropSource();
}

void TGLBitmap32::DropSource() const {
    if (!FSource)
        return;
    // The rows were read: a bitmap mapped from its file need not keep those pages in memory.
    FSource->ReleaseFilePages();
    FSource.reset();
}

uint8_t* TGLBitmap32::Data() {
    ConvertSource();
    return FData.empty() ? nullptr : FData.data();
}

const uint8_t* TGLBitmap32::Data() const {
    ConvertSource();
    return FData.empty() ? nullptr : FData.data();
}

void TGLBitmap32::Assign(TPersistent* ASource) {
    if (!ASource) {
        DropSource();
        FData = std::vector<uint8_t>();
        FWidth = FHeight = FDataSize = 0;
        return;
    }
    if (auto* other = dynamic_cast<TGLBitmap32*>(ASource)) {
        if (other != this) {
            FData = other->FData;
            FSource = other->FSource;
            FSourceReversed = other->FSourceReversed;
            FWidth = other->FWidth;
            FHeight = other->FHeight;
            FDataSize = other->FDataSize;
        }
        return;
    }
    auto* graphic = dynamic_cast<TGraphic*>(ASource);
    if (!graphic) {
        TPersistent::Assign(ASource);
        return;
    }
    if (graphic->Width() > MaxBitmap32Width)
        throw EInvalidGraphic(
            Format("Pictures 65536 or more pixels wide are not supported (this one is %d pixels wide)",
                   graphic->Width()));
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    if (bitmap &&
        (bitmap->PixelFormat() == TPixelFormat::pf24bit || bitmap->PixelFormat() == TPixelFormat::pf32bit) &&
        bitmap->Width() % 4 == 0) {
        // A copy that shares the bitmap's pixels.
        auto copy = std::make_shared<TBitmap>();
        copy->Assign(bitmap);
        SetSource(std::move(copy));
        return;
    }
    // Everything else is drawn onto a 24-bit bitmap whose width is a multiple of 4, stretched over
    // it when the picture is narrower.
    auto drawn = std::make_shared<TBitmap>();
    drawn->SetPixelFormat(TPixelFormat::pf24bit);
    const int width = (graphic->Width() + 3) / 4 * 4;
    drawn->SetSize(width, graphic->Height());
    graphic->Draw(*drawn, TRect{0, 0, width, graphic->Height()});
    SetSource(std::move(drawn));
}

void TGLBitmap32::FillAlphaFromIntensity() {
    ConvertSource();
    uint8_t* p = FData.data();
    for (int i = 0; i < FDataSize / 4; ++i, p += 4)
        p[3] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
}

void TGLBitmap32::FillAlphaByColorKey(uint8_t ARed, uint8_t AGreen, uint8_t ABlue) {
    ConvertSource();
    uint8_t* p = FData.data();
    for (int i = 0; i < FDataSize / 4; ++i, p += 4)
        p[3] = (p[0] == ARed && p[1] == AGreen && p[2] == ABlue) ? 0 : 255;
}

void TGLBitmap32::FillAlphaByColorKey(int32_t AWinColor) {
    const auto c = static_cast<uint32_t>(AWinColor);
    FillAlphaByColorKey(static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16));
}

void TGLBitmap32::FillAlphaConstant(uint8_t AAlpha) {
    ConvertSource();
    uint8_t* p = FData.data();
    for (int i = 0; i < FDataSize / 4; ++i, p += 4)
        p[3] = AAlpha;
}

void TGLBitmap32::FillAlphaSqrtIntensity() {
    ConvertSource();
    const uint8_t* table = SqrtAlphaTable();
    uint8_t* p = FData.data();
    for (int i = 0; i < FDataSize / 4; ++i, p += 4)
        p[3] = table[(p[0] + p[1] + p[2]) / 3];
}

void ApplyImageAlpha(TGLBitmap32& ABitmap, TGLTextureImageAlpha AAlpha) {
    switch (AAlpha) {
    case TGLTextureImageAlpha::tiaDefault:
        break;
    case TGLTextureImageAlpha::tiaAlphaFromIntensity:
    case TGLTextureImageAlpha::tiaLuminance:
        ABitmap.FillAlphaFromIntensity();
        break;
    case TGLTextureImageAlpha::tiaSuperBlackTransparent:
        ABitmap.FillAlphaByColorKey(0, 0, 0);
        break;
    case TGLTextureImageAlpha::tiaLuminanceSqrt:
        ABitmap.FillAlphaFromIntensity();
        ABitmap.FillAlphaSqrtIntensity();
        break;
    case TGLTextureImageAlpha::tiaOpaque:
        ABitmap.FillAlphaConstant(255);
        break;
    case TGLTextureImageAlpha::tiaTopLeftPointColorTransparent:
        // The buffer starts with the bottom row: this is the picture's bottom-left pixel.
        if (const uint8_t* first = ABitmap.Data())
            ABitmap.FillAlphaByColorKey(first[0], first[1], first[2]);
        break;
    }
}

TLargeBlock TGLBitmap32::ScaledTo(int AWidth, int AHeight, bool& AByGlu) {
    AByGlu = false;
    // Not zero-filled first: every byte is written.
    TLargeBlock result = AllocateLargeBlock(static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight) * 4);
    // GLU's filter, computed here: the same bytes in a fraction of gluScaleImage's time, which at start-up
    // was most of the wait for the first frame (a capture goes to 2048 x 2048). A bitmap not converted
    // yet is read row by row.
    bool scaled;
    if (FSource) {
        const TBitmapRows rows(*FSource, FSourceReversed);
        scaled = ScaleImageRGBA(
            [&rows](int AIndex, uint8_t* AScratch) {
                rows.Convert(AIndex, AScratch);
                return static_cast<const uint8_t*>(AScratch);
            },
            FWidth, FHeight, result.get(), AWidth, AHeight);
    } else {
        scaled = ScaleImageRGBA(FData.data(), FWidth, FHeight, result.get(), AWidth, AHeight);
    }
    ++GScaleCount;
    if (scaled)
        return result;
    // An exact halving: GLU's own function, one of the OpenGL calls, makes it.
    AByGlu = true;
    ConvertSource();
    gluScaleImage(GL_RGBA, FWidth, FHeight, GL_UNSIGNED_BYTE, FData.data(), AWidth, AHeight, GL_UNSIGNED_BYTE,
                  result.get());
    return result;
}

void TGLBitmap32::UploadToTexture(GLenum ATarget, TGLMinFilter AMinFilter, GLint AInternalFormat,
                                  bool AReleaseWhenScaled) {
    if (FDataSize <= 0)
        return;
    int w = RoundUpToPowerOfTwo(FWidth);
    int h = RoundUpToPowerOfTwo(FHeight);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0) {
        w = std::min(w, static_cast<int>(maxSize));
        h = std::min(h, static_cast<int>(maxSize));
    }
    // The scaled copy is released on every way out, failures included.
    TLargeBlock scaled;
    const uint8_t* source = nullptr;
    // Held to the end: the kept scaling may be what is uploaded.
    std::unique_lock<std::mutex> lastLock;
    if (w != FWidth || h != FHeight) {
        const size_t scaledBytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        const bool large = FDataSize >= cLargeImageBytes;
        // Made ahead from these very pixels: the bytes this upload would make.
        if (FSource && !FSourceReversed)
            scaled = TakePrescaled(*FSource, w, h);
        if (scaled)
            ++GScaleCount;
        bool keep = !scaled && scaledBytes <= cKeptScalingBytes;
        TLastScaled& last = GLastScaled;
        bool reused = !!scaled;
        if (keep) {
            ConvertSource(); // compared byte for byte
            lastLock = std::unique_lock<std::mutex>(GLastScaledLock);
            reused = last.Output && last.InWidth == FWidth && last.InHeight == FHeight &&
                     last.OutWidth == w && last.OutHeight == h && last.Input == FData;
            if (!reused)
                last = {};
        }
        if (!reused) {
            bool byGlu = false;
            scaled = ScaledTo(w, h, byGlu);
            if (byGlu) {
                // GLU's own scaling is one of the OpenGL calls: never skipped, so never kept.
                keep = false;
                lastLock = {};
            }
            if (keep) {
                last.Input = AReleaseWhenScaled ? std::move(FData) : FData;
                last.InWidth = FWidth;
                last.InHeight = FHeight;
                last.Output = std::move(scaled);
                last.OutWidth = w;
                last.OutHeight = h;
            }
        }
        source = keep ? last.Output.get() : scaled.get();
        if (AReleaseWhenScaled) {
            Assign(nullptr);
            // A screen-sized image may sit in the heap, which keeps freed memory: handed back now, it
            // does not add to the driver's copy of the scaled image.
            if (large)
                malloc_trim(0);
        }
    } else {
        source = Data(); // already in powers of two: sent as it is
    }
    if (AMinFilter == TGLMinFilter::miNearest || AMinFilter == TGLMinFilter::miLinear) {
        glTexImage2D(ATarget, 0, AInternalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, source);
    } else if (GL_SGIS_generate_mipmap && ATarget == GL_TEXTURE_2D) {
        glTexParameteri(ATarget, GL_GENERATE_MIPMAP_SGIS, 1);
        glTexImage2D(ATarget, 0, AInternalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, source);
    } else {
        gluBuild2DMipmaps(ATarget, AInternalFormat, w, h, GL_RGBA, GL_UNSIGNED_BYTE, source);
    }
}

uint64_t TGLBitmap32::ScaleCount() {
    return GScaleCount.load();
}

TUploadPrescale::TUploadPrescale(const TBitmap& ABitmap) {
    const bool copiedRowByRow =
        (ABitmap.PixelFormat() == TPixelFormat::pf24bit || ABitmap.PixelFormat() == TPixelFormat::pf32bit) &&
        ABitmap.Width() % 4 == 0 && ABitmap.Width() <= MaxBitmap32Width;
    if (!copiedRowByRow || ABitmap.Width() == 0 || ABitmap.Height() == 0)
        return;
    const int width = RoundUpToPowerOfTwo(ABitmap.Width());
    const int height = RoundUpToPowerOfTwo(ABitmap.Height());
    if (width == ABitmap.Width() && height == ABitmap.Height())
        return;
    FEntry = std::make_shared<TPrescaled>();
    auto source = std::make_shared<TBitmap>();
    source->Assign(const_cast<TBitmap*>(&ABitmap)); // shares the pixels
    FEntry->Source = std::move(source);
    FEntry->Width = width;
    FEntry->Height = height;
    const std::lock_guard<std::mutex> lock(GPrescaledLock);
    GPrescaled.push_back(FEntry);
}

TUploadPrescale::~TUploadPrescale() {
    if (FEntry)
        FinishPrescale(*FEntry, TLargeBlock());
}

void TUploadPrescale::Run() {
    if (!FEntry)
        return;
    TPrescaled& entry = *FEntry;
    const TBitmap& source = *entry.Source;
    TLargeBlock pixels;
    try {
        pixels = AllocateLargeBlock(static_cast<size_t>(entry.Width) * static_cast<size_t>(entry.Height) * 4);
    } catch (...) {
        FinishPrescale(entry, TLargeBlock());
        throw;
    }
    // The same walk as an upload's: the bitmap's rows converted one at a time, bottom row first. One
    // processor is left to the thread that meanwhile makes the rendering context and the first frame.
    const TBitmapRows rows(source, false);
    const bool scaled = ScaleImageRGBA(
        [&rows](int AIndex, uint8_t* AScratch) {
            rows.Convert(AIndex, AScratch);
            return static_cast<const uint8_t*>(AScratch);
        },
        source.Width(), source.Height(), pixels.get(), entry.Width, entry.Height,
        std::max(1, ScaleThreads() - 1), &entry.Share);
    // As after an upload's conversion: pages of a mapped file that the scaling read may go.
    source.ReleaseFilePages();
    // An exact halving is made by GLU at the upload.
    FinishPrescale(entry, scaled ? std::move(pixels) : TLargeBlock());
}

void PrescaleForUpload(const TBitmap& ABitmap) {
    TUploadPrescale prescale(ABitmap);
    prescale.Run();
}

size_t PrescaledWaiting() {
    const std::lock_guard<std::mutex> lock(GPrescaledLock);
    return GPrescaled.size();
}

void ReleaseLastScaledImage() {
    {
        TLastScaled& last = GLastScaled;
        const std::lock_guard<std::mutex> lock(GLastScaledLock);
        last = {};
    }
    const std::lock_guard<std::mutex> lock(GPrescaledLock);
    GPrescaled.clear();
}

} // namespace vorlgl
