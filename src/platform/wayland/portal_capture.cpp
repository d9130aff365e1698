// The desktop portal's Screenshot over the session bus, through the platform's D-Bus layer.
#include "platform/wayland/portal_capture.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "base/stop_signals.h"
#include "platform/dbus/dbus_connection.h"
#include "platform/file_descriptor.h"
#include "platform/wayland/portal_permission.h"
#include "texture/jpeg_image.h"
#include "texture/png_reader.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace vorlgl {

namespace {

const char* const cPortalName = "org.freedesktop.portal.Desktop";
const char* const cPortalPath = "/org/freedesktop/portal/desktop";
const char* const cRequestInterface = "org.freedesktop.portal.Request";

/// Why no screenshot came: the part of the one line in brackets.
struct ENoScreenshot {
    // Goes between the brackets of the message that CaptureThroughPortal builds, so it is a phrase
    // without a capital or full stop.
    std::string Reason;
};

// Being noreturn lets callers use a pointer right after its null test, and lets ResponseUri end
// without a return.
[[noreturn]] void NoScreenshot(std::string AReason) {
    throw ENoScreenshot{std::move(AReason)};
}

/// A stop was requested while the portal was asked: no screenshot, and nothing to say.
struct EScreenshotStopped {};

/// The portal is not asked: the user has not allowed screenshots. Line is the whole line for the user.
struct ENotAllowed {
    std::string Line;
};

/// A handle token nobody else on the bus can guess: the request's path is made of it, and a path
/// known in advance would let another program prepare an answer for it.
std::string UnpredictableToken() {
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            NoScreenshot(Format("no random token for the request: %s", std::strerror(errno)));
        filled += static_cast<size_t>(got);
    }
    std::string token = "vorlgl_";
    for (const uint8_t byte : bytes)
        token += Format("%02x", byte);
    return token;
}

/// The Response signal's "uri" when its code is 0 (success).
std::string ResponseUri(const TDBusMessageData& AResponse) {
    const uint32_t code = AResponse.Argument(0, 'u').AsUint32();
    if (code == 1)
        NoScreenshot("the request was cancelled");
    if (code != 0)
        NoScreenshot(Format("it refused the request (response %u)", code));
    const TDBusValue* uri = AResponse.Argument(1, 'a').Find("uri");
    if (!uri || uri->Type() != 's')
        NoScreenshot("its answer names no file");
    return uri->AsString();
}

/// The line's reason for a failed exchange with the bus or the portal.
[[noreturn]] void Explain(const EDBusError& AError, const std::string& ATimedOut) {
    const std::string& name = AError.ErrorName();
    switch (AError.Kind()) {
    case TDBusFailure::dfStopped:
        throw EScreenshotStopped{};
    case TDBusFailure::dfTimedOut:
        NoScreenshot(ATimedOut);
    case TDBusFailure::dfErrorReply:
        if (name == "org.freedesktop.DBus.Error.ServiceUnknown")
            NoScreenshot("no desktop portal on the session bus");
        if (name == "org.freedesktop.DBus.Error.UnknownMethod" ||
            name == "org.freedesktop.DBus.Error.UnknownInterface" ||
            name == "org.freedesktop.DBus.Error.UnknownObject")
            NoScreenshot("the desktop portal offers no Screenshot");
        if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
            name == "org.freedesktop.DBus.Error.TimedOut")
            NoScreenshot(ATimedOut);
        break;
    case TDBusFailure::dfDisconnected:
        NoScreenshot("the session bus closed the connection");
    default:
        break;
    }
    NoScreenshot(AError.Message());
}

/// A private connection to the session bus, opened before ADeadline.
std::unique_ptr<TDBusConnection> OpenSessionBus(const TDBusDeadline& ADeadline) {
    try {
        return std::make_unique<TDBusConnection>(TDBusBus::dbSession, ADeadline);
    } catch (const EDBusError& e) {
        if (e.Kind() == TDBusFailure::dfTimedOut)
            NoScreenshot("the D-Bus session bus does not answer");
        if (e.Kind() == TDBusFailure::dfDisconnected)
            NoScreenshot("cannot reach the D-Bus session bus: " + e.Message());
        Explain(e, "the D-Bus session bus does not answer");
    }
}

/// A Screenshot request the portal has taken: where its answer comes from.
struct TPendingRequest {
    std::string Path;
    std::string Sender; ///< the portal's unique name
};

