#pragma once
// The GLX rendering context: chooses a framebuffer configuration (the GLX 1.3 FBConfig path with its
// fallback ladder, or glXChooseVisual), creates the native context on an X window, makes it current,
// swaps buffers, and closes itself before its window is destroyed.

#include "gl/context.h"
#include "platform/attribute_list.h"
#include "platform/glx_api.h"

#include <functional>
#include <vector>

namespace vorlgl {

/// The drawable of a GLX context: an X window, or, when Window is 0, a way to create one with the
/// visual of the configuration the context chooses (an X window's visual is fixed at creation).
class TGLXDevice : public TGLDevice {
public:
    Display* XDisplay = nullptr;
    int Screen = 0;
    Window XWindow = 0;
    /// Creates the window with AVisual; returns it (0 when it could not be made).
    std::function<Window(XVisualInfo* AVisual)> CreateWindow;
};

/// Rendering context over GLX.
class TGLXContext : public TGLContext {
public:
    TGLXContext();
    /// Closes the native context first when one exists.
    ~TGLXContext() override;
    std::string ClassName() const override { return "TGLXContext"; }

    bool HasContext() const override { return FRenderContext != nullptr; }
    /// Swaps the buffers of a double-buffered window context; nothing otherwise.
    void Present() override;

    GLXContext RenderContext() const { return FRenderContext; }
    Display* ContextDisplay() const { return FDisplay; }
    /// The window the context draws into, 0 when none.
    Window DrawableWindow() const { return FWindow; }
    /// True once the window was found destroyed by another client: the context is then made current
    /// on a hidden window of its own until it is closed, and presents nothing.
    bool DrawableLost() const { return FStandIn != 0; }
    /// The FBConfig taken, or null when the context came from glXChooseVisual.
    GLXFBConfig FBConfig() const { return FConfig; }
    /// The X visual of the framebuffer configuration taken.
    VisualID ChosenVisual() const { return FVisualID; }
    /// The attribute list of the last FBConfig choice: (name, value) pairs ended by a single 0.
    const std::vector<int>& IntAttributes() const { return FIntAttributes; }
    /// The native share group: contexts of one group share display lists and textures; 0 without a
    /// native context.
    int ShareGroup() const { return FShareGroup; }
    /// While true, creation skips the FBConfig path.
    bool LegacyOnly() const { return FLegacyOnly; }
    void SetLegacyOnly(bool AValue) { FLegacyOnly = AValue; }

protected:
    void MakeCurrent() override;
    void ReleaseCurrent() override;
    void CreateForDevice(TGLDevice* ADevice) override;
    void ShareObjectsWith(TGLContext* AOther) override;
    void ReleaseNativeContext() override;

private:
    GLXFBConfig ChooseFBConfig(Display* ADisplay, int AScreen, VisualID ARequiredVisual, bool AMultisample);
    int ChooseConfigs(Display* ADisplay, int AScreen, VisualID ARequiredVisual,
                      std::vector<GLXFBConfig>& AConfigs);
    XVisualInfo* ChooseLegacyVisual(Display* ADisplay, int AScreen, VisualID ARequiredVisual);
    void MoveToStandIn();
    void SetAttribute(int AName, int AValue) { SetListAttribute(FIntAttributes, AName, AValue); }
    void RemoveAttribute(int AName) { RemoveListAttribute(FIntAttributes, AName); }

    GLXContext FRenderContext = nullptr;
    int FShareGroup = 0;
    Display* FDisplay = nullptr;
    Window FWindow = 0;
    Window FStandIn = 0;
    Colormap FStandInColormap = 0;
    GLXFBConfig FConfig = nullptr;
    VisualID FVisualID = 0;
    int FPixelFormat = 0;
    std::vector<int> FIntAttributes{0};
    bool FLegacyOnly = false;
};

/// Makes TGLXContext the class the context manager creates (the platform does this at start).
void RegisterGLXContextClass();

/// Window tracking: a context closes before its window, or an ancestor of it, is destroyed.
void TrackWindow(Window AWindow, TGLContext* AContext);
void UntrackWindow(Window AWindow);
/// Number of tracked (window, context) pairs.
int TrackedWindowCount();

} // namespace vorlgl
