#pragma once
// Photographs part of the X screen (the desktop, or a pixmap a screen-saver daemon hands over) into a
// bitmap in the display's own format.

#include "texture/bitmap.h"

#include <cstdint>

namespace vorlgl {

/// Copies the rectangle (ALeft, ATop, AWidth, AHeight) of the X drawable ADrawable (a window or a
/// pixmap id) into ABitmap, resizing it. Depth-24/32 displays give a pf32bit bitmap whose rows are
/// the server's pixels as they are; other depths are converted to pf24bit. The part of the rectangle
/// outside the drawable is black. Raises EOSError when the server refuses the copy.
void CaptureDrawable(unsigned long ADrawable, int ALeft, int ATop, int AWidth, int AHeight, TBitmap& ABitmap);

/// Copies the rectangle of the root window this process covers (PrimaryMonitorRect: the desktop as it is now)
/// into ABitmap.
void CaptureDesktop(TBitmap& ABitmap);

} // namespace vorlgl