/// What went wrong with a request on ABus: AError's reason, the request at APath withdrawn first
/// when a deadline or a stop cut it short, so that a dialog the user would have to answer goes.
[[noreturn]] void Withdraw(TDBusConnection& ABus, const std::string& APath, const EDBusError& AError,
                           const std::string& ATimedOut) {
    if (AError.Kind() == TDBusFailure::dfTimedOut || AError.Kind() == TDBusFailure::dfStopped) {
        try {
            ABus.Send({cPortalName, APath, cRequestInterface, "Close"}, {});
        } catch (const EDBusError&) {
            // the request goes with the connection anyway
        }
    }
    Explain(AError, ATimedOut);
}

/// Asks the portal on ABus for a screenshot, the call answered before ADeadline. ATimedOut is the
/// reason given when the deadline passes first.
TPendingRequest BeginRequest(TDBusConnection& ABus, const TDBusDeadline& ADeadline,
                             const std::string& ATimedOut) {
    const std::string token = UnpredictableToken();
    TPendingRequest request{PortalRequestPath(ABus.UniqueName(), token), {}};
    try {
        // The answer may come before the call returns: the bus passes it on once the rule is in.
        ABus.AddMatch({cPortalName, request.Path, cRequestInterface, "Response"}, ADeadline);
    } catch (const EDBusError& e) {
        Explain(e, ATimedOut);
    }
    try {
        const TDBusMessageData reply = ABus.Call(
            {cPortalName, cPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot"},
            {TDBusValue::String(""), TDBusValue::VariantDict({{"handle_token", TDBusValue::String(token)},
                                                              {"interactive", TDBusValue::Bool(false)}})},
            ADeadline);
        request.Sender = reply.Sender;
        // Older portals choose the path themselves.
        if (const std::string& handle = reply.Argument(0, 'o').AsString(); handle != request.Path) {
            request.Path = handle;
            ABus.AddMatch({cPortalName, request.Path, cRequestInterface, "Response"}, ADeadline);
        }
    } catch (const EDBusError& e) {
        Withdraw(ABus, request.Path, e, ATimedOut);
    }
    return request;
}

/// Waits on ABus until ADeadline for the portal's own answer to ARequest: the screenshot's URI.
std::string AwaitResponse(TDBusConnection& ABus, const TPendingRequest& ARequest,
                          const TDBusDeadline& ADeadline, const std::string& ATimedOut) {
    try {
        // Only the portal's own answer: any connection of the bus may send a signal to this one.
        return ResponseUri(
            ABus.WaitForSignal({ARequest.Sender, ARequest.Path, cRequestInterface, "Response"}, ADeadline));
    } catch (const EDBusError& e) {
        Withdraw(ABus, ARequest.Path, e, ATimedOut);
    }
}

/// Asks the portal on ABus and waits for its own answer until ADeadline: the screenshot's URI.
std::string RequestScreenshot(TDBusConnection& ABus, const TDBusDeadline& ADeadline,
                              const std::string& ATimedOut) {
    return AwaitResponse(ABus, BeginRequest(ABus, ADeadline, ATimedOut), ADeadline, ATimedOut);
}

/// The stored answer about screenshots, read before ADeadline.
TScreenshotPermission ReadScreenshotPermission(TDBusConnection& ABus, const TDBusDeadline& ADeadline) {
    try {
        return StoredScreenshotPermission(ABus, ADeadline);
    } catch (const EDBusError& e) {
        if (e.Kind() == TDBusFailure::dfStopped)
            throw EScreenshotStopped{};
        if (e.Kind() == TDBusFailure::dfTimedOut)
            NoScreenshot("its permission store does not answer");
        NoScreenshot("its permission store cannot be read: " + e.Message());
    }
}

/// A number of milliseconds in seconds, as the lines for the user give it: "5", "0.6".
std::string Seconds(int AMilliseconds) {
    return Format("%g", AMilliseconds / 1000.0);
}

/// Takes the screenshot the portal's answer AUri names into ABitmap.
void TakeScreenshot(const std::string& AUri, TBitmap& ABitmap, uint64_t ADesktopPixels) {
    // The portal has written the screenshot: a stop is not forced before it is read and removed.
    const TStopCleanup screenshotWritten;
    std::string fileName;
    if (!FileNameFromUri(AUri, fileName))
        NoScreenshot("its answer names no local file: " + AUri);
    TakeScreenshotFile(fileName, ABitmap, ScreenshotSizeLimit(ADesktopPixels));
}

// The value 0 to 15 of a hex digit in either case, or -1 for any other character.
int HexDigit(char AChar) {
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    if (AChar >= 'A' && AChar <= 'F')
        return AChar - 'A' + 10;
    return -1;
}

} // namespace

