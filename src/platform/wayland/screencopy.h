#pragma once
// One capture method: the wlroots screencopy protocol, the compositor copying an output into a
// shared-memory buffer of ours. The frame object and the buffer live only during the call.

#include "platform/wayland/compositor_wait.h"

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vorlgl {

class TBitmap;
class TWaylandConnection;

/// How long the compositor has to describe the buffer and fill it: it does so by its next frame.
constexpr int ScreencopyTimeoutMs = 2000;

/// Why a capture buffer the compositor describes cannot be read: a format other than the four
/// 8-bit RGB orders, a side of no pixels or beyond MaxSurfaceSide, a row (AStride bytes) shorter
/// than its AWidth pixels, or more bytes than wl_shm can hold; empty when it can.
std::string ScreencopyBufferProblem(uint32_t AFormat, uint32_t AWidth, uint32_t AHeight, uint32_t AStride);

/// AOutput's picture through screencopy (the connection must offer it) into ABitmap. EOSError when
/// the compositor refuses, describes a buffer ScreencopyBufferProblem refuses, or has not delivered
/// the picture within ATimeoutMs; once AStopRequested says so it gives up at once and returns with
/// ABitmap untouched.
void CaptureByScreencopy(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap,
                         int ATimeoutMs = ScreencopyTimeoutMs,
                         const std::function<bool()>& AStopRequested = StopSignalCaught);

} // namespace vorlgl
