#pragma once
// How the platform names a native window and describes one to be made: the vocabulary the controls
// and the window-system backends share. Includes no window-system header.

namespace vorlgl {

/// A native window as its backend numbers it; 0 when no window exists.
using TWindowHandle = unsigned long;

/// How a control's window is made; Visual null means the parent's pixel layout and depth.
struct TCreateParams {
    void* Visual = nullptr; ///< the backend's own description of a pixel layout, opaque here
    int Depth = 0;
    bool Opaque = true; ///< no background: the server never erases, paint covers everything
};

} // namespace vorlgl