// The value has to be exactly "portal" in lower case; with the variable unset or set to something
// else the answer is false.
bool PortalCaptureForced() {
    const char* method = std::getenv("VORLGL_WAYLAND_CAPTURE");
    return method && std::strcmp(method, "portal") == 0;
}

// The path a portal gives a request: the caller's unique name without its colon and with dots
// turned into underscores, then the token. ":1.42" and "vorlgl_4242_1" give
// /org/freedesktop/portal/desktop/request/1_42/vorlgl_4242_1.
std::string PortalRequestPath(const std::string& AUniqueName, const std::string& AToken) {
    std::string sender = AUniqueName.empty() || AUniqueName[0] != ':' ? AUniqueName : AUniqueName.substr(1);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return std::string(cPortalPath) + "/request/" + sender + "/" + AToken;
}

// Takes file URIs of this machine and undoes their percent encoding. AFileName is written only on
// success, so after false it still holds what it held before.
bool FileNameFromUri(const std::string& AUri, std::string& AFileName) {
    static const std::string cScheme = "file://";
    if (AUri.compare(0, cScheme.size(), cScheme) != 0)
        return false;
    const size_t pathStart = AUri.find('/', cScheme.size());
    if (pathStart == std::string::npos)
        return false;
    const std::string host = AUri.substr(cScheme.size(), pathStart - cScheme.size());
    if (!host.empty() && host != "localhost")
        return false;
    std::string name;
    for (size_t i = pathStart; i < AUri.size(); ++i) {
        char c = AUri[i];
        if (c == '?' || c == '#')
            return false; // a query or fragment names no file
        if (c == '%') {
            // Both digits must lie inside the string, so "%2" at the very end is refused. The
            // second digit is looked at only when the first is valid.
            const int high = i + 2 < AUri.size() ? HexDigit(AUri[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(AUri[i + 2]) : -1;
            if (low < 0)
                return false;
            // "%20" gives 2 * 16 + 0 = 32, a space.
            c = static_cast<char>(high * 16 + low);
            // An encoded zero byte would cut the name short in the system calls, and an encoded
            // slash would turn part of a name into a folder.
            if (c == '\0' || c == '/')
                return false;
            // Skips the two digits; the loop's own step then passes the percent sign.
            i += 2;
        }
        name += c;
    }
    AFileName = name;
    return true;
}

uint64_t ScreenshotSizeLimit(uint64_t ADesktopPixels) {
    return ADesktopPixels * 8 + (uint64_t(1) << 20);
}

void TakeScreenshotFile(const std::string& AFileName, TBitmap& ABitmap, uint64_t AMaxSize) {
    const size_t slash = AFileName.rfind('/');
    const std::string leaf = slash == std::string::npos ? std::string() : AFileName.substr(slash + 1);
    if (AFileName.empty() || AFileName[0] != '/' || leaf.empty() || leaf == "." || leaf == "..")
        throw EOSError(Format("'%s' names no file", AFileName.c_str()));
    const std::string folder = slash == 0 ? "/" : AFileName.substr(0, slash);
    const TFileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0)
        throw EOSError(Format("%s: %s", folder.c_str(), std::strerror(errno)));
    // Not through a link: the portal's file itself, and no FIFO or device that could block the open.
    const TFileDescriptor file(openat(dir.Fd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Fd < 0)
        throw EOSError(
            Format("%s: %s", AFileName.c_str(),
                   errno == ELOOP ? "a symbolic link, not the screenshot itself" : std::strerror(errno)));
    struct stat info {};
    if (fstat(file.Fd, &info) != 0)
        throw EOSError(Format("%s: %s", AFileName.c_str(), std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        throw EOSError(Format("%s: not a regular file", AFileName.c_str()));
    if (info.st_uid != geteuid())
        throw EOSError(Format("%s: belongs to another user", AFileName.c_str()));
    if (static_cast<uint64_t>(info.st_size) > AMaxSize)
        throw EOSError(Format("%s: larger than a screenshot can be", AFileName.c_str()));
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(file.Fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EOSError(Format("%s: %s", AFileName.c_str(), std::strerror(errno)));
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    // Whatever the file holds, it stays unless it is the picture the portal was asked for.
    DecodeScreenshot(bytes, ABitmap);
    // Remove exactly the file that was read: the name must still lead to it, and not through a link.
    struct stat now {};
    if (fstatat(dir.Fd, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
        now.st_ino == info.st_ino && unlinkat(dir.Fd, leaf.c_str(), 0) != 0)
        Application->HandleException(EOSError(Format("Cannot remove the desktop portal's screenshot %s: %s",
                                                     AFileName.c_str(), std::strerror(errno))));
}

// Chooses the decoder by the first bytes of the data, so the file's name and extension play no
// part.
void DecodeScreenshot(const std::vector<uint8_t>& AData, TBitmap& ABitmap) {
    if (IsPngData(AData.data(), AData.size()))
        return DecodePng(AData.data(), AData.size(), ABitmap);
    // The size is tested first, so data shorter than three bytes is refused without reading past
    // its end.
    if (AData.size() < 3 || AData[0] != 0xff || AData[1] != 0xd8 || AData[2] != 0xff)
        throw EInvalidGraphic("neither a PNG nor a JPEG file");
    TJPEGImage jpeg;
    jpeg.LoadFromMemory(AData.data(), AData.size());
    const TBitmap& decoded = jpeg.Bitmap();
    ABitmap.SetPixelFormat(TPixelFormat::pf32bit);
    ABitmap.SetSize(decoded.Width(), decoded.Height());
    for (int row = 0; row < decoded.Height(); ++row) {
        uint8_t* to = ABitmap.WritableScanLine(row);
        for (int col = 0; col < decoded.Width(); ++col, to += 4) {
            const TColorRGB colour = decoded.Pixel(col, row);
            // The bytes of a pixel go blue, green, red, then a zero: red 200, green 100, blue 50
            // is stored as 50, 100, 200, 0.
            to[0] = colour.Blue;
            to[1] = colour.Green;
            to[2] = colour.Red;
            to[3] = 0;
        }
    }
    ABitmap.Changed();
}

TPortalScreenshot::TPortalScreenshot(bool AScreencopyOffered, const std::function<bool()>& AStopRequested)
    : FScreencopyOffered(AScreencopyOffered),
      // Where the portal would ask the user, it is asked only after the user has answered: a dialog on
      // an empty desk would wait there, above the saver.
      FAsks(PortalAsksBeforeScreenshots(std::getenv("XDG_CURRENT_DESKTOP"))),
      FTimeoutMs(FAsks ? PortalAllowedScreenshotTimeoutMs : PortalScreenshotTimeoutMs),
      // One deadline for the whole exchange: nothing that happens on the way starts it again.
      FDeadline(TDBusDeadline::After(FTimeoutMs, AStopRequested)) {
    try {
        FBus = OpenSessionBus(FDeadline);
        if (FAsks) {
            switch (ReadScreenshotPermission(*FBus, FDeadline)) {
            case TScreenshotPermission::spAllowed:
                break;
            case TScreenshotPermission::spUnset:
                throw ENotAllowed{
                    "Screenshots are not allowed on this desktop yet: the saver shows its own "
                    "picture instead of the desktop (vorlgl -allow-desktop-capture allows them)"};
            case TScreenshotPermission::spDenied:
                throw ENotAllowed{"Screenshots are refused on this desktop: the saver shows its own picture "
                                  "instead of the desktop (vorlgl -allow-desktop-capture asks again)"};
            }
        }
        const TPendingRequest request = BeginRequest(*FBus, FDeadline, TimedOut());
        FPath = request.Path;
        FSender = request.Sender;
    } catch (...) {
        FFailure = std::current_exception(); // raised when the picture is taken
    }
}

TPortalScreenshot::~TPortalScreenshot() {
    if (FBus && !FPath.empty()) {
        try {
            FBus->Send({cPortalName, FPath, cRequestInterface, "Close"}, {});
        } catch (const EDBusError&) {
            // the request goes with the connection anyway
        }
    }
}

std::string TPortalScreenshot::TimedOut() const {
    return Format("no answer within %s s%s", Seconds(FTimeoutMs).c_str(),
                  FAsks ? "" : ": it may be asking the user for permission");
}

void TPortalScreenshot::Take(TBitmap& ABitmap, uint64_t ADesktopPixels) {
    std::string reason;
    try {
        if (FFailure)
            std::rethrow_exception(std::exchange(FFailure, nullptr));
        if (FPath.empty())
            NoScreenshot("its screenshot was taken already");
        const std::string uri = AwaitResponse(*FBus, {FPath, FSender}, FDeadline, TimedOut());
        FPath.clear(); // answered, or withdrawn on the way
        TakeScreenshot(uri, ABitmap, ADesktopPixels);
        return;
    } catch (const EScreenshotStopped&) {
        FPath.clear();
        return; // the saver is ending: the bitmap stays empty
    } catch (const ENotAllowed& e) {
        throw EOSError(e.Line);
    } catch (const ENoScreenshot& e) {
        reason = e.Reason;
    } catch (const Exception& e) {
        reason = e.Message();
    }
    FPath.clear();
    throw EPortalCaptureFailed(
        Format("%s gave no screenshot (%s): the saver shows its own picture instead of the desktop",
               FScreencopyOffered ? "The desktop portal"
                                  : "The Wayland compositor offers no screen capture "
                                    "(zwlr_screencopy_manager_v1) and the desktop portal",
               reason.c_str()),
        reason);
}

void CaptureThroughPortal(TBitmap& ABitmap, bool AScreencopyOffered, uint64_t ADesktopPixels,
                          const std::function<bool()>& AStopRequested) {
    TPortalScreenshot(AScreencopyOffered, AStopRequested).Take(ABitmap, ADesktopPixels);
}

bool AllowPortalScreenshots(uint64_t ADesktopPixels, const std::function<bool()>& AStopRequested,
                            std::string& AReport) {
    const bool asks = PortalAsksBeforeScreenshots(std::getenv("XDG_CURRENT_DESKTOP"));
    // Only the user's answer takes long; the bus and the store answer at once or not at all.
    const auto soon = [&AStopRequested] {
        return TDBusDeadline::After(PortalScreenshotTimeoutMs, AStopRequested);
    };
    const char* const refused =
        "Screenshots are refused on this desktop: the saver shows its own picture instead "
        "of the desktop (vorlgl -allow-desktop-capture asks again)";
    std::string reason;
    try {
        const std::unique_ptr<TDBusConnection> bus = OpenSessionBus(soon());
        if (asks) {
            switch (ReadScreenshotPermission(*bus, soon())) {
            case TScreenshotPermission::spAllowed:
                AReport = "Screenshots are allowed on this desktop already: the saver shows the desktop";
                return true;
            case TScreenshotPermission::spDenied:
                // The user asks to be asked again: the portal never asks while it holds a refusal.
                ForgetScreenshotPermission(*bus, soon());
                break;
            case TScreenshotPermission::spUnset:
                break;
            }
        }
        std::string uri;
        try {
            uri = RequestScreenshot(
                *bus, TDBusDeadline::After(PortalUserAnswerTimeoutMs, AStopRequested),
                Format("no answer within %s s, after which the desktop forgets the answer: run it again and "
                       "answer sooner",
                       Seconds(PortalUserAnswerTimeoutMs).c_str()));
        } catch (const ENoScreenshot&) {
            if (asks && ReadScreenshotPermission(*bus, soon()) == TScreenshotPermission::spDenied) {
                AReport = refused;
                return false;
            }
            throw;
        }
        TBitmap screenshot;
        TakeScreenshot(uri, screenshot, ADesktopPixels); // only its file's removal matters
        if (asks && ReadScreenshotPermission(*bus, soon()) != TScreenshotPermission::spAllowed) {
            AReport =
                "The desktop portal gave a screenshot but keeps no permission for the next ones: the saver "
                "shows its own picture instead of the desktop";
            return false;
        }
        AReport = "Screenshots are allowed on this desktop from now on: the saver shows the desktop";
        return true;
    } catch (const EScreenshotStopped&) {
        reason = "stopped before the answer";
    } catch (const ENoScreenshot& e) {
        reason = e.Reason;
    } catch (const Exception& e) {
        reason = e.Message();
    }
    AReport = Format("The desktop portal gave no screenshot (%s): the saver shows its own picture instead of "
                     "the desktop",
                     reason.c_str());
    return false;
}

} // namespace vorlgl
