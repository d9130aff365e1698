// KWin's org.kde.KWin.ScreenShot2 over the session bus, through the platform's D-Bus layer.
#include "platform/wayland/kwin_capture.h"

#include "base/exceptions.h"
#include "platform/dbus/dbus_connection.h"
#include "platform/file_descriptor.h"
#include "platform/wayland/captured_rows.h"
#include "platform/wayland/surface_size.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace vorlgl {

namespace {

const char* const cKWinName = "org.kde.KWin.ScreenShot2";
const TDBusMethod cCaptureArea = {cKWinName, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                  "CaptureArea"};

/// The QImage formats of 32-bit pixels, by the order of their bytes in memory.
bool BlueFirst(uint32_t AFormat) {
    return AFormat >= 4 && AFormat <= 6; // RGB32, ARGB32, ARGB32_Premultiplied: 0xAARRGGBB words
}
bool RedFirst(uint32_t AFormat) {
    return AFormat >= 16 && AFormat <= 18; // RGBX8888, RGBA8888, RGBA8888_Premultiplied
}

uint32_t ResultNumber(const TDBusValue& AResults, const char* AKey) {
    const TDBusValue* value = AResults.Find(AKey);
    if (!value)
        throw EOSError(Format("its answer has no \"%s\"", AKey));
    if (value->Type() != 'u')
        throw EOSError(Format("its answer's \"%s\" is of type '%c', not 'u'", AKey, value->Type()));
    return value->AsUint32();
}

/// The phrase for a failed exchange with KWin; kcNotOffered and kcStopped where nothing is to be said.
TKWinCapture Explain(const EDBusError& AError) {
    const std::string& name = AError.ErrorName();
    switch (AError.Kind()) {
    case TDBusFailure::dfStopped:
        return TKWinCapture::kcStopped;
    case TDBusFailure::dfUnavailable:
        return TKWinCapture::kcNotOffered; // no libdbus, no session bus
    case TDBusFailure::dfTimedOut:
        throw EOSError(Format("no picture within %d s", KWinScreenshotTimeoutMs / 1000));
    case TDBusFailure::dfDisconnected:
        throw EOSError("the session bus closed the connection");
    case TDBusFailure::dfErrorReply:
        if (name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
            name == "org.freedesktop.DBus.Error.ServiceUnknown")
            return TKWinCapture::kcNotOffered;
        if (name == "org.kde.KWin.ScreenShot2.Error.NoAuthorized")
            throw EOSError("KWin allows it only to programs whose installed desktop file names "
                           "org.kde.KWin.ScreenShot2, and finds none for this program");
        break;
    default:
        break;
    }
    throw EOSError(AError.Message());
}

} // namespace

bool KWinPictureFormatKnown(uint32_t AFormat) {
    return BlueFirst(AFormat) || RedFirst(AFormat);
}

TKWinPictureLayout KWinPictureLayoutOf(const TDBusValue& AResults, uint64_t AMaxBytes) {
    const TDBusValue* type = AResults.Find("type");
    if (!type || type->Type() != 's' || type->AsString() != "raw")
        throw EOSError("its answer names no raw picture");
    const TKWinPictureLayout layout = {ResultNumber(AResults, "width"), ResultNumber(AResults, "height"),
                                       ResultNumber(AResults, "stride"), ResultNumber(AResults, "format")};
    if (!IsSurfaceSide(layout.Width) || !IsSurfaceSide(layout.Height) ||
        uint64_t(layout.Stride) < uint64_t(layout.Width) * 4 ||
        uint64_t(layout.Stride) * layout.Height > AMaxBytes)
        throw EOSError(Format("it describes a picture that cannot be read (%ux%u pixels, %u bytes a row)",
                              layout.Width, layout.Height, layout.Stride));
    if (!KWinPictureFormatKnown(layout.Format))
        throw EOSError(Format("it describes a picture of QImage format %u, not 8-bit RGB", layout.Format));
    return layout;
}

std::vector<uint8_t> ReadKWinPicture(int AFd, size_t ABytes, const TDBusDeadline& ADeadline) {
    std::vector<uint8_t> data(ABytes);
    size_t done = 0;
    while (done < ABytes) {
        const ssize_t got = read(AFd, data.data() + done, ABytes - done);
        if (got > 0) {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
            throw EOSError(Format("the picture ended after %zu of %zu bytes", done, ABytes));
        if (errno != EAGAIN && errno != EINTR)
            throw EOSError(Format("cannot read the picture: %s", std::strerror(errno)));
        if (ADeadline.StopRequested && ADeadline.StopRequested())
            throw EDBusError(TDBusFailure::dfStopped, "stopped while reading the picture");
        const int left = ADeadline.RemainingMs();
        if (left <= 0)
            throw EOSError(Format("only %zu of the picture's %zu bytes came in time", done, ABytes));
        pollfd poller{AFd, POLLIN, 0};
        poll(&poller, 1, std::min(left, DBusStopPollMs));
    }
    return data;
}

void ConvertKWinPicture(const std::vector<uint8_t>& AData, const TKWinPictureLayout& ALayout,
                        TBitmap& ABitmap) {
    CopyCapturedRows(AData.data(), ALayout.Stride, static_cast<int>(ALayout.Width),
                     static_cast<int>(ALayout.Height), RedFirst(ALayout.Format), false, ABitmap);
}

TKWinCapture CaptureThroughKWin(TBitmap& ABitmap, const TKWinArea& AArea, uint64_t AMaxBytes,
                                const std::function<bool()>& AStopRequested) {
    // One deadline for the whole exchange: nothing on the way starts it again.
    const TDBusDeadline deadline = TDBusDeadline::After(KWinScreenshotTimeoutMs, AStopRequested);
    try {
        TDBusConnection bus(TDBusBus::dbSession, deadline);
        // Asked first, so that a session without KWin is told apart from a KWin that refuses.
        bus.NameOwner(cKWinName, deadline);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            throw EOSError(Format("no pipe for the picture: %s", std::strerror(errno)));
        TFileDescriptor readEnd(ends[0]), writeEnd(ends[1]);
        // Only our end waits without blocking: KWin writes to its copy of the other in its own way.
        if (fcntl(readEnd.Fd, F_SETFL, O_NONBLOCK) != 0)
            throw EOSError(Format("no pipe for the picture: %s", std::strerror(errno)));
        const TDBusMessageData reply =
            bus.Call(cCaptureArea,
                     {TDBusValue::Int32(AArea.X), TDBusValue::Int32(AArea.Y), TDBusValue::Uint32(AArea.Width),
                      TDBusValue::Uint32(AArea.Height),
                      TDBusValue::VariantDict({{"include-cursor", TDBusValue::Bool(false)},
                                               {"native-resolution", TDBusValue::Bool(true)}}),
                      TDBusValue::UnixFd(writeEnd.Fd)},
                     deadline);
        // KWin answers once it has the picture and writes it afterwards: with our end of the writing
        // side closed, the pipe ends when KWin's does, and a short picture shows as such.
        writeEnd.Close();
        const TKWinPictureLayout layout = KWinPictureLayoutOf(reply.Argument(0, 'a'), AMaxBytes);
        ConvertKWinPicture(ReadKWinPicture(readEnd.Fd, layout.Bytes(), deadline), layout, ABitmap);
        return TKWinCapture::kcTaken;
    } catch (const EDBusError& e) {
        return Explain(e);
    }
}

} // namespace vorlgl
