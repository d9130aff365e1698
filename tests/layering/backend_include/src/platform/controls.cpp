// Planted in the generic platform: Xlib and a backend's header, as the controls once had them.
#include "platform/controls.h"
#include "platform/native_windows.h"
#include "platform/x11/connection.h"
#include <X11/Xlib.h>
