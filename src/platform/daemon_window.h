#pragma once
// What an XScreenSaver daemon hands a hack besides the command line: the window to draw on (or the
// root window) and a screenshot of the desktop taken before the screen was covered.

#include "platform/controls.h"
#include "texture/bitmap.h"

namespace vorlgl {

/// The root window of the default screen.
TWindowHandle RootWindowHandle();

/// Reads the desktop picture a daemon hands over: the pixmap named by AWindow's
/// _SCREENSAVER_SCREENSHOT property (type PIXMAP), cropped to AWindow's place on the root window and
/// sized as AWindow. False, with ABitmap untouched, when the property is missing or malformed;
/// EOSError when it names a pixmap the server cannot copy.
bool ReadDaemonScreenshot(TWindowHandle AWindow, TBitmap& ABitmap);

} // namespace vorlgl
