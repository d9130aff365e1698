/*
 * Works out how many bytes an image in client memory takes and uses that to record, clear or scale
 * pixels. CaptureImage asks ImageArgs where a call keeps its image, has Layout measure it and
 * copies that many bytes into the call. HandleImage stores the pixel-store modes in FPixelStore,
 * which Alignment reads back, so a glPixelStore call affects the images that come after it. An
 * image that Layout can't measure has a Total of zero, and then no bytes are copied or cleared.
 */
#include "gl_recorder_images.h"

#include "gl_recorder.h"
#include "gl_recorder_entries.h"

#include <cstdint>
#include <cstring>

namespace vorlgl {

namespace recording {

namespace {

// --- Pixel sizes ---------------------------------------------------------------------------------------

int Components(GLenum AFormat) {
    switch (AFormat) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case GL_BGR_EXT:
        return 3;
    case GL_RGBA:
    case GL_BGRA_EXT:
        return 4;
    default:
        // Zero marks an unknown format, which Layout turns into an all-zero result.
        return 0;
    }
}

// Bytes of one element; a packed type is one element per pixel.
int ElementBytes(GLenum AType, bool& APacked) {
    APacked = false;
    switch (AType) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return 1;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
        return 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return 4;
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV:
        APacked = true;
        return 1;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        APacked = true;
        return 2;
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        APacked = true;
        return 4;
    default:
        // GL_BITMAP also ends here, since its pixels are single bits and have no whole-byte
        // element.
        return 0;
    }
}

} // namespace

TImageLayout Layout(long AWidth, long AHeight, GLenum AFormat, GLenum AType, int AAlignment) {
    TImageLayout layout;
    bool packed = false;
    const int element = ElementBytes(AType, packed);
    const int components = Components(AFormat);
    // Returning before RowBytes is computed keeps a negative size from being converted to a huge
    // unsigned byte count.
    if (AWidth <= 0 || AHeight <= 0 || element == 0 || components == 0)
        return layout;
    // A packed element already holds all components: GL_RGB as GL_UNSIGNED_SHORT_5_6_5 is 2 bytes
    // per pixel, while GL_RGB as GL_UNSIGNED_BYTE is 1 * 3 = 3.
    layout.PixelBytes = packed ? element : size_t(element) * components;
    layout.RowBytes = layout.PixelBytes * AWidth;
    const size_t align = AAlignment > 0 ? AAlignment : 1;
    // Rows are padded only when the element is smaller than the alignment. Three GL_RGB byte
    // pixels take 9 bytes, and alignment 4 gives (9 + 3) / 4 * 4 = 12.
    layout.Stride =
        size_t(element) >= align ? layout.RowBytes : (layout.RowBytes + align - 1) / align * align;
    // The last row counts without its padding, because a caller's buffer may end right after the
    // last pixel. Two such rows make 12 + 9 = 21 bytes, not 24.
    layout.Total = layout.Stride * (AHeight - 1) + layout.RowBytes;
    return layout;
}

bool ImageArgs(int AEntry, TImageArgs& AArgs) {
    switch (AEntry) {
    case id_glTexImage1D:
        // The numbers are argument positions in the order width, height, format, type, data; -1
        // stands for the height a 1D call doesn't have.
        AArgs = {3, -1, 5, 6, 7};
        return true;
    case id_glTexImage2D:
        AArgs = {3, 4, 6, 7, 8};
        return true;
    case id_glTexSubImage1D:
        AArgs = {3, -1, 4, 5, 6};
        return true;
    case id_glTexSubImage2D:
        AArgs = {4, 5, 6, 7, 8};
        return true;
    case id_glDrawPixels:
        AArgs = {0, 1, 2, 3, 4};
        return true;
    case id_gluBuild1DMipmaps:
        AArgs = {2, -1, 3, 4, 5};
        return true;
    case id_gluBuild2DMipmaps:
        AArgs = {2, 3, 4, 5, 6};
        return true;
    case id_gluScaleImage:
        // These positions describe the source image; the destination's arguments 5 to 8 are read
        // in HandleImage.
        AArgs = {1, 2, 0, 3, 4};
        return true;
    default:
        return false;
    }
}

} // namespace recording

using namespace recording;

int TGLRecorder::Alignment(GLenum APname) const {
    auto it = FPixelStore.find(APname);
    // 4 is OpenGL's initial value for both the pack and the unpack alignment.
    return it == FPixelStore.end() ? 4 : it->second;
}

