#pragma once
// The desktop picture from KWin's own screenshot interface (org.kde.KWin.ScreenShot2 on the session
// bus), for KDE Plasma, whose desktop portal gives none without a dialog. KWin grants the interface
// only to a program whose installed desktop file names it in X-KDE-DBUS-Restricted-Interfaces and
// whose Exec is the very executable that calls (vorlgl's desktop file, installed with it). The
// picture comes raw through a pipe passed in the call; its description (size, row length, pixel
// format) is checked before a byte is read. Includes no D-Bus header.

#include "texture/bitmap.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorlgl {

class TDBusValue;
struct TDBusDeadline;

/// How long KWin has to answer and to deliver the picture: it does so by its next frame.
constexpr int KWinScreenshotTimeoutMs = 5000;

/// The area to photograph, in KWin's logical coordinates (an output's position and its size in
/// pixels divided by its scale); the picture comes in the output's own pixels.
struct TKWinArea {
    int32_t X;
    int32_t Y;
    uint32_t Width;
    uint32_t Height;
};

/// A raw picture as KWin's answer describes it: its size, bytes a row and QImage format number.
struct TKWinPictureLayout {
    uint32_t Width;
    uint32_t Height;
    uint32_t Stride;
    uint32_t Format;

    /// The bytes that come through the pipe.
    size_t Bytes() const { return size_t(Stride) * Height; }
};

/// What a capture through KWin came to when it raised nothing.
enum class TKWinCapture {
    kcTaken,      ///< ABitmap holds the picture
    kcNotOffered, ///< no session bus, or nobody on it owns org.kde.KWin.ScreenShot2: not KWin
    kcStopped,    ///< a stop was requested; ABitmap is untouched
};

/// Photographs AArea through org.kde.KWin.ScreenShot2.CaptureArea into ABitmap (pf32bit: blue,
/// green, red, zero; top row first), asking for no pointer and the output's own pixels. The whole
/// exchange, answer and picture, has KWinScreenshotTimeoutMs; AStopRequested is polled at least
/// every 50 ms. Raises EOSError with a phrase saying why (KWin refuses this program, the picture's
/// description is refused by KWinPictureLayoutOf with AMaxBytes, the picture comes short or late).
TKWinCapture CaptureThroughKWin(TBitmap& ABitmap, const TKWinArea& AArea, uint64_t AMaxBytes,
                                const std::function<bool()>& AStopRequested);

/// The layout KWin's results (a{sv}) describe, checked: "type" "raw"; "width", "height", "stride"
/// and "format" of type u; sides of 1 to MaxSurfaceSide pixels, a row of at least four bytes a pixel,
/// no more than AMaxBytes in all, and one of the 8-bit formats KWinPictureFormatKnown takes. Raises
/// EOSError with a phrase naming what is wrong.
TKWinPictureLayout KWinPictureLayoutOf(const TDBusValue& AResults, uint64_t AMaxBytes);

/// Whether QImage format AFormat is one that ConvertKWinPicture reads: RGB32, ARGB32 and
/// ARGB32_Premultiplied (4, 5, 6: blue, green, red, alpha in memory on this little-endian machine) or
/// RGBX8888, RGBA8888, RGBA8888_Premultiplied (16, 17, 18: red, green, blue, alpha).
bool KWinPictureFormatKnown(uint32_t AFormat);

/// Reads exactly ABytes bytes from AFd (non-blocking) until ADeadline. Raises EOSError when the data
/// ends short ("the picture ended after N of M bytes"), on a read error or at the deadline, and
/// EDBusError (dfStopped) once ADeadline's stop is requested.
std::vector<uint8_t> ReadKWinPicture(int AFd, size_t ABytes, const TDBusDeadline& ADeadline);

/// The picture AData (exactly ALayout.Bytes() bytes, as checked) into ABitmap in the capture layout;
/// the alpha channel is dropped.
void ConvertKWinPicture(const std::vector<uint8_t>& AData, const TKWinPictureLayout& ALayout,
                        TBitmap& ABitmap);

} // namespace vorlgl
