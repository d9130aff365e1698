#pragma once
// What a window-system backend reports of a window, handed to the control that owns it: the one door
// through which native events reach the controls. A report about a window no control owns is dropped.
// Includes no window-system header.

#include "platform/controls.h"

#include <string>

namespace vorlgl {

/// The handlers a backend's event translation calls; every window is named by its handle.
class TWindowEvents {
public:
    /// The window needs painting again.
    static void Exposed(TWindowHandle AWindow);
    /// The window has this size now (an adopted window's maker decides it: the control follows).
    static void Configured(TWindowHandle AWindow, int AWidth, int AHeight);
    /// An adopted window was destroyed by its maker.
    static void Destroyed(TWindowHandle AWindow);
    /// The window was shown.
    static void Mapped(TWindowHandle AWindow);
    /// Nobody can see the window's frames for AReason (AUnseen true), or they can be seen again.
    static void Unseen(TWindowHandle AWindow, TUnseenReason AReason, bool AUnseen);
    /// The keyboard focus came to the window's top level (AIn) or left it.
    static void FocusChanged(TWindowHandle AWindow, bool AIn);
    /// Characters typed while the window had the keyboard: each goes to its top level's key target.
    static void Typed(TWindowHandle AWindow, const std::string& AText);
    /// Button 1 pressed and released at (AX, AY) of the window: a click when inside it.
    static void Clicked(TWindowHandle AWindow, int AX, int AY);
    /// The window manager or compositor asks the window to close.
    static void CloseRequested(TWindowHandle AWindow);
};

} // namespace vorlgl
