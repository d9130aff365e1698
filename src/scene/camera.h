#pragma once
// The camera node: turns its focal length, the viewport and the screen resolution into the projection,
// and its position with a target node or its own direction into the view; leaves behind the near
// distance, view cone radius and viewing direction that the frame's traversal sorts and culls with.

#include "base/vector_geometry.h"
#include "scene/scene_object.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vorlgl {

/// A viewport in pixels: left, top, width, height.
struct TRectangle {
    int32_t Left;
    int32_t Top;
    int32_t Width;
    int32_t Height;
};

/// Kind of projection a camera applies.
enum class TGLCameraStyle : uint8_t { csPerspective, csOrthogonal, csOrtho2D, csCustom };

/// Projection supplied by the application for csCustom: loads its own projection for the viewport
/// (AWidth x AHeight pixels at ADpi) and may change the view cone radius it is handed.
using TOnCustomPerspective = std::function<void(const TRectangle& AViewport, int32_t AWidth, int32_t AHeight,
                                                int32_t ADpi, float& AViewPortRadius)>;

/// Scene node through which a scene buffer looks at its scene; never drawn itself.
class TGLCamera : public TGLBaseSceneObject {
public:
    /// Looks down -Z (Direction (0, 0, -1, 0)) with focal length 50 and depth of view 100.
    explicit TGLCamera(TComponent* AOwner);
    VORLGL_CLASS_NAME(TGLCamera)

    /// Focal length in millimetres of a 96-dpi screen.
    float FocalLength() const { return FFocalLength; }
    /// A value not above 0 becomes 1; a change marks the transform changed (not while loading).
    void SetFocalLength(float AValue);
    /// Distance from the near plane to the far plane.
    float DepthOfView() const { return FDepthOfView; }
    /// A change marks the transform changed (not while loading).
    void SetDepthOfView(float AValue);
    /// The node looked at, or null to look along Direction; not owned.
    TGLBaseSceneObject* TargetObject() const { return FTargetObject; }
    /// A change marks the transform changed (not while loading); a destroyed target becomes null.
    void SetTargetObject(TGLBaseSceneObject* AValue);
    TGLCameraStyle CameraStyle() const { return FCameraStyle; }
    /// A change signals.
    void SetCameraStyle(TGLCameraStyle AValue);
    /// Zoom factor of the projection.
    float SceneScale() const { return FSceneScale; }
    /// 0 becomes 1; a change signals.
    void SetSceneScale(float AValue);

    /// Near plane distance left by the last ApplyProjection (-1 for csOrtho2D).
    float NearDistance() const { return FNearDistance; }
    /// Radius of the view cone at unit distance (perspective), or half the viewport diagonal in pixels
    /// (csOrtho2D, csCustom), left by the last ApplyProjection.
    float ViewConeRadius() const { return FViewConeRadius; }
    /// Viewing direction in world space left by the last ApplyView (normalised only with a target).
    const TFloat4& ViewDirection() const { return FViewDirection; }

    /// Loads the projection for csCustom.
    TOnCustomPerspective OnCustomPerspective;

    /// Multiplies the current (projection) matrix by this camera's projection for AViewport inside a
    /// AWidth x AHeight window at ADpi; nothing when the window is empty.
    void ApplyProjection(const TRectangle& AViewport, int32_t AWidth, int32_t AHeight, int32_t ADpi);
    /// Multiplies the current (model-view) matrix by the look-at transform and computes ViewDirection.
    void ApplyView();

    /// Draws the children only (when ADrawChildren), never the camera itself.
    void RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren) override;
    bool IsCamera() const override { return true; }
    /// A camera is never hit.
    bool RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                      TFloat4* AIntersectNormal) override;

    VORLGL_PROPERTIES

protected:
    /// Drops the target when it is destroyed.
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    float FFocalLength = 50.0f;
    float FDepthOfView = 100.0f;
    float FNearDistance = 0.0f;
    float FViewConeRadius = 0.0f;
    TGLBaseSceneObject* FTargetObject = nullptr;
    // The target as the component that sends the removal notice: compared without converting a
    // pointer to an object that is half destroyed.
    TComponent* FTargetComponent = nullptr;
    TFloat4 FViewDirection{0, 0, 0, 0};
    TGLCameraStyle FCameraStyle = TGLCameraStyle::csPerspective;
    float FSceneScale = 1.0f;
};

} // namespace vorlgl
