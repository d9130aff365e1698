#include "texture/jpeg_image.h"

#include "base/exceptions.h"

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace vorlgl {

namespace {

// Plain C data shared with libjpeg. Nothing here has a destructor, so leaving RunJpegDecoder by
// longjmp skips no C++ cleanup.
struct TJpegErrorManager {
    jpeg_error_mgr Pub;
    jmp_buf Jump;
};

struct TJpegHeader {
    int Width;
    int Height;
    int Components;
    J_COLOR_SPACE ColorSpace;
    bool Progressive;
};

extern "C" {

void JpegErrorExit(j_common_ptr AInfo) {
    auto* err = reinterpret_cast<TJpegErrorManager*>(AInfo->err);
    longjmp(err->Jump, 1);
}

// Corrupt-data warnings leave holes in the picture; they count as errors.
void JpegEmitMessage(j_common_ptr AInfo, int ALevel) {
    if (ALevel < 0)
        JpegErrorExit(AInfo);
}

void JpegInitSource(j_decompress_ptr) {
}

// The whole stream is in the buffer from the start; asking for more means it was truncated.
boolean JpegFillInputBuffer(j_decompress_ptr AInfo) {
    ERREXIT(AInfo, JERR_INPUT_EOF);
    return FALSE;
}

void JpegSkipInputData(j_decompress_ptr AInfo, long ACount) {
    if (ACount <= 0)
        return;
    jpeg_source_mgr* src = AInfo->src;
    if (static_cast<unsigned long>(ACount) > src->bytes_in_buffer)
        ERREXIT(AInfo, JERR_INPUT_EOF);
    src->next_input_byte += ACount;
    src->bytes_in_buffer -= static_cast<size_t>(ACount);
}

void JpegTermSource(j_decompress_ptr) {
}

} // extern "C"

// Runs libjpeg over the stream in memory: reads the header into AHeader and, when AOutput is given,
// decodes every row into it (AOutput is the top row, the next row AStride bytes further, which may be
// negative; blue, green, red or grey). Returns false with the decoder's message in AMessage
// (JMSG_LENGTH_MAX bytes) on any library error. The setjmp lives here alone, in a frame that owns no
// C++ object; after setjmp only memory reached through the unchanging pointers is touched.
bool RunJpegDecoder(const uint8_t* AData, size_t ASize, TJpegHeader* AHeader, uint8_t* AOutput,
                    ptrdiff_t AStride, bool AGrayscale, char* AMessage) {
    jpeg_decompress_struct storage;
    TJpegErrorManager errorStorage;
    jpeg_source_mgr sourceStorage;
    jpeg_decompress_struct* const info = &storage;
    TJpegErrorManager* const err = &errorStorage;
    jpeg_source_mgr* const source = &sourceStorage;
    std::memset(info, 0, sizeof *info);
    std::memset(source, 0, sizeof *source);
    info->err = jpeg_std_error(&err->Pub);
    err->Pub.error_exit = JpegErrorExit;
    err->Pub.emit_message = JpegEmitMessage;
    if (setjmp(err->Jump)) {
        (*info->err->format_message)(reinterpret_cast<j_common_ptr>(info), AMessage);
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    source->init_source = JpegInitSource;
    source->fill_input_buffer = JpegFillInputBuffer;
    source->skip_input_data = JpegSkipInputData;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = JpegTermSource;
    source->next_input_byte = AData;
    source->bytes_in_buffer = ASize;
    info->src = source;
    jpeg_read_header(info, TRUE);
    if (!AOutput) {
        AHeader->Width = static_cast<int>(info->image_width);
        AHeader->Height = static_cast<int>(info->image_height);
        AHeader->Components = info->num_components;
        AHeader->ColorSpace = info->jpeg_color_space;
        AHeader->Progressive = jpeg_has_multiple_scans(info) != 0;
        jpeg_destroy_decompress(info);
        return true;
    }
    info->out_color_space = AGrayscale ? JCS_GRAYSCALE : JCS_EXT_BGR;
    info->scale_num = 1;
    info->scale_denom = 1;
    jpeg_start_decompress(info);
    if (static_cast<int>(info->output_width) != AHeader->Width ||
        static_cast<int>(info->output_height) != AHeader->Height ||
        info->output_components != (AGrayscale ? 1 : 3)) {
        std::snprintf(AMessage, JMSG_LENGTH_MAX, "decoded size differs from the header");
        jpeg_destroy_decompress(info);
        return false;
    }
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = AOutput + static_cast<ptrdiff_t>(info->output_scanline) * AStride;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

[[noreturn]] void JpegError(const char* AProblem) {
    throw EInvalidGraphic(Format("Invalid JPEG picture: %s", AProblem));
}

// The streams of the living pictures, each with its decoded pixels once a picture has them. A scene
// description stores a picture once per material, so the same JPEG arrives several times: it is kept
// and decoded once. Entries hold nothing alive; they are dropped when their stream is.
class TJpegShare {
public:
    // The stream of a living picture with exactly these bytes, or a new one.
    std::shared_ptr<const std::vector<uint8_t>> Stream(const uint8_t* AData, size_t ASize) {
        const size_t hash =
            std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(AData), ASize));
        std::lock_guard<std::mutex> lock(FLock);
        for (auto it = FEntries.begin(); it != FEntries.end();) {
            std::shared_ptr<const std::vector<uint8_t>> stream = it->Stream.lock();
            if (!stream) {
                it = FEntries.erase(it);
                continue;
            }
            if (it->Hash == hash && stream->size() == ASize && std::memcmp(stream->data(), AData, ASize) == 0)
                return stream;
            ++it;
        }
        auto stream = std::make_shared<const std::vector<uint8_t>>(AData, AData + ASize);
        FEntries.push_back({hash, stream, {}});
        return stream;
    }
    // The pixels decoded from AStream by any picture that still holds them, or null.
    std::shared_ptr<const TBitmap> Pixels(const std::vector<uint8_t>* AStream) {
        std::lock_guard<std::mutex> lock(FLock);
        TEntry* entry = Find(AStream);
        return entry ? entry->Pixels.lock() : nullptr;
    }
    void SetPixels(const std::vector<uint8_t>* AStream, const std::shared_ptr<const TBitmap>& APixels) {
        std::lock_guard<std::mutex> lock(FLock);
        if (TEntry* entry = Find(AStream))
            entry->Pixels = APixels;
    }

private:
    struct TEntry {
        size_t Hash;
        std::weak_ptr<const std::vector<uint8_t>> Stream;
        std::weak_ptr<const TBitmap> Pixels;
    };
    TEntry* Find(const std::vector<uint8_t>* AStream) {
        for (TEntry& entry : FEntries)
            if (entry.Stream.lock().get() == AStream)
                return &entry;
        return nullptr;
    }
    std::mutex FLock;
    std::vector<TEntry> FEntries;
};

TJpegShare& JpegShare() {
    static TJpegShare share;
    return share;
}

std::atomic<uint64_t> GDecodeCount{0};

} // namespace

uint64_t TJPEGImage::DecodeCount() {
    return GDecodeCount.load();
}

void TJPEGImage::LoadFromMemory(const uint8_t* AData, size_t ASize) {
    if (ASize == 0) {
        FStream = std::make_shared<const std::vector<uint8_t>>();
        FWidth = FHeight = 0;
        FGrayscale = FProgressive = false;
        FBitmap.reset();
        Changed();
        return;
    }
    TJpegHeader header{};
    char message[JMSG_LENGTH_MAX] = {};
    if (!RunJpegDecoder(AData, ASize, &header, nullptr, 0, false, message))
        JpegError(message);
    CheckGraphicSize("JPEG", header.Width, header.Height);
    const bool grayscale = header.ColorSpace == JCS_GRAYSCALE;
    if (!grayscale && header.ColorSpace != JCS_YCbCr && header.ColorSpace != JCS_RGB)
        JpegError(Format("colour space %d with %d components is not supported (grey, YCbCr and RGB are)",
                         static_cast<int>(header.ColorSpace), header.Components)
                      .c_str());
    FStream = JpegShare().Stream(AData, ASize);
    FWidth = header.Width;
    FHeight = header.Height;
    FGrayscale = grayscale;
    FProgressive = header.Progressive;
    FBitmap.reset();
    Changed();
}

const TBitmap& TJPEGImage::Bitmap() const {
    if (FBitmap)
        return *FBitmap;
    if (!FStream->empty())
        if ((FBitmap = JpegShare().Pixels(FStream.get())))
            return *FBitmap;
    auto bitmap = std::make_shared<TBitmap>();
    if (FWidth > 0 && FHeight > 0) {
        bitmap->SetPixelFormat(FGrayscale ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
        bitmap->SetSize(FWidth, FHeight);
        // Decoded straight into the bitmap's rows, whichever way round they are stored.
        const ptrdiff_t step = FHeight > 1 ? bitmap->ScanLine(1) - bitmap->ScanLine(0) : 0;
        TJpegHeader header{FWidth, FHeight, FGrayscale ? 1 : 3, FGrayscale ? JCS_GRAYSCALE : JCS_YCbCr,
                           false};
        char message[JMSG_LENGTH_MAX] = {};
        ++GDecodeCount;
        if (!RunJpegDecoder(FStream->data(), FStream->size(), &header, bitmap->WritableScanLine(0), step,
                            FGrayscale, message))
            JpegError(message);
    }
    FBitmap = std::move(bitmap);
    if (!FStream->empty())
        JpegShare().SetPixels(FStream.get(), FBitmap);
    return *FBitmap;
}

void TJPEGImage::Draw(TBitmap& ACanvas, const TRect& ARect) const {
    Bitmap().Draw(ACanvas, ARect);
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    auto copy = std::make_unique<TJPEGImage>();
    copy->Assign(const_cast<TJPEGImage*>(this));
    copy->OnChange = nullptr;
    return copy;
}

void TJPEGImage::Assign(TPersistent* ASource) {
    if (!ASource) {
        LoadFromMemory(nullptr, 0);
        return;
    }
    if (auto* jpeg = dynamic_cast<TJPEGImage*>(ASource)) {
        if (jpeg == this)
            return;
        FStream = jpeg->FStream;
        FWidth = jpeg->FWidth;
        FHeight = jpeg->FHeight;
        FGrayscale = jpeg->FGrayscale;
        FProgressive = jpeg->FProgressive;
        FBitmap = jpeg->FBitmap;
        Changed();
        return;
    }
    TGraphic::Assign(ASource);
}

} // namespace vorlgl
