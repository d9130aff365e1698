#pragma once
// The resolution the X desktop declares for its screen as it is now. Part of the X11 backend.

#include <cstdint>

namespace vorlgl {

/// DeclaredDpi of the X display as it is now: RESOURCE_MANAGER of the default screen's root window
/// and the GDK_SCALE environment variable.
int32_t DesktopDpi();

} // namespace vorlgl
