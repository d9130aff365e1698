#pragma once
// One capture method: the wlroots screencopy protocol, the compositor copying an output into a
// shared-memory buffer of ours. The frame object and the buffer live only during the call.

#include <wayland-client.h>

namespace vorlgl {

class TBitmap;
class TWaylandConnection;

/// AOutput's picture through screencopy (the connection must offer it) into ABitmap; EOSError when
/// the compositor refuses or offers only a format we cannot read.
void CaptureByScreencopy(const TWaylandConnection& AConnection, wl_output* AOutput, TBitmap& ABitmap);

} // namespace vorlgl
