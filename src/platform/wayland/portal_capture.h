#pragma once
// The desktop picture on Wayland compositors without screencopy (GNOME, KDE Plasma): the desktop
// portal's Screenshot (org.freedesktop.portal.Screenshot) over the D-Bus session bus, asked not to
// show a dialog. libdbus-1 is loaded at run time, so the saver still runs where it is missing. The
// portal saves the screenshot into a file of the user's; it is read and then removed. Includes no
// D-Bus header.

#include "texture/bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {

/// How long the portal has to deliver the screenshot; longer means it is waiting for the user.
constexpr int PortalScreenshotTimeoutMs = 5000;

/// Name of the D-Bus client library; "libdbus-1.so.3" unless a setting changes it.
extern std::string DBusLibraryName;

/// Whether the environment asks for the portal even where the compositor offers screencopy
/// (VORLGL_WAYLAND_CAPTURE=portal).
bool PortalCaptureForced();

/// Photographs the desktop through the portal into ABitmap (pf32bit: blue, green, red, zero; top row
/// first), as screencopy would. Raises EOSError with one line naming why when there is no portal, it
/// refuses or does not answer within PortalScreenshotTimeoutMs, or its file cannot be read; the line
/// begins by saying that the compositor offers no screencopy unless AScreencopyOffered.
void CaptureThroughPortal(TBitmap& ABitmap, bool AScreencopyOffered);

/// The object path of the Request that a portal call with handle token AToken makes for the
/// connection whose unique name is AUniqueName: ":1.42" and "t" give
/// "/org/freedesktop/portal/desktop/request/1_42/t".
std::string PortalRequestPath(const std::string& AUniqueName, const std::string& AToken);

/// The local file name of a file:// URI (empty host or "localhost", %XX escapes decoded); false for
/// other schemes, other hosts, relative paths, bad escapes and escaped NUL or '/' characters.
bool FileNameFromUri(const std::string& AUri, std::string& AFileName);

/// Reads the screenshot file AFileName and then removes it. Only a regular file owned by this user is
/// read or removed, and a symbolic link as the last component is neither followed nor removed; every
/// other case, and a file larger than AMaxSize bytes, raises EOSError and leaves the file alone.
std::vector<uint8_t> TakeScreenshotFile(const std::string& AFileName, uint64_t AMaxSize = uint64_t(1) << 30);

/// Decodes a PNG or JPEG screenshot into ABitmap in the capture layout of CaptureThroughPortal;
/// raises EInvalidGraphic for anything else or for malformed data.
void DecodeScreenshot(const std::vector<uint8_t>& AData, TBitmap& ABitmap);

} // namespace vorlgl
