#pragma once
// The scene buffer: the frame renderer behind a viewer. It owns the rendering context and the
// settings that hold for a whole frame, renders one frame on request through its camera, and measures
// the frame rate.

#include "base/component.h"
#include "base/small_set.h"
#include "base/vector_geometry.h"
#include "gl/context.h"
#include "gl/gl_state.h"
#include "scene/abstract_scene_buffer.h"
#include "scene/camera.h"
#include "texture/color.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vorlgl {

enum class TContextOption {
    roDoubleBuffer,
    roStencilBuffer,
    roRenderToWindow,
    roTwoSideLighting,
    roStereo,
    roDestinationAlpha,
    roNoColorBuffer
};
using TContextOptions = TSet<TContextOption>;
enum class TGLDepthPrecision { dpDefault, dp16bits, dp24bits, dp32bits };
enum class TGLColorDepth { cdDefault, cd8bits, cd16bits, cd24bits };
enum class TGLShadeModel { smDefault, smSmooth, smFlat };
enum class TFogMode { fmLinear, fmExp, fmExp2 };
enum class TFogDistance { fdDefault, fdEyeRadial, fdEyePlane };
/// Implementation limits QueryLimit reads.
enum class TGLLimitType { limLights, limClipPlanes, limModelViewStack, limProjectionStack, limTextureSize };

/// Fog settings of a scene buffer; every change marks them dirty and tells the buffer. Dirty also
/// means "not yet sent to the buffer's current context": the buffer sets it for every new context.
class TGLFogEnvironment : public TGLUpdateAbleObject {
public:
    explicit TGLFogEnvironment(TPersistent* AOwner);
    ~TGLFogEnvironment() override;
    VORLGL_CLASS_NAME(TGLFogEnvironment)

    const TFloat4& FogColor() const { return FFogColor->RgbaRef(); }
    void SetFogColor(const TFloat4& AValue);
    float FogStart() const { return FFogStart; }
    void SetFogStart(float AValue);
    float FogEnd() const { return FFogEnd; }
    void SetFogEnd(float AValue);
    TFogMode FogMode() const { return FFogMode; }
    void SetFogMode(TFogMode AValue);
    TFogDistance FogDistance() const { return FFogDistance; }
    void SetFogDistance(TFogDistance AValue);
    bool FogDirty() const { return FFogDirty; }
    void SetFogDirty(bool AValue) { FFogDirty = AValue; }

    void Assign(TPersistent* ASource) override;
    void SignalChange(TObject* Sender) override;

    VORLGL_PROPERTIES

private:
    std::unique_ptr<TGLColor> FFogColor; ///< (0, 0, 0, 1) at first; tells this object of its changes
    float FFogStart = 10;
    float FFogEnd = 1000;
    TFogMode FFogMode = TFogMode::fmLinear;
    TFogDistance FFogDistance = TFogDistance::fdDefault;
    bool FFogDirty = false;
};

/// Renders frames of a scene through a camera into its own rendering context.
class TGLSceneBuffer : public TGLAbstractSceneBuffer {
public:
    /// AOwner (the viewer) is told nothing directly: OnChange and OnStructuralChange carry the changes.
    explicit TGLSceneBuffer(TComponent* AOwner);
    ~TGLSceneBuffer() override;
    VORLGL_CLASS_NAME(TGLSceneBuffer)

