#pragma once
// The desktop picture on Wayland compositors without screencopy (GNOME, KDE Plasma): the desktop
// portal's Screenshot (org.freedesktop.portal.Screenshot) over the D-Bus session bus, asked not to
// show a dialog, through the platform's D-Bus layer (libdbus-1 loaded at run time, so the saver
// still runs where it is missing). The portal saves the screenshot into a file of the user's; it is
// read, and removed once it has decoded as the picture. Includes no D-Bus header.

#include "base/exceptions.h"
#include "platform/dbus/dbus_connection.h"
#include "texture/bitmap.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorlgl {

/// How long the portal has to deliver the screenshot; longer means it is waiting for the user.
constexpr int PortalScreenshotTimeoutMs = 5000;
/// Where the portal asks the user before screenshots (GNOME), how long it has once the user has
/// allowed them, the reading of that permission included: nobody is asked, and the saver covers the
/// screen within a second of its start.
constexpr int PortalAllowedScreenshotTimeoutMs = 400;
/// How long the user has to answer the portal's question: as long as the portal waits for the
/// answer (the 25 s of a D-Bus call), which it forgets when it comes later.
constexpr int PortalUserAnswerTimeoutMs = 25000;

/// Whether the environment asks for the portal even where the compositor offers screencopy
/// (VORLGL_WAYLAND_CAPTURE=portal).
bool PortalCaptureForced();

/// What the portal's capture raises when the portal gave no picture: the one line for the user, and
/// its reason alone.
class EPortalCaptureFailed : public EOSError {
public:
    EPortalCaptureFailed(std::string ALine, std::string AReason)
        : EOSError(std::move(ALine)), FReason(std::move(AReason)) {}
    /// Why, as the line gives it in brackets ("the request was cancelled").
    const std::string& Reason() const { return FReason; }

private:
    std::string FReason;
};

/// Photographs the desktop through the portal into ABitmap (pf32bit: blue, green, red, zero; top row
/// first), as screencopy would. ADesktopPixels, the pixels of all outputs together, bounds the size of
/// the file read. Only the answer of the connection that owns the portal's name is taken. Raises
/// EPortalCaptureFailed with one line naming why when there is no portal, it refuses or does not answer
/// within PortalScreenshotTimeoutMs of the call (one deadline for the whole exchange), or its file cannot be
/// read; the line begins by saying that the compositor offers no screencopy unless
/// AScreencopyOffered. Where the portal asks the user before screenshots (PortalAsksBeforeScreenshots),
/// it is called only when the permission store holds the user's "yes", and then has
/// PortalAllowedScreenshotTimeoutMs; without that "yes" the line (a plain EOSError: the portal was not
/// asked) says how to allow screenshots. Once
/// AStopRequested returns true (it is polled at least every 50 ms while waiting), it withdraws the request
/// and returns at once, leaving ABitmap empty.
void CaptureThroughPortal(TBitmap& ABitmap, bool AScreencopyOffered, uint64_t ADesktopPixels,
                          const std::function<bool()>& AStopRequested);

/// A screenshot asked of the portal ahead of its use, so that the portal works while the saver starts:
/// the request goes out at once, and its deadline (as CaptureThroughPortal's) runs from then.
class TPortalScreenshot {
public:
    /// Asks the portal now, as CaptureThroughPortal does. Raises nothing: what goes wrong is raised
    /// by Take. AStopRequested is polled while the portal is waited for.
    TPortalScreenshot(bool AScreencopyOffered, const std::function<bool()>& AStopRequested);
    /// Withdraws a request whose answer was not taken.
    ~TPortalScreenshot();
    TPortalScreenshot(const TPortalScreenshot&) = delete;
    TPortalScreenshot& operator=(const TPortalScreenshot&) = delete;

    /// Waits for the portal's answer and takes its picture into ABitmap, as CaptureThroughPortal does
    /// (the same lines); once.
    void Take(TBitmap& ABitmap, uint64_t ADesktopPixels);

private:
    std::string TimedOut() const;

    bool FScreencopyOffered;
    bool FAsks;
    int FTimeoutMs;
    TDBusDeadline FDeadline;
    std::unique_ptr<TDBusConnection> FBus;
    std::string FPath;   ///< the request waiting for its answer; empty when there is none
    std::string FSender; ///< the portal's unique name
    std::exception_ptr FFailure;
};

/// With the user at the screen (no window of the saver): asks the portal for one screenshot and lets it
/// ask the user, so that where it keeps the answer (GNOME) later runs need nobody; a stored refusal is
/// removed first, so that the user is asked again. Waits PortalUserAnswerTimeoutMs for the answer,
/// removes the screenshot's file, and returns true when screenshots are allowed, with one line for
/// the user on what happened in AReport.
bool AllowPortalScreenshots(uint64_t ADesktopPixels, const std::function<bool()>& AStopRequested,
                            std::string& AReport);

/// The object path of the Request that a portal call with handle token AToken makes for the
/// connection whose unique name is AUniqueName: ":1.42" and "t" give
/// "/org/freedesktop/portal/desktop/request/1_42/t".
std::string PortalRequestPath(const std::string& AUniqueName, const std::string& AToken);

/// The local file name of a file:// URI (empty host or "localhost", %XX escapes decoded); false for
/// other schemes, other hosts, relative paths, bad escapes and escaped NUL or '/' characters.
bool FileNameFromUri(const std::string& AUri, std::string& AFileName);

/// The largest screenshot file of ADesktopPixels pixels that is read: 8 bytes a pixel (16-bit RGBA
/// stored without compression) and 1 MiB of headers and metadata.
uint64_t ScreenshotSizeLimit(uint64_t ADesktopPixels);

/// Reads the screenshot file AFileName, decodes it into ABitmap (DecodeScreenshot) and then removes
/// it. Only a regular file owned by this user is read, and a symbolic link as the last component is
/// neither followed nor removed; every other case, and a file larger than AMaxSize bytes, raises
/// EOSError before anything is read. Data that is no PNG or JPEG picture raises EInvalidGraphic. The
/// file is left alone whenever something is raised.
void TakeScreenshotFile(const std::string& AFileName, TBitmap& ABitmap, uint64_t AMaxSize);

/// Decodes a PNG or JPEG screenshot into ABitmap in the capture layout of CaptureThroughPortal;
/// raises EInvalidGraphic for anything else or for malformed data.
void DecodeScreenshot(const std::vector<uint8_t>& AData, TBitmap& ABitmap);

} // namespace vorlgl
