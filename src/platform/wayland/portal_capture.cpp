// The desktop portal's Screenshot over D-Bus, through libdbus-1 loaded at run time.
//
// libdbus rather than sd-bus: it is the reference client library and is installed on every desktop
// that has a session bus, systemd or not (sd-bus lives in libsystemd, which distributions without
// systemd lack or rename), and its blocking calls with time limits fit a one-shot request made
// before the saver's window shows. It is opened with dlopen, as libEGL is, so a system without it
// still runs the saver and only loses this capture.
#include "platform/wayland/portal_capture.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "texture/jpeg_image.h"
#include "texture/png_reader.h"

#include <dbus/dbus.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vorlgl {

std::string DBusLibraryName = "libdbus-1.so.3";

namespace {

#define VORLGL_DBUS_ENTRY_POINTS(X)                                                                          \
    X(dbus_error_init)                                                                                       \
    X(dbus_error_free)                                                                                       \
    X(dbus_error_is_set)                                                                                     \
    X(dbus_connection_open_private)                                                                          \
    X(dbus_connection_set_exit_on_disconnect)                                                                \
    X(dbus_connection_close)                                                                                 \
    X(dbus_connection_unref)                                                                                 \
    X(dbus_connection_send)                                                                                  \
    X(dbus_connection_send_with_reply_and_block)                                                             \
    X(dbus_connection_flush)                                                                                 \
    X(dbus_connection_read_write)                                                                            \
    X(dbus_connection_pop_message)                                                                           \
    X(dbus_bus_set_unique_name)                                                                              \
    X(dbus_bus_get_unique_name)                                                                              \
    X(dbus_bus_add_match)                                                                                    \
    X(dbus_message_new_method_call)                                                                          \
    X(dbus_message_unref)                                                                                    \
    X(dbus_message_is_signal)                                                                                \
    X(dbus_message_get_path)                                                                                 \
    X(dbus_message_iter_init)                                                                                \
    X(dbus_message_iter_init_append)                                                                         \
    X(dbus_message_iter_append_basic)                                                                        \
    X(dbus_message_iter_open_container)                                                                      \
    X(dbus_message_iter_close_container)                                                                     \
    X(dbus_message_iter_get_arg_type)                                                                        \
    X(dbus_message_iter_get_basic)                                                                           \
    X(dbus_message_iter_recurse)                                                                             \
    X(dbus_message_iter_next)

#define VORLGL_DEFINE_DBUS_ENTRY(Name) decltype(&::Name) Name = nullptr;
VORLGL_DBUS_ENTRY_POINTS(VORLGL_DEFINE_DBUS_ENTRY)
#undef VORLGL_DEFINE_DBUS_ENTRY

const char* const cPortalName = "org.freedesktop.portal.Desktop";
const char* const cPortalPath = "/org/freedesktop/portal/desktop";
const char* const cRequestInterface = "org.freedesktop.portal.Request";

bool LoadDBusLibrary() {
    static void* library = nullptr;
    if (!library)
        library = dlopen(DBusLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        return false;
    bool complete = true;
#define VORLGL_LOAD_DBUS_ENTRY(Name)                                                                         \
    Name = reinterpret_cast<decltype(Name)>(dlsym(library, #Name));                                          \
    complete = complete && Name != nullptr;
    VORLGL_DBUS_ENTRY_POINTS(VORLGL_LOAD_DBUS_ENTRY)
#undef VORLGL_LOAD_DBUS_ENTRY
    return complete;
}

/// Why no screenshot came: the part of the one line in brackets.
struct ENoScreenshot {
    std::string Reason;
};

[[noreturn]] void NoScreenshot(std::string AReason) {
    throw ENoScreenshot{std::move(AReason)};
}

/// A D-Bus error record freed however the call ends.
struct TDBusError {
    DBusError Error;
    TDBusError() { dbus_error_init(&Error); }
    ~TDBusError() { dbus_error_free(&Error); }
    TDBusError(const TDBusError&) = delete;
    TDBusError& operator=(const TDBusError&) = delete;
    bool Set() { return dbus_error_is_set(&Error); }
    bool Is(const char* AName) const { return Error.name && std::strcmp(Error.name, AName) == 0; }
};

/// A private connection to the session bus: closed and released with this object.
struct TBusConnection {
    DBusConnection* Connection = nullptr;
    TBusConnection() = default;
    ~TBusConnection() {
        if (Connection) {
            dbus_connection_close(Connection);
            dbus_connection_unref(Connection);
        }
    }
    TBusConnection(const TBusConnection&) = delete;
    TBusConnection& operator=(const TBusConnection&) = delete;
};

struct TMessage {
    DBusMessage* Message = nullptr;
    explicit TMessage(DBusMessage* AMessage) : Message(AMessage) {}
    ~TMessage() {
        if (Message)
            dbus_message_unref(Message);
    }
    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;
};

/// The session bus's address as the environment gives it; the socket in XDG_RUNTIME_DIR where the
/// variable is unset (as systemd and dbus-broker set it up). Never libdbus's autolaunch, which would
/// start a bus of its own.
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return "unix:path=" + socket;
    }
    return {};
}

/// Says Hello to the bus within ATimeoutMs (dbus_bus_register may wait 25 s for a bus that hangs).
void Register(DBusConnection* ABus, int ATimeoutMs) {
    DBusMessage* hello =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    if (!hello)
        NoScreenshot("out of memory");
    TMessage call(hello);
    TDBusError error;
    TMessage reply(
        dbus_connection_send_with_reply_and_block(ABus, hello, std::max(ATimeoutMs, 1), &error.Error));
    DBusMessageIter args;
    const char* name = nullptr;
    if (reply.Message && dbus_message_iter_init(reply.Message, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING)
        dbus_message_iter_get_basic(&args, &name);
    if (!name || !dbus_bus_set_unique_name(ABus, name))
        NoScreenshot(Format("the D-Bus session bus does not answer%s%s", error.Set() ? ": " : "",
                            error.Set() ? error.Error.message : ""));
}

/// Asks the bus to pass on the portal's answer on APath. Not waited for: the bus handles it before
/// any call sent after it.
void AddResponseMatch(DBusConnection* ABus, const std::string& APath) {
    const std::string rule = "type='signal',sender='" + std::string(cPortalName) + "',interface='" +
                             cRequestInterface + "',member='Response',path='" + APath + "'";
    dbus_bus_add_match(ABus, rule.c_str(), nullptr);
}

bool AppendEntry(DBusMessageIter& ADict, const char* AKey, int AType, const char* ASignature,
                 const void* AValue) {
    DBusMessageIter entry, variant;
    return dbus_message_iter_open_container(&ADict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &AKey) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, ASignature, &variant) &&
           dbus_message_iter_append_basic(&variant, AType, AValue) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(&ADict, &entry);
}

/// Screenshot("", {handle_token, interactive: false}): a screenshot without a dialog.
DBusMessage* ScreenshotCall(const std::string& AToken) {
    DBusMessage* call = dbus_message_new_method_call(cPortalName, cPortalPath,
                                                     "org.freedesktop.portal.Screenshot", "Screenshot");
    if (!call)
        NoScreenshot("out of memory");
    TMessage owned(call);
    DBusMessageIter args, dict;
    const char* parent = "";
    const char* token = AToken.c_str();
    const dbus_bool_t interactive = FALSE;
    dbus_message_iter_init_append(call, &args);
    if (!dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent) ||
        !dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict) ||
        !AppendEntry(dict, "handle_token", DBUS_TYPE_STRING, "s", &token) ||
        !AppendEntry(dict, "interactive", DBUS_TYPE_BOOLEAN, "b", &interactive) ||
        !dbus_message_iter_close_container(&args, &dict))
        NoScreenshot("out of memory");
    owned.Message = nullptr;
    return call;
}

