/*
 * Copies a rectangle of an X drawable, or the primary monitor's part of the root window, into a
 * bitmap. CaptureDrawable asks for the drawable's size and depth, sizes the bitmap to the full
 * request, then reads only the overlapping part and writes it at its offset. Each request is
 * preceded by ClearXError and followed by SyncAndGetXError, since X errors arrive asynchronously
 * and an older one must not be blamed on it.
 */
#include "platform/desktop_capture.h"

#include "base/exceptions.h"
#include "platform/x11_display.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace vorlgl {

namespace {

struct TImageDeleter {
    void operator()(XImage* AImage) const { XDestroyImage(AImage); }
};

// Bit position and width of a channel mask, for converting pixels of unusual visuals.
int MaskShift(unsigned long AMask) {
    // An empty mask gives 0; without that test the loop would never meet a set bit.
    int shift = 0;
    while (AMask && !(AMask & 1)) {
        AMask >>= 1;
        ++shift;
    }
    return shift;
}

uint8_t Channel(unsigned long APixel, unsigned long AMask) {
    // An empty mask would make max 0 and the division below invalid.
    if (!AMask)
        return 0;
    const int shift = MaskShift(AMask);
    const unsigned long max = AMask >> shift;
    // Stretches a channel of any width to 0..255. With mask 0xF800 the shift is 11 and max is 31,
    // so a field of 31 gives 255 and one of 16 gives 4080 / 31 = 131.
    return static_cast<uint8_t>(((APixel & AMask) >> shift) * 255 / max);
}

} // namespace

void CaptureDrawable(unsigned long ADrawable, int ALeft, int ATop, int AWidth, int AHeight,
                     TBitmap& ABitmap) {
    Display* display = XDisplay();
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    ClearXError();
    if (!XGetGeometry(display, ADrawable, &root, &x, &y, &width, &height, &border, &depth) ||
        SyncAndGetXError() != 0)
        throw EOSError(Format("The drawable 0x%lx cannot be captured", ADrawable));

    const bool native = depth == 24 || depth == 32;
    ABitmap.SetPixelFormat(native ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    ABitmap.SetSize(AWidth, AHeight); // all black: parts outside the drawable stay so

    // Only the part of the rectangle that lies on the drawable can be read.
    const int left = std::max(ALeft, 0), top = std::max(ATop, 0);
    // XGetImage fails for pixels outside the drawable, hence the clipping. Left -10 with width 100
    // on a wider drawable reads columns 0 to 89 and places them from bitmap column 10.
    const int right = std::min(ALeft + AWidth, static_cast<int>(width));
    const int bottom = std::min(ATop + AHeight, static_cast<int>(height));
    if (right <= left || bottom <= top) {
        ABitmap.Changed();
        return;
    }
    ClearXError();
    std::unique_ptr<XImage, TImageDeleter> image(
        XGetImage(display, ADrawable, left, top, static_cast<unsigned>(right - left),
                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap));
    if (!image || SyncAndGetXError() != 0)
        throw EOSError(Format("The drawable 0x%lx cannot be captured", ADrawable));

    const int bytesPerPixel = native ? 4 : 3;
    for (int row = 0; row < image->height; ++row) {
        uint8_t* dest = ABitmap.WritableScanLine(top - ATop + row) + size_t(left - ALeft) * bytesPerPixel;
        if (native && image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
            // The source advances by bytes_per_line because rows may be padded, while only width *
            // 4 bytes are copied.
            std::copy_n(reinterpret_cast<const uint8_t*>(image->data) + size_t(row) * image->bytes_per_line,
                        size_t(image->width) * 4, dest);
            continue;
        }
        for (int col = 0; col < image->width; ++col) {
            const unsigned long pixel = XGetPixel(image.get(), col, row);
            uint8_t* p = dest + size_t(col) * bytesPerPixel;
            p[0] = Channel(pixel, image->blue_mask);
            p[1] = Channel(pixel, image->green_mask);
            p[2] = Channel(pixel, image->red_mask);
            if (native)
                p[3] = 0;
        }
    }
    ABitmap.Changed();
}

void CaptureDesktop(TBitmap& ABitmap) {
    const TMonitorRect rect = PrimaryMonitorRect();
    CaptureDrawable(RootWindow(XDisplay(), XScreen()), rect.Left, rect.Top, rect.Width, rect.Height, ABitmap);
}

} // namespace vorlgl
