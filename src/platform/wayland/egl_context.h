#pragma once
// The EGL rendering context of the Wayland platform: an OpenGL (compatibility) context on a
// wl_egl_window surface, its configuration chosen from the framebuffer request the way the GLX
// context chooses an FBConfig. Includes no EGL or Wayland header.

#include "gl/context.h"
#include "platform/attribute_list.h"
#include "platform/controls.h"

#include <memory>
#include <vector>

namespace vorlgl {

/// The drawable of an EGL context: a window of the Wayland backend.
class TEGLDevice : public TGLDevice {
public:
    TWindowHandle Window = 0;
};

/// What the EGL contexts keep of the Wayland connection: its EGL display, initialised on first use,
/// and whether a context may ask for the compatibility profile. The Wayland backend owns the one
/// instance (WaylandEglState).
struct TEglDisplayState {
    void* Display = nullptr; // EGLDisplay
    bool CompatibilityProfile = false;
};

/// A device for AWindow, a window the Wayland backend made.
std::unique_ptr<TGLDevice> NewEGLWindowDevice(TWindowHandle AWindow);

/// Rendering context over EGL.
class TEGLContext : public TGLContext {
public:
    TEGLContext();
    ~TEGLContext() override;
    std::string ClassName() const override { return "TEGLContext"; }

    bool HasContext() const override { return FContext != nullptr; }
    void Present() override;

    /// The window the context draws into, 0 when none.
    TWindowHandle DrawableWindow() const { return FWindow; }
    unsigned long NativeDrawable() const override { return FWindow; }
    /// The attribute list of the last configuration choice: (name, value) pairs ended by EGL_NONE.
    const std::vector<int>& IntAttributes() const { return FIntAttributes; }
    /// The configuration's EGL_CONFIG_ID, 0 without a native context.
    int ConfigId() const { return FConfigId; }

protected:
    void MakeCurrent() override;
    void ReleaseCurrent() override;
    void CreateForDevice(TGLDevice* ADevice) override;
    void ShareObjectsWith(TGLContext* AOther) override;
    void ReleaseNativeContext() override;

private:
    void* ChooseConfig(void* ADisplay);
    int CountConfigs(void* ADisplay, void*& AConfig);
    /// A new surface on the window when it has been resized since the surface was made.
    void FollowWindowSize();
    void SetAttribute(int AName, int AValue) { SetListAttribute(FIntAttributes, AName, AValue); }
    void RemoveAttribute(int AName) { RemoveListAttribute(FIntAttributes, AName); }

    void* FDisplay = nullptr; // EGLDisplay
    void* FContext = nullptr; // EGLContext
    void* FSurface = nullptr; // EGLSurface
    void* FConfig = nullptr;  // EGLConfig
    TWindowHandle FWindow = 0;
    int FSurfaceWidth = 0, FSurfaceHeight = 0;
    int FConfigId = 0;
    std::vector<int> FIntAttributes;
};

/// Makes TEGLContext the class the context manager creates and the engine's window-system slots
/// EGL's (the Wayland platform does this at start).
void RegisterEGLContextClass();

} // namespace vorlgl