/// The Response signal's "uri" when its code is 0 (success).
std::string ResponseUri(DBusMessage* AResponse) {
    DBusMessageIter args;
    dbus_uint32_t code = 2;
    if (!dbus_message_iter_init(AResponse, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
        NoScreenshot("its answer is malformed");
    dbus_message_iter_get_basic(&args, &code);
    if (code == 1)
        NoScreenshot("the request was cancelled");
    if (code != 0)
        NoScreenshot(Format("it refused the request (response %u)", code));
    if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        NoScreenshot("its answer is malformed");
    DBusMessageIter dict;
    for (dbus_message_iter_recurse(&args, &dict);
         dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, value;
        const char* key = nullptr;
        dbus_message_iter_recurse(&dict, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            continue;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::strcmp(key, "uri") != 0 || !dbus_message_iter_next(&entry) ||
            dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            continue;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING)
            continue;
        const char* uri = nullptr;
        dbus_message_iter_get_basic(&value, &uri);
        return uri;
    }
    NoScreenshot("its answer names no file");
}

/// Asks the portal and waits for its answer: the screenshot's URI.
std::string RequestScreenshot() {
    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(PortalScreenshotTimeoutMs);
    const auto remainingMs = [deadline] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count());
    };
    const std::string timedOut = Format("no answer within %d s: it may be asking the user for permission",
                                        PortalScreenshotTimeoutMs / 1000);

    if (!LoadDBusLibrary())
        NoScreenshot("cannot load " + DBusLibraryName);
    const std::string address = SessionBusAddress();
    if (address.empty())
        NoScreenshot("no D-Bus session bus");
    TBusConnection bus;
    {
        TDBusError error;
        bus.Connection = dbus_connection_open_private(address.c_str(), &error.Error);
        if (!bus.Connection)
            NoScreenshot(Format("cannot reach the D-Bus session bus: %s", error.Error.message));
        // The default ends the whole process when the bus goes away.
        dbus_connection_set_exit_on_disconnect(bus.Connection, FALSE);
    }
    Register(bus.Connection, remainingMs());

    // The answer may come before the call returns: listen on the path the portal will use first.
    static int GRequests = 0;
    const std::string token = Format("vorlgl_%d_%d", static_cast<int>(getpid()), ++GRequests);
    std::string path = PortalRequestPath(dbus_bus_get_unique_name(bus.Connection), token);
    AddResponseMatch(bus.Connection, path);

    {
        TMessage call(ScreenshotCall(token));
        TDBusError error;
        TMessage reply(dbus_connection_send_with_reply_and_block(bus.Connection, call.Message,
                                                                 std::max(remainingMs(), 1), &error.Error));
        if (!reply.Message) {
            if (error.Is(DBUS_ERROR_SERVICE_UNKNOWN))
                NoScreenshot("no desktop portal on the session bus");
            if (error.Is(DBUS_ERROR_UNKNOWN_METHOD) || error.Is(DBUS_ERROR_UNKNOWN_INTERFACE) ||
                error.Is(DBUS_ERROR_UNKNOWN_OBJECT))
                NoScreenshot("the desktop portal offers no Screenshot");
            if (error.Is(DBUS_ERROR_NO_REPLY) || error.Is(DBUS_ERROR_TIMEOUT) ||
                error.Is(DBUS_ERROR_TIMED_OUT))
                NoScreenshot(timedOut);
            NoScreenshot(Format("%s", error.Error.message ? error.Error.message : "the call failed"));
        }
        DBusMessageIter args;
        const char* handle = nullptr;
        if (dbus_message_iter_init(reply.Message, &args) &&
            dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_OBJECT_PATH)
            dbus_message_iter_get_basic(&args, &handle);
        // Older portals choose the path themselves.
        if (handle && path != handle) {
            path = handle;
            AddResponseMatch(bus.Connection, path);
        }
    }

    for (;;) {
        while (DBusMessage* message = dbus_connection_pop_message(bus.Connection)) {
            TMessage owned(message);
            const char* from = dbus_message_get_path(message);
            if (dbus_message_is_signal(message, cRequestInterface, "Response") && from && path == from)
                return ResponseUri(message);
        }
        const int left = remainingMs();
        if (left <= 0) {
            // A dialog the user would have to answer goes away with the request.
            DBusMessage* close =
                dbus_message_new_method_call(cPortalName, path.c_str(), cRequestInterface, "Close");
            if (close) {
                TMessage owned(close);
                dbus_connection_send(bus.Connection, close, nullptr);
                dbus_connection_flush(bus.Connection);
            }
            NoScreenshot(timedOut);
        }
        if (!dbus_connection_read_write(bus.Connection, left))
            NoScreenshot("the session bus closed the connection");
    }
}

