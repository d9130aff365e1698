/*
 * Turns a camera's settings into fixed-function projection and view matrices. The setters only
 * store a value and announce the change; OpenGL sees it when ApplyProjection and ApplyView next
 * run. Both multiply the current matrix, so the caller must have selected the matrix mode and
 * loaded a starting matrix. Each call also leaves results behind, near distance and cone radius
 * from the one and viewing direction from the other, which stay as they are until the next call.
 * Loaded numbers and styles pass through the same setters, so the corrections made there hold for
 * them too.
 */
#include "scene/camera.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "gl/gl_api.h"
#include "stream/class_registry.h"

#include <algorithm>

namespace vorlgl {

namespace {

constexpr TFloat4 CameraInitialDirection{0, 0, -1, 0};
constexpr double MillimetresPerInch = 25.4;

TGLCameraStyle ReadCameraStyle(TPropertyReader& AReader) {
    return ReadEnum<TGLCameraStyle>(AReader, {{"csPerspective", TGLCameraStyle::csPerspective},
                                              {"csOrthogonal", TGLCameraStyle::csOrthogonal},
                                              {"csOrtho2D", TGLCameraStyle::csOrtho2D},
                                              {"csCustom", TGLCameraStyle::csCustom}});
}

} // namespace

TGLCamera::TGLCamera(TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
    Direction()->InitValue(CameraInitialDirection);
}

// The correction comes before the comparison, so setting -5 on a camera already at 1 changes
// nothing. Keeping the value above 0 matters twice in ApplyProjection: the orthogonal scale
// divides by it, and the near distance is proportional to it.
void TGLCamera::SetFocalLength(float AValue) {
    if (AValue <= 0.0f)
        AValue = 1.0f;
    if (AValue == FFocalLength)
        return;
    FFocalLength = AValue;
    if (!IsLoading())
        MarkTransformChanged();
}

void TGLCamera::SetDepthOfView(float AValue) {
    if (AValue == FDepthOfView)
        return;
    FDepthOfView = AValue;
    if (!IsLoading())
        MarkTransformChanged();
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* AValue) {
    if (AValue == FTargetObject)
        return;
    // The old target's notice is withdrawn before the new one is requested, so the camera is told
    // only about the node it currently looks at.
    if (FTargetComponent)
        RemoveFreeNotification(FTargetComponent);
    FTargetObject = AValue;
    FTargetComponent = AValue;
    if (FTargetComponent)
        FreeNotification(FTargetComponent);
    if (!IsLoading())
        MarkTransformChanged();
}

// Style and scene scale call SignalChange without testing IsLoading, unlike the focal length,
// depth and target, which mark the transform.
void TGLCamera::SetCameraStyle(TGLCameraStyle AValue) {
    if (AValue == FCameraStyle)
        return;
    FCameraStyle = AValue;
    SignalChange(this);
}

void TGLCamera::SetSceneScale(float AValue) {
    // ApplyProjection divides by the scale, so 0 cannot be stored.
    if (AValue == 0.0f)
        AValue = 1.0f;
    if (AValue == FSceneScale)
        return;
    FSceneScale = AValue;
    SignalChange(this);
}

void TGLCamera::Notification(TComponent* AComponent, TOperation AOperation) {
    if (AOperation == TOperation::opRemove && AComponent && AComponent == FTargetComponent) {
        // The notice list already forgot the target: only the references go.
        FTargetComponent = nullptr;
        // FTargetObject is still set here, so the setter does not return early; with
        // FTargetComponent already null it skips RemoveFreeNotification, clears the target and
        // marks the transform changed.
        SetTargetObject(nullptr);
    }
    TGLBaseSceneObject::Notification(AComponent, AOperation);
}

// AWidth and AHeight are the whole window, AViewport the part of it being drawn. An empty window
// returns before the divisions by its size, leaving the previous near distance and cone radius in
// place.
void TGLCamera::ApplyProjection(const TRectangle& AViewport, int32_t AWidth, int32_t AHeight, int32_t ADpi) {
    if (AWidth < 1 || AHeight < 1)
        return;
    switch (FCameraStyle) {
    // One unit is one pixel with the origin at the bottom left; viewport, scale and depth of view
    // play no part. The near distance of -1 matches the range gluOrtho2D sets up. An 800 x 600
    // window gives a radius of 500.
    case TGLCameraStyle::csOrtho2D:
        gluOrtho2D(0, AWidth, 0, AHeight);
        FNearDistance = -1.0f;
        FViewConeRadius = Float2Length(static_cast<float>(AWidth), static_cast<float>(AHeight)) / 2.0f;
        return;
    case TGLCameraStyle::csCustom:
        // The radius is set before the handler runs because the handler receives it by reference
        // and may replace it. The near distance keeps its earlier value, and without a handler the
        // matrix stays untouched.
        FViewConeRadius = Float2Length(static_cast<float>(AWidth), static_cast<float>(AHeight)) / 2.0f;
        if (OnCustomPerspective)
            OnCustomPerspective(AViewport, AWidth, AHeight, ADpi, FViewConeRadius);
        return;
    case TGLCameraStyle::csPerspective:
    case TGLCameraStyle::csOrthogonal:
        break;
    }

    // Double intermediates throughout; the integer sums in 64 bits so that no viewport overflows them.
    const double w = AWidth;
    const double h = AHeight;
    const double m = std::max(AWidth, AHeight);
    const double scale = FSceneScale;
    double fx, fy;
    if (FCameraStyle == TGLCameraStyle::csPerspective) {
        // The window size cancels out against w and h below, leaving edges that depend on the
        // larger side m and the scale: doubling the scale halves the visible extent, which zooms
        // in.
        fx = 1.0 / (w * scale);
        fy = 1.0 / (h * scale);
    } else {
        // A parallel projection does not shrink things with distance, so here the focal length
        // must do the zooming. At 100 the edges equal the perspective ones; at 50 they are twice
        // as wide.
        fx = 100.0 / (w * double(FFocalLength) * scale);
        fy = 100.0 / (h * double(FFocalLength) * scale);
    }
    const int64_t left = AViewport.Left;
    const int64_t top = AViewport.Top;
    // The edges are measured from the window's centre, so a partial viewport gets an off-centre
    // slice. In an 800 x 600 window at scale 1 in perspective, the full viewport gives -0.5 to 0.5
    // across and -0.375 to 0.375 up; a viewport with Left 400 and Width 400 gives 0 to 0.5 across.
    const double right_ = w * (double(2 * int64_t(AViewport.Width) + 2 * left - AWidth) * fx) / (2.0 * m);
    const double left_ = -w * (double(AWidth - 2 * left) * fx) / (2.0 * m);
    const double top_ = h * (double(2 * int64_t(AViewport.Height) + 2 * top - AHeight) * fy) / (2.0 * m);
    const double bottom_ = -h * (double(AHeight - 2 * top) * fy) / (2.0 * m);
    // The focal length is converted from millimetres to pixels, doubled and divided by the larger
    // side. With 50 mm, 96 dpi and 800 pixels this is 9600 / 20320, about 0.472. A longer focal
    // length moves the near plane away while the perspective edges stay put, which narrows the
    // view.
    FNearDistance = static_cast<float>(double(FFocalLength) * 2.0 * ADpi / (MillimetresPerInch * m));
    const float farDistance = FNearDistance + FDepthOfView;
    if (FCameraStyle == TGLCameraStyle::csPerspective)
        glFrustum(left_, right_, bottom_, top_, FNearDistance, farDistance);
    else
        glOrtho(left_, right_, bottom_, top_, FNearDistance, farDistance);
    // The distance from the axis to the top right corner, scaled to unit distance: 0.625 / 0.472,
    // about 1.32, in the 800 x 600 example.
    FViewConeRadius = Float2Length(static_cast<float>(right_), static_cast<float>(top_)) / FNearDistance;
}

void TGLCamera::ApplyView() {
    const TFloat4 eye = WorldPosition();
    if (FTargetObject) {
        const TFloat4 target = FTargetObject->WorldPosition();
        FViewDirection = Float4Normalize(Float4Subtract(target, eye));
        // The stored Up, not turned by any parent: a target camera is meant to sit under the root.
        const TFloat4& up = Up()->Value();
        gluLookAt(eye.X, eye.Y, eye.Z, target.X, target.Y, target.Z, up.X, up.Y, up.Z);
    } else {
        // Direction and Up are stored in the parent's frame, so they are carried into world space
        // here; a camera without a parent uses them as they stand.
        const TFloat4x4 frame = Parent() ? Parent()->WorldMatrix() : Float4x4Identity;
        // Not normalised, so a scaling parent changes its length. The view matrix does not suffer,
        // since gluLookAt normalises the line of sight itself.
        FViewDirection = Float4Transform(Direction()->Value(), frame);
        const TFloat4 up = Float4Transform(Up()->Value(), frame);
        // gluLookAt wants a point to look at, so one step along the direction from the eye serves.
        gluLookAt(eye.X, eye.Y, eye.Z, eye.X + FViewDirection.X, eye.Y + FViewDirection.Y,
                  eye.Z + FViewDirection.Z, up.X, up.Y, up.Z);
    }
    ExcludeChangeFlag(TGLObjectChange::ListStale);
}

void TGLCamera::RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren) {
    (void)ADrawSelf;
    // The last index is inclusive, hence the guard against a range ending at -1 when there are no
    // children.
    if (ADrawChildren && ChildCount() > 0)
        RenderChildRange(0, ChildCount() - 1, rci);
}

