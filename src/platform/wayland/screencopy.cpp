/*
 * Copies the picture of one Wayland output into a bitmap through screencopy, by way of shared
 * memory that the compositor fills. The frame's callbacks record what the compositor says in a
 * structure on the capture's stack, and the capture waits on that structure twice: for the
 * buffer's description, then for the end of the copy. Between the waits it checks the description
 * and makes a matching buffer. One deadline covers both waits. A stop request returns quietly with
 * the bitmap untouched, while the other ends without a picture raise EOSError.
 */
#include "platform/wayland/screencopy.h"

#include "base/exceptions.h"
#include "platform/wayland/captured_rows.h"
#include "platform/wayland/compositor_wait.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/protocols.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/surface_size.h"
#include "texture/bitmap.h"

#include <chrono>

namespace vorlgl {

namespace {

/// What the compositor said of the frame so far, as it said it.
struct TCaptureFrame {
    uint32_t Format = 0;
    uint32_t Width = 0, Height = 0, Stride = 0;
    bool HaveBuffer = false;
    bool YInvert = false;
    bool Ready = false;
    bool Failed = false;
};

// AData is the pointer given when the listener was added, so it must be a TCaptureFrame that lives
// as long as events can arrive.
TCaptureFrame& FrameOf(void* AData) {
    return *static_cast<TCaptureFrame*>(AData);
}

void FrameBuffer(void* AData, zwlr_screencopy_frame_v1*, uint32_t AFormat, uint32_t AWidth, uint32_t AHeight,
                 uint32_t AStride) {
    TCaptureFrame& frame = FrameOf(AData);
    frame.Format = AFormat;
    frame.Width = AWidth;
    frame.Height = AHeight;
    frame.Stride = AStride;
    frame.HaveBuffer = true;
}
void FrameFlags(void* AData, zwlr_screencopy_frame_v1*, uint32_t AFlags) {
    FrameOf(AData).YInvert = (AFlags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void FrameReady(void* AData, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    FrameOf(AData).Ready = true;
}
void FrameFailed(void* AData, zwlr_screencopy_frame_v1*) {
    FrameOf(AData).Failed = true;
}
// Events of no interest still need a handler, because libwayland aborts when an event meets a null
// listener entry.
void FrameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {
}
void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
}
void FrameBufferDone(void*, zwlr_screencopy_frame_v1*) {
}
// The entries are matched by position, so their order must stay that of the protocol's events.
const zwlr_screencopy_frame_v1_listener cFrameListener = {
    FrameBuffer, FrameFlags, FrameReady, FrameFailed, FrameDamage, FrameDmabuf, FrameBufferDone};

/// The frame object, destroyed however the capture ends.
struct TFrameObject {
    zwlr_screencopy_frame_v1* Frame;
    ~TFrameObject() { zwlr_screencopy_frame_v1_destroy(Frame); }
};

} // namespace

std::string ScreencopyBufferProblem(uint32_t AFormat, uint32_t AWidth, uint32_t AHeight, uint32_t AStride) {
    // The accepted formats all take four bytes a pixel and differ only in the order of red and
    // blue and in whether the fourth byte is alpha.
    if (AFormat != WL_SHM_FORMAT_XRGB8888 && AFormat != WL_SHM_FORMAT_ARGB8888 &&
        AFormat != WL_SHM_FORMAT_XBGR8888 && AFormat != WL_SHM_FORMAT_ABGR8888)
        return Format("format 0x%x, not 8-bit RGB", AFormat);
    if (ShmBufferBytes(AWidth, AHeight, AStride) == 0)
        return Format("%ux%u pixels, %u bytes a row", AWidth, AHeight, AStride);
    return {};
}

void CaptureByScreencopy(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                         int ATimeoutMs, const std::function<bool()>& AStopRequested) {
    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
    // Rounded up, so that a remainder below a millisecond does not become zero early: 699.8 ms
    // left gives 700. Past the deadline the result is zero or negative.
    const auto remainingMs = [deadline] {
        return static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count());
    };
    // Every end without a picture says why in one line, but a stop: the program is ending.
    const auto unanswered = [&](TCompositorWait AWait) {
        // Both branches throw, so the callers need no return after it; anything but a timeout is
        // reported as a failed connection.
        if (AWait == TCompositorWait::cwTimedOut)
            throw EOSError(Format("The Wayland compositor has not delivered the screen capture within %d ms",
                                  ATimeoutMs));
        throw EOSError("The Wayland compositor refused the screen capture (the connection failed)");
    };
    wl_display* display = AConnection.Display();
    // Declared before the frame so that it outlives it: the frame's listener keeps a pointer to
    // it.
    TCaptureFrame state;
    // The 0 asks for the picture without the mouse pointer.
    const TFrameObject frame{zwlr_screencopy_manager_v1_capture_output(AConnection.Screencopy(), 0, AOutput)};
    zwlr_screencopy_frame_v1_add_listener(frame.Frame, &cFrameListener, &state);
    const TCompositorWait described = WaitForCompositor(
        display, [&state] { return state.HaveBuffer || state.Failed; }, remainingMs(), AStopRequested);
    if (described == TCompositorWait::cwStopped)
        return;
    if (described != TCompositorWait::cwAnswered)
        unanswered(described);
    // The wait also ends on a failure, which counts here even if a description came first.
    if (state.Failed)
        throw EOSError("The Wayland compositor refused the screen capture");
    // Everything below reads the buffer as the compositor described it: a description that does not
    // add up is refused before any memory is made for it.
    const std::string problem =
        ScreencopyBufferProblem(state.Format, state.Width, state.Height, state.Stride);
    if (!problem.empty())
        throw EOSError("The Wayland compositor offered a screen capture buffer that cannot be read (" +
                       problem + ")");
    // Kept as checked: a later description must not change how the buffer made for this one is read.
    const uint32_t format = state.Format;
    const int width = static_cast<int>(state.Width), height = static_cast<int>(state.Height);
    const size_t stride = state.Stride;
    TShmBuffer buffer;
    if (!buffer.Make(AConnection.Shm(), width, height, static_cast<int>(stride), format))
        throw EOSError(Format("No memory for the screen capture (%dx%d pixels)", width, height));
    // The compositor accepts only a buffer with the format, size and stride it described, hence a
    // buffer made from exactly those values.
    zwlr_screencopy_frame_v1_copy(frame.Frame, buffer.Buffer);
    // This wait gets only what the first one left of ATimeoutMs.
    const TCompositorWait copied = WaitForCompositor(
        display, [&state] { return state.Ready || state.Failed; }, remainingMs(), AStopRequested);
    if (copied == TCompositorWait::cwStopped)
        return;
    if (copied != TCompositorWait::cwAnswered)
        unanswered(copied);
    if (!state.Ready)
        throw EOSError("The Wayland compositor refused the screen capture");
    // The format names describe a little-endian 32-bit word, so XBGR8888 lies in memory as red,
    // green, blue, unused, and XRGB8888 as blue, green, red, unused.
    const bool redFirst = format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
    // YInvert is read only now because the compositor sends the flags after the copy request and
    // before it reports the frame ready.
    CopyCapturedRows(static_cast<const uint8_t*>(buffer.Data), stride, width, height, redFirst, state.YInvert,
                     ABitmap);
}

} // namespace vorlgl
