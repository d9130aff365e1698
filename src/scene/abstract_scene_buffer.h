#pragma once
// What a scene asks of a scene buffer that renders it: change notices, its rendering context, and the
// frame values (camera, matrices, settings) that the node traversal reads.

#include "base/notification.h"
#include "base/vector_geometry.h"
#include "gl/gl_state.h"

#include <cstdint>

namespace vorlgl {

class TGLContext;
struct TRenderContextInfo;

/// A renderer of a scene; the viewer's scene buffer implements it. SignalChange (inherited) is the
/// scene's request to redraw.
class TGLAbstractSceneBuffer : public TGLUpdateAbleObject {
public:
    explicit TGLAbstractSceneBuffer(TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {}
    VORLGL_CLASS_NAME(TGLAbstractSceneBuffer)

    /// The rendering context the buffer draws into (owned by the buffer); null while it has none.
    virtual TGLContext* RenderingContext() const = 0;
    /// The buffer's face culling setting.
    virtual bool FaceCulling() const = 0;
    /// The buffer's depth test setting.
    virtual bool DepthTest() const = 0;
    /// True when the context options ask for no colour buffer (roNoColorBuffer).
    virtual bool NoColorBuffer() const = 0;
    /// Resolution of the frame, in dots per inch.
    virtual int32_t RenderDpi() const = 0;
    /// The capability set left by the buffer's own frame set-up.
    virtual GLFeatureSet EnabledFeatures() const = 0;
    /// The view matrix read back after the camera set-up (owned by the buffer).
    virtual TFloat4x4* ModelViewMatrixCopy() = 0;
    /// The camera's world position recorded at the camera set-up.
    virtual TFloat4 EyePosition() const = 0;
    /// The camera's viewing direction as its last view set-up computed it.
    virtual TFloat4 CameraViewDirection() const = 0;
    /// Radius of the camera's view cone at unit distance, from its last projection.
    virtual float CameraViewConeRadius() const = 0;
    /// The camera's near distance, from its last projection.
    virtual float CameraNearDistance() const = 0;
    /// Distance from the camera's near plane to its far plane.
    virtual float CameraDepthOfView() const = 0;
    /// Empties the list of effects deferred until the whole tree is drawn.
    virtual void ClearDeferredEffects() = 0;
    /// Draws the deferred effects, in order, with the frame's record.
    virtual void DrawDeferredEffects(TRenderContextInfo& rci) = 0;
    /// The scene the buffer is attached to is being freed: the buffer must forget it and its camera.
    virtual void SceneDestroyed() {}
};

} // namespace vorlgl
