#include "platform/x11/capture.h"

#include "base/exceptions.h"
#include "platform/x11/connection.h"
#include "platform/x11/monitors.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <memory>

namespace vorlgl {

namespace {

struct TImageDeleter {
    void operator()(XImage* AImage) const { XDestroyImage(AImage); }
};

// Bit position and width of a channel mask, for converting pixels of unusual visuals.
int MaskShift(unsigned long AMask) {
    int shift = 0;
    while (AMask && !(AMask & 1)) {
        AMask >>= 1;
        ++shift;
    }
    return shift;
}

uint8_t Channel(unsigned long APixel, unsigned long AMask) {
    if (!AMask)
        return 0;
    const int shift = MaskShift(AMask);
    const unsigned long max = AMask >> shift;
    return static_cast<uint8_t>(((APixel & AMask) >> shift) * 255 / max);
}

// Copies the rows of AImage into ABitmap, from bitmap row ADestRow and column ADestColumn on.
void CopyImageRows(XImage& AImage, bool ANative, TBitmap& ABitmap, int ADestRow, int ADestColumn) {
    const int bytesPerPixel = ANative ? 4 : 3;
    const bool sameLayout = ANative && AImage.bits_per_pixel == 32 && AImage.byte_order == LSBFirst;
    for (int row = 0; row < AImage.height; ++row) {
        uint8_t* dest = ABitmap.WritableScanLine(ADestRow + row) + size_t(ADestColumn) * bytesPerPixel;
        if (sameLayout) {
            std::copy_n(reinterpret_cast<const uint8_t*>(AImage.data) + size_t(row) * AImage.bytes_per_line,
                        size_t(AImage.width) * 4, dest);
            continue;
        }
        for (int col = 0; col < AImage.width; ++col) {
            const unsigned long pixel = XGetPixel(&AImage, col, row);
            uint8_t* p = dest + size_t(col) * bytesPerPixel;
            p[0] = Channel(pixel, AImage.blue_mask);
            p[1] = Channel(pixel, AImage.green_mask);
            p[2] = Channel(pixel, AImage.red_mask);
            if (ANative)
                p[3] = 0;
        }
    }
}

// The largest band of rows read through shared memory at once: the screen comes over in bands, so
// the whole picture is never held twice (an 8K screen is 130 MiB). A small band reused for every
// row range is cheaper than a large one: each page of a new segment costs a fault on the server's
// side and ours at first use, which took 65 ms of a 4K capture with 8 MiB bands and 20 ms with 1 MiB.
constexpr size_t cSharedBandBytes = 1 << 20;

// A band buffer shared with the X server (MIT-SHM): the server writes the pixels straight into it,
// instead of sending them through the connection. Unusable (Image() null) when the server is remote
// or refuses.
class TSharedBand {
public:
    TSharedBand(Display* ADisplay, int AScreen, unsigned ADepth, int AWidth, int AMaxRows)
        : FDisplay(ADisplay) {
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!XShmQueryVersion(ADisplay, &major, &minor, &pixmaps))
            return;
        // Only the screen's own depth has a visual to describe the pixels with.
        if (ADepth != static_cast<unsigned>(DefaultDepth(ADisplay, AScreen)))
            return;
        FImage = XShmCreateImage(ADisplay, DefaultVisual(ADisplay, AScreen), ADepth, ZPixmap, nullptr, &FInfo,
                                 static_cast<unsigned>(AWidth), static_cast<unsigned>(AMaxRows));
        if (!FImage)
            return;
        const size_t bytes = size_t(FImage->bytes_per_line) * size_t(AMaxRows);
        FInfo.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (FInfo.shmid < 0)
            return; // the destructor frees what was made
        FInfo.shmaddr = FImage->data = static_cast<char*>(shmat(FInfo.shmid, nullptr, 0));
        if (FInfo.shmaddr == reinterpret_cast<char*>(-1)) {
            FInfo.shmaddr = FImage->data = nullptr;
            shmctl(FInfo.shmid, IPC_RMID, nullptr);
            return; // the destructor frees what was made
        }
        FInfo.readOnly = False;
        ClearXError();
        const bool attached = XShmAttach(ADisplay, &FInfo) && SyncAndGetXError() == 0;
        // Marked for removal at once: the segment goes with the last detach, even if we crash.
        shmctl(FInfo.shmid, IPC_RMID, nullptr);
        if (!attached)
            return; // the destructor frees what was made
        FAttached = true;
    }
    ~TSharedBand() { Drop(); }
    TSharedBand(const TSharedBand&) = delete;
    TSharedBand& operator=(const TSharedBand&) = delete;

