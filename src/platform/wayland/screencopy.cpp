/*
 * Asks the compositor for one frame of an output and turns it into a bitmap. The listener
 * callbacks record the compositor's events in a local TCaptureFrame, and the capture waits on its
 * flags twice: first for the buffer description, then for the finished copy. The shared-memory
 * buffer can only be made between the two waits, since its size, stride and format come from the
 * first answer.
 */
#include "platform/wayland/screencopy.h"

#include "base/exceptions.h"
#include "platform/wayland/connection.h"
#include "platform/wayland/protocols.h"
#include "platform/wayland/shm_buffer.h"
#include "texture/bitmap.h"

namespace vorlgl {

namespace {

/// What the compositor said of the frame so far.
struct TCaptureFrame {
    uint32_t Format = 0;
    int Width = 0, Height = 0, Stride = 0;
    bool HaveBuffer = false;
    bool YInvert = false;
    bool Ready = false;
    bool Failed = false;
};

TCaptureFrame& FrameOf(void* AData) {
    return *static_cast<TCaptureFrame*>(AData);
}

void FrameBuffer(void* AData, zwlr_screencopy_frame_v1*, uint32_t AFormat, uint32_t AWidth, uint32_t AHeight,
                 uint32_t AStride) {
    TCaptureFrame& frame = FrameOf(AData);
    frame.Format = AFormat;
    frame.Width = static_cast<int>(AWidth);
    frame.Height = static_cast<int>(AHeight);
    frame.Stride = static_cast<int>(AStride);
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
void FrameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {
}
void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
}
void FrameBufferDone(void*, zwlr_screencopy_frame_v1*) {
}
// Entries follow the event order of the protocol. Events of no interest still get an empty
// function, because libwayland aborts on an event whose listener entry is null.
const zwlr_screencopy_frame_v1_listener cFrameListener = {
    FrameBuffer, FrameFlags, FrameReady, FrameFailed, FrameDamage, FrameDmabuf, FrameBufferDone};

} // namespace

void CaptureByScreencopy(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap) {
    wl_display* display = AConnection.Display();
    TCaptureFrame state;
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(AConnection.Screencopy(), 0, AOutput);
    zwlr_screencopy_frame_v1_add_listener(frame, &cFrameListener, &state);
    // A roundtrip sends the pending request and handles the replies; a negative result means the
    // connection failed and ends the wait.
    while (!state.HaveBuffer && !state.Failed && wl_display_roundtrip(display) >= 0) {
    }
    const bool known = state.Format == WL_SHM_FORMAT_XRGB8888 || state.Format == WL_SHM_FORMAT_ARGB8888 ||
                       state.Format == WL_SHM_FORMAT_XBGR8888 || state.Format == WL_SHM_FORMAT_ABGR8888;
    TShmBuffer buffer;
    // HaveBuffer is tested on its own because the initial Format 0 equals WL_SHM_FORMAT_ARGB8888
    // and would pass as known.
    if (state.Failed || !state.HaveBuffer || !known || state.Width <= 0 || state.Height <= 0 ||
        !buffer.Make(AConnection.Shm(), state.Width, state.Height, state.Stride, state.Format)) {
        zwlr_screencopy_frame_v1_destroy(frame);
        throw EOSError(
            Format("The Wayland compositor refused the screen capture (format 0x%x)", state.Format));
    }
    zwlr_screencopy_frame_v1_copy(frame, buffer.Buffer);
    while (!state.Ready && !state.Failed && wl_display_dispatch(display) >= 0) {
    }
    // The pixels stay readable without the frame object: they lie in the mapping of buffer, which
    // lasts until the function returns or throws.
    zwlr_screencopy_frame_v1_destroy(frame);
    if (!state.Ready)
        throw EOSError("The Wayland compositor refused the screen capture");
    // The same layout as an X server's 24-bit pixels: blue, green, red and an unused byte.
    const bool swap = state.Format == WL_SHM_FORMAT_XBGR8888 || state.Format == WL_SHM_FORMAT_ABGR8888;
    ABitmap.SetPixelFormat(TPixelFormat::pf32bit);
    ABitmap.SetSize(state.Width, state.Height);
    for (int row = 0; row < state.Height; ++row) {
        // A Y-inverted frame has its bottom row first: with Height 1080, row 0 reads source row
        // 1079.
        const int source = state.YInvert ? state.Height - 1 - row : row;
        const uint8_t* from =
            static_cast<const uint8_t*>(buffer.Data) + size_t(source) * size_t(state.Stride);
        uint8_t* to = ABitmap.WritableScanLine(row);
        for (int col = 0; col < state.Width; ++col, from += 4, to += 4) {
            // XBGR and ABGR hold red in byte 0 and blue in byte 2, so the two change places.
            to[0] = swap ? from[2] : from[0];
            to[1] = from[1];
            to[2] = swap ? from[0] : from[2];
            to[3] = 0;
        }
    }
    ABitmap.Changed();
}

} // namespace vorlgl
