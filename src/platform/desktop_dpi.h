#pragma once
// The resolution a desktop declares for its screen: HiDPI desktops say so through the Xft.dpi resource
// (GNOME, KDE and Xfce set it) or GTK's GDK_SCALE, and the camera is handed that resolution instead of
// 96 so that the scene covers the screen as it would on a screen with fewer, larger pixels.

#include <cstdint>

namespace vorlgl {

/// The resolution of a desktop that declares none.
constexpr int32_t DefaultDesktopDpi = 96;

/// The resolution declared by AGdkScale (the GDK_SCALE value, null when unset: a whole number from 1
/// to 16 gives 96 times it) or else by the "Xft.dpi" entry of AResources (the text of the root
/// window's RESOURCE_MANAGER property, null when there is none: a number from 48 to 1536, rounded);
/// DefaultDesktopDpi when neither declares a usable value.
int32_t DeclaredDpi(const char* AResources, const char* AGdkScale);

} // namespace vorlgl
