#pragma once
// A backend may use its window system's headers and the generic platform.
#include "platform/native_windows.h"
#include <X11/Xlib.h>