    XImage* Image() const { return FAttached ? FImage : nullptr; }

private:
    void Drop() {
        if (FAttached) {
            XShmDetach(FDisplay, &FInfo);
            XSync(FDisplay, False);
            FAttached = false;
        }
        if (FInfo.shmaddr)
            shmdt(FInfo.shmaddr);
        FInfo.shmaddr = nullptr;
        if (FImage) {
            FImage->data = nullptr; // not Xlib's to free
            XDestroyImage(FImage);
            FImage = nullptr;
        }
    }

    Display* FDisplay;
    XShmSegmentInfo FInfo{};
    XImage* FImage = nullptr;
    bool FAttached = false;
};

// Reads the rectangle band by band through shared memory; false when shared memory cannot be used
// (nothing is changed then).
bool CaptureThroughSharedMemory(Display* ADisplay, int AScreen, unsigned long ADrawable, unsigned ADepth,
                                bool ANative, int ALeft, int ATop, int AWidth, int AHeight, TBitmap& ABitmap,
                                int ADestRow, int ADestColumn) {
    const size_t rowBytes = size_t(AWidth) * 4;
    const int bandRows =
        static_cast<int>(std::clamp<size_t>(cSharedBandBytes / rowBytes, 1, size_t(AHeight)));
    TSharedBand band(ADisplay, AScreen, ADepth, AWidth, bandRows);
    XImage* image = band.Image();
    if (!image)
        return false;
    for (int done = 0; done < AHeight; done += bandRows) {
        image->height = std::min(bandRows, AHeight - done);
        ClearXError();
        if (!XShmGetImage(ADisplay, ADrawable, image, ALeft, ATop + done, AllPlanes) ||
            SyncAndGetXError() != 0)
            throw EOSError(Format("The drawable 0x%lx cannot be captured", ADrawable));
        CopyImageRows(*image, ANative, ABitmap, ADestRow + done, ADestColumn);
    }
    return true;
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
    const int right = std::min(ALeft + AWidth, static_cast<int>(width));
    const int bottom = std::min(ATop + AHeight, static_cast<int>(height));
    if (right <= left || bottom <= top) {
        ABitmap.Changed();
        return;
    }
    int screen = XScreen();
    for (int i = 0; i < ScreenCount(display); ++i)
        if (RootWindow(display, i) == root)
            screen = i;
    if (!CaptureThroughSharedMemory(display, screen, ADrawable, depth, native, left, top, right - left,
                                    bottom - top, ABitmap, top - ATop, left - ALeft)) {
        ClearXError();
        std::unique_ptr<XImage, TImageDeleter> image(
            XGetImage(display, ADrawable, left, top, static_cast<unsigned>(right - left),
                      static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap));
        if (!image || SyncAndGetXError() != 0)
            throw EOSError(Format("The drawable 0x%lx cannot be captured", ADrawable));
        CopyImageRows(*image, native, ABitmap, top - ATop, left - ALeft);
    }
    ABitmap.Changed();
}

void CaptureDesktop(TBitmap& ABitmap) {
    const TMonitorRect rect = PrimaryMonitorRect();
    CaptureDrawable(RootWindow(XDisplay(), XScreen()), rect.Left, rect.Top, rect.Width, rect.Height, ABitmap);
}

} // namespace vorlgl
