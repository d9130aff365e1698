#include "platform/daemon_window.h"

#include "base/exceptions.h"
#include "platform/desktop_capture.h"
#include "platform/x11_display.h"

#include <X11/Xatom.h>

namespace vorlgl {

TWindowHandle RootWindowHandle() {
    return RootWindow(XDisplay(), XScreen());
}

bool ReadDaemonScreenshot(TWindowHandle AWindow, TBitmap& ABitmap) {
    Display* display = XDisplay();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    ClearXError();
    const int status = XGetWindowProperty(display, AWindow, XAtom("_SCREENSAVER_SCREENSHOT"), 0, 1, False,
                                          XA_PIXMAP, &type, &format, &count, &remaining, &data);
    Pixmap pixmap = None;
    // Format 32 items come back as longs, whatever the size of the protocol's 32-bit value.
    if (status == Success && type == XA_PIXMAP && format == 32 && count == 1 && data)
        pixmap = static_cast<Pixmap>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    if (SyncAndGetXError() != 0 || pixmap == None)
        return false;

    XWindowAttributes attributes{};
    Window child = None;
    int left = 0, top = 0;
    if (!XGetWindowAttributes(display, AWindow, &attributes) ||
        !XTranslateCoordinates(display, AWindow, attributes.root, 0, 0, &left, &top, &child) ||
        SyncAndGetXError() != 0)
        throw EOSError(Format("The window 0x%lx cannot be placed on the screen", AWindow));
    CaptureDrawable(pixmap, left, top, attributes.width, attributes.height, ABitmap);
    return true;
}

} // namespace vorlgl
