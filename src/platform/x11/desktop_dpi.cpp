#include "platform/x11/desktop_dpi.h"

#include "platform/desktop_dpi.h"
#include "platform/x11/connection.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <string>

namespace vorlgl {

int32_t DesktopDpi() {
    // Read now rather than the copy Xlib took when it connected: the desktop may have set it since.
    Display* display = XDisplay();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ClearXError();
    const int status = XGetWindowProperty(display, RootWindow(display, 0), XA_RESOURCE_MANAGER, 0, 1 << 20,
                                          False, XA_STRING, &type, &format, &count, &after, &data);
    std::string resources;
    if (status == Success && data && format == 8)
        resources.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    SyncAndGetXError();
    return DeclaredDpi(resources.empty() ? nullptr : resources.c_str(), std::getenv("GDK_SCALE"));
}

} // namespace vorlgl