/// Closes a descriptor with the object.
struct TFileDescriptor {
    int Fd;
    explicit TFileDescriptor(int AFd) : Fd(AFd) {}
    ~TFileDescriptor() {
        if (Fd >= 0)
            close(Fd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
};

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

bool PortalCaptureForced() {
    const char* method = std::getenv("VORLGL_WAYLAND_CAPTURE");
    return method && std::strcmp(method, "portal") == 0;
}

std::string PortalRequestPath(const std::string& AUniqueName, const std::string& AToken) {
    std::string sender = AUniqueName.empty() || AUniqueName[0] != ':' ? AUniqueName : AUniqueName.substr(1);
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return std::string(cPortalPath) + "/request/" + sender + "/" + AToken;
}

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
            const int high = i + 2 < AUri.size() ? HexDigit(AUri[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(AUri[i + 2]) : -1;
            if (low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            if (c == '\0' || c == '/')
                return false;
            i += 2;
        }
        name += c;
    }
    AFileName = name;
    return true;
}

std::vector<uint8_t> TakeScreenshotFile(const std::string& AFileName, uint64_t AMaxSize) {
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
    // Remove exactly the file that was read: the name must still lead to it, and not through a link.
    struct stat now {};
    if (fstatat(dir.Fd, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
        now.st_ino == info.st_ino && unlinkat(dir.Fd, leaf.c_str(), 0) != 0)
        Application->HandleException(EOSError(Format("Cannot remove the desktop portal's screenshot %s: %s",
                                                     AFileName.c_str(), std::strerror(errno))));
    return bytes;
}

void DecodeScreenshot(const std::vector<uint8_t>& AData, TBitmap& ABitmap) {
    if (IsPngData(AData.data(), AData.size()))
        return DecodePng(AData.data(), AData.size(), ABitmap);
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
            to[0] = colour.Blue;
            to[1] = colour.Green;
            to[2] = colour.Red;
            to[3] = 0;
        }
    }
    ABitmap.Changed();
}

void CaptureThroughPortal(TBitmap& ABitmap, bool AScreencopyOffered) {
    std::string reason;
    try {
        std::string fileName;
        const std::string uri = RequestScreenshot();
        if (!FileNameFromUri(uri, fileName))
            NoScreenshot("its answer names no local file: " + uri);
        DecodeScreenshot(TakeScreenshotFile(fileName), ABitmap);
        return;
    } catch (const ENoScreenshot& e) {
        reason = e.Reason;
    } catch (const Exception& e) {
        reason = e.Message();
    }
    throw EOSError(
        Format("%s gave no screenshot (%s): the saver shows its own picture instead of the desktop",
               AScreencopyOffered ? "The desktop portal"
                                  : "The Wayland compositor offers no screen capture "
                                    "(zwlr_screencopy_manager_v1) and the desktop portal",
               reason.c_str()));
}

} // namespace vorlgl