// Texture uploads, glDrawPixels and GLU's image functions keep the bytes they were handed.
void TGLRecorder::CaptureImage(int AEntry, TGLCall& ACall) {
    std::vector<TGLArg>& args = ACall.Args;
    auto num = [&](size_t i) { return args[i].Number; };
    auto uns = [&](size_t i) { return static_cast<GLenum>(args[i].Number); };
    TImageArgs image;
    // ImageArgs must run first, since it fills the index used to look up the data argument. Null
    // data is legal for glTexImage2D, which then only reserves storage, so Pixels is left alone.
    if (ImageArgs(AEntry, image) && !args[image.Data].IsNull) {
        const long height = image.Height < 0 ? 1 : static_cast<long>(num(image.Height));
        const TImageLayout layout = Layout(static_cast<long>(num(image.Width)), height, uns(image.Format),
                                           uns(image.Type), Alignment(GL_UNPACK_ALIGNMENT));
        const auto* bytes = static_cast<const uint8_t*>(args[image.Data].Pointer);
        // The bytes are copied because the caller may change or free its buffer once the call
        // returns.
        ACall.Pixels.assign(bytes, bytes + layout.Total);
    }
}

// Pixel-store modes, read-backs and GLU's image scaling.
bool TGLRecorder::HandleImage(int AEntry, TGLCall& ACall, TResult& AResult) {
    std::vector<TGLArg>& args = ACall.Args;
    auto num = [&](size_t i) { return args[i].Number; };
    auto uns = [&](size_t i) { return static_cast<GLenum>(args[i].Number); };
    auto out = [&](size_t i) { return const_cast<void*>(args[i].Pointer); };
    switch (AEntry) {
    case id_glPixelStorei:
    case id_glPixelStoref:
        FPixelStore[uns(0)] = static_cast<int>(num(1));
        break;

    case id_glReadPixels: {
        const TImageLayout layout = Layout(static_cast<long>(num(2)), static_cast<long>(num(3)), uns(4),
                                           uns(5), Alignment(GL_PACK_ALIGNMENT));
        // Nothing is rendered, so the read-back yields zeros. Padding between rows is cleared too,
        // but nothing past the last row's pixels.
        if (void* target = out(6))
            std::memset(target, 0, layout.Total);
        break;
    }
    case id_gluScaleImage: {
        // Nearest-neighbour scaling, enough for tests to check what reaches glTexImage2D.
        const long wIn = static_cast<long>(num(1)), hIn = static_cast<long>(num(2));
        const long wOut = static_cast<long>(num(5)), hOut = static_cast<long>(num(6));
        if (wIn < 0 || hIn < 0 || wOut < 0 || hOut < 0) {
            AResult.Number = GLU_INVALID_VALUE;
            break;
        }
        const TImageLayout in = Layout(wIn, hIn, uns(0), uns(3), Alignment(GL_UNPACK_ALIGNMENT));
        const TImageLayout to = Layout(wOut, hOut, uns(0), uns(7), Alignment(GL_PACK_ALIGNMENT));
        // An empty image also has a Total of zero, so this test has to precede the next one, or a
        // zero size would be reported as GLU_INVALID_ENUM.
        if (wIn == 0 || hIn == 0 || wOut == 0 || hOut == 0)
            break;
        // Pixels are copied as raw bytes with no conversion, hence both sides need the same type.
        if (in.Total == 0 || to.Total == 0 || uns(3) != uns(7)) {
            AResult.Number = GLU_INVALID_ENUM;
            break;
        }
        const auto* source = static_cast<const uint8_t*>(args[4].Pointer);
        auto* target = static_cast<uint8_t*>(out(8));
        if (!source || !target)
            break;
        // Integer division picks the source pixel: going from 2 to 4 columns reads 0, 0, 1, 1, and
        // from 4 to 2 reads 0, 2. As x stays below wOut, the result stays below wIn. Source and
        // target step by their own strides, since the two alignments may differ.
        for (long y = 0; y < hOut; ++y)
            for (long x = 0; x < wOut; ++x)
                std::memcpy(target + y * to.Stride + x * to.PixelBytes,
                            source + (y * hIn / hOut) * in.Stride + (x * wIn / wOut) * in.PixelBytes,
                            in.PixelBytes);
        break;
    }
    default:
        return false;
    }
    return true;
}

} // namespace vorlgl