bool TGLCamera::RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                             TFloat4* AIntersectNormal) {
    (void)ARayStart;
    (void)ARayVector;
    (void)AIntersectPoint;
    (void)AIntersectNormal;
    return false;
}

// Built once, on the first call, on top of the base class's table. The default texts repeat the
// member initialisers (50, 100, 1, csPerspective), so change both together.
const TPropertyTable& TGLCamera::StaticProperties() {
    static const TPropertyTable table(
        {&TGLBaseSceneObject::StaticProperties()},
        {Property("FocalLength", TPropertyKind::Float, "50",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCamera>(AObject).SetFocalLength(ReadSingle(AReader));
                  }),
         Property("DepthOfView", TPropertyKind::Float, "100",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCamera>(AObject).SetDepthOfView(ReadSingle(AReader));
                  }),
         Property("SceneScale", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCamera>(AObject).SetSceneScale(ReadSingle(AReader));
                  }),
         Property("CameraStyle", TPropertyKind::Enum, "csPerspective",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCamera>(AObject).SetCameraStyle(ReadCameraStyle(AReader));
                  }),
         Property("TargetObject", TPropertyKind::Reference, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TGLCamera& self = As<TGLCamera>(AObject);
                      // Resolved after the whole description is read, when the reader that asked is gone.
                      AReader.ReadReference([&self](TComponent* AComponent) {
                          // The cast yields null both for a missing reference and for a component
                          // of another class. Only the second is an error; a missing one clears
                          // the target.
                          auto* node = dynamic_cast<TGLBaseSceneObject*>(AComponent);
                          if (AComponent && !node)
                              throw EInvalidCast("Transtypage de classe incorrect");
                          self.SetTargetObject(node);
                      });
                  }),
         Property("OnCustomPerspective", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCamera>(AObject).OnCustomPerspective = ReadEvent<TOnCustomPerspective>(AReader);
                  }),
         Property("OnProgress", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCamera>(AObject).OnProgress = ReadEvent<TGLProgressEvent>(AReader);
                  }),
         ObjectProperty(
             "Position",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLCamera>(AObject).Position(); }),
         ObjectProperty(
             "Direction",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLCamera>(AObject).Direction(); }),
         ObjectProperty("Up",
                        [](TPersistent& AObject) -> TPersistent* { return As<TGLCamera>(AObject).Up(); })});
    return table;
}

} // namespace vorlgl
