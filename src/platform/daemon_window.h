#pragma once
// What an XScreenSaver installation offers a hack besides the command line: the window to draw on
// (or the root window), and the helper that fetches a picture as the user's image settings allow.

#include "platform/controls.h"
#include "texture/bitmap.h"

#include <functional>

namespace vorlgl {

/// The root window of the default screen.
TWindowHandle RootWindowHandle();

/// The program that paints the picture the user's settings allow (the desktop, a file from the
/// image folder, or colour bars), found on PATH as the daemon sets it for its hacks.
constexpr const char* kImageHelperProgram = "xscreensaver-getimage";

/// The longest wait for the helper: it runs before the first frame, so it must not hold up the saver.
constexpr int kImageHelperTimeoutMs = 5000;

/// What became of one run of the helper.
enum class TImageHelperResult {
    ihPainted,   ///< it painted the picture and exited with status 0
    ihMissing,   ///< no such program on PATH
    ihFailed,    ///< it ended with another status or by a signal
    ihTimedOut,  ///< it took longer than allowed and was killed
    ihCancelled, ///< AStopRequested said so while waiting; the helper was killed
};

/// Runs `AProgram WINDOW PIXMAP` on a pixmap made at AWindow's size and depth, waits for it (at most
/// ATimeoutMs milliseconds, giving up early once AStopRequested returns true), and on success copies
/// the pixmap into ABitmap as CaptureDrawable does. The helper is started without a shell, with
/// standard output discarded and standard error shared, in a process group of its own; it is always
/// reaped, and killed with its whole group when it is not waited for to the end. ABitmap is untouched unless
/// the result is ihPainted. Raises EOSError when AWindow cannot be measured.
TImageHelperResult LoadImageThroughHelper(TWindowHandle AWindow, TBitmap& ABitmap,
                                          const std::function<bool()>& AStopRequested,
                                          const char* AProgram = kImageHelperProgram,
                                          int ATimeoutMs = kImageHelperTimeoutMs);

} // namespace vorlgl