    TGLFogEnvironment& FogEnvironment() { return *FFogEnvironment; }
    /// Copies AValue in and asks for a redraw.
    void SetFogEnvironment(TGLFogEnvironment* AValue);
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor AValue);
    TContextOptions ContextOptions() const { return FContextOptions; }
    void SetContextOptions(TContextOptions AValue);
    bool DepthTest() const override { return FDepthTest; }
    void SetDepthTest(bool AValue);
    bool FaceCulling() const override { return FFaceCulling; }
    void SetFaceCulling(bool AValue);
    bool FogEnable() const { return FFogEnable; }
    void SetFogEnable(bool AValue);
    bool Lighting() const { return FLighting; }
    void SetLighting(bool AValue);
    TGLAntiAliasing AntiAliasing() const { return FAntiAliasing; }
    void SetAntiAliasing(TGLAntiAliasing AValue);
    TGLDepthPrecision DepthPrecision() const { return FDepthPrecision; }
    void SetDepthPrecision(TGLDepthPrecision AValue);
    TGLColorDepth ColorDepth() const { return FColorDepth; }
    void SetColorDepth(TGLColorDepth AValue);
    TGLShadeModel ShadeModel() const { return FShadeModel; }
    void SetShadeModel(TGLShadeModel AValue);

    TNotifyEvent OnChange;
    TNotifyEvent OnStructuralChange;
    TNotifyEvent BeforeRender;
    TNotifyEvent PostRender;
    TNotifyEvent AfterRender;

    /// The owned rendering context, or null.
    TGLContext* Context() const { return FContext.get(); }
    bool IsRendering() const { return FIsRendering; }
    const TRectangle& ViewportRect() const { return FViewport; }
    TGLCamera* Camera() const { return FCamera; }
    /// Takes ACamera when it belongs to a scene (else no camera), and asks for a redraw.
    void SetCamera(TGLCamera* ACamera);

    /// Creates the context on ADevice with the buffer's framebuffer request; errors pass on and leave
    /// no context.
    void OpenContext(TGLDevice* ADevice, bool AOffscreen = false);
    /// Frees the context (closing it) and leaves the camera's scene.
    void DiscardContext();
    /// Stores max(1, size) and sets the viewport when a context exists.
    void SetViewportSize(int32_t AWidth, int32_t AHeight);
    /// Renders one frame; nothing while rendering or without a context.
    void RenderFrame();
    /// Draws the scene through the camera into AViewport (a frame without camera shows the background).
    void RenderView(const TRectangle& AViewport, int32_t ADpi);
    /// Projection and view from the camera; keeps copies of both matrices and the eye position.
    void SetupMatrices(const TRectangle& AViewport, int32_t ADpi);
    /// The OpenGL settings every frame starts from.
    void ApplyFrameDefaults();
    void ApplyFog();
    int32_t QueryLimit(TGLLimitType AKind);

    /// The scene's redraw request: calls OnChange.
    void SignalChange(TObject* Sender) override;
    /// A change that needs a new context: calls OnStructuralChange.
    void SignalStructuralChange();

    void ResetFrameRate();
    /// Frames per second over the frames counted since the last reset.
    float FrameRate() const { return FFrameRate; }
    int32_t FrameCount() const { return FFrameCount; }
    const TFloat4x4& ProjectionMatrixCopy() const { return FProjectionMatrixCopy; }

    // What the scene reads during a frame.
    TGLContext* RenderingContext() const override { return FContext.get(); }
    /// ASharedContext shares its display lists and textures with this buffer's context.
    void ShareContextLists(TGLContext* ASharedContext);
    bool NoColorBuffer() const override { return FContextOptions.Contains(TContextOption::roNoColorBuffer); }
    int32_t RenderDpi() const override { return FRenderDpi; }
    /// The resolution every frame hands the camera (96 unless the desktop declares another): the
    /// camera's view widens with the width in pixels at this resolution.
    int32_t DisplayDpi() const { return FDisplayDpi; }
    /// Stores ADpi (values below 1 store 96) and redraws.
    void SetDisplayDpi(int32_t ADpi);
    /// The set in the context's state cache (empty without a context).
    GLFeatureSet EnabledFeatures() const override;
    TFloat4x4* ModelViewMatrixCopy() override { return &FModelViewMatrixCopy; }
    TFloat4 EyePosition() const override { return FEyePosition; }
    TFloat4 CameraViewDirection() const override;
    float CameraViewConeRadius() const override;
    float CameraNearDistance() const override;
    float CameraDepthOfView() const override;
    void ClearDeferredEffects() override { FDeferredEffects.clear(); }
    void DrawDeferredEffects(TRenderContextInfo& rci) override;
    void SceneDestroyed() override;

    VORLGL_PROPERTIES

private:
    void SetFeature(int AFeature, GLenum ACap, bool AOn);
    bool OwnerDesigning() const;
    void CountFrame();
    void Changed(bool AStructural);
    void DetachFromScene();

    std::unique_ptr<TGLFogEnvironment> FFogEnvironment;
    TColor FBackgroundColor = clBtnFace;
    TContextOptions FContextOptions{TContextOption::roDoubleBuffer, TContextOption::roRenderToWindow};
    bool FDepthTest = true;
    bool FFaceCulling = true;
    bool FFogEnable = false;
    bool FLighting = true;
    TGLAntiAliasing FAntiAliasing = TGLAntiAliasing::aaDefault;
    TGLDepthPrecision FDepthPrecision = TGLDepthPrecision::dpDefault;
    TGLColorDepth FColorDepth = TGLColorDepth::cdDefault;
    TGLShadeModel FShadeModel = TGLShadeModel::smDefault;

    std::unique_ptr<TGLContext> FContext;
    bool FIsRendering = false;
    TGLCamera* FCamera = nullptr;
    TGLScene* FAttachedScene = nullptr; ///< the scene this buffer is attached to, for leaving it
    TRectangle FViewport{0, 0, 1, 1};
    int32_t FRenderDpi = 96;
    int32_t FDisplayDpi = 96;
    TFloat4x4 FProjectionMatrixCopy{};
    TFloat4x4 FModelViewMatrixCopy{};
    TFloat4 FEyePosition{0, 0, 0, 1};
    std::vector<void*> FDeferredEffects;
    int32_t FFrameCount = 0;
    uint64_t FTickSum = 0; // 64 bits: a nanosecond counter fills 32 bits in four seconds
    int64_t FLastTick = 0;
    float FFrameRate = 0;
    bool FFogDistanceRead = false;
    GLint FDefaultFogDistance = 0;
};

} // namespace vorlgl
