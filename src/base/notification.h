#pragma once
// Change notification: property objects and components that tell their owner when they change,
// components that advance with the cadencer's time, and what a scene node hears from its property objects.

#include "base/component.h"

#include <functional>

namespace vorlgl {

class TGLCoordinates;

/// Times handed to everything that advances: seconds of scene time since the previous tick, and the
/// scene time of this tick.
struct TTickTimes {
    double deltaTime;
    double newTime;
};

/// Progress event: Sender advanced by deltaTime seconds to the scene time newTime.
using TGLProgressEvent = std::function<void(TObject* Sender, double deltaTime, double newTime)>;

/// Property object owned by another object, which it tells of its changes.
class TGLUpdateAbleObject : public TPersistent {
public:
    /// AOwner (not owned, may be null) is told of changes; it never changes afterwards.
    explicit TGLUpdateAbleObject(TPersistent* AOwner) : FOwner(AOwner) {}
    VORLGL_CLASS_NAME(TGLUpdateAbleObject)

    /// Tells the owner that this object changed: an updatable object or component owner gets
    /// SignalChange(this); any other owner is not told.
    virtual void SignalChange(TObject* Sender);
    /// The object told of changes; may be null.
    TPersistent* Owner() const { return FOwner; }
    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner;
};

/// What a scene node hears from the property objects it owns (coordinates, colours, materials,
/// textures). The scene's nodes implement it, so those objects, which live below the scene, reach
/// their node without knowing its class.
class TGLNodeNotices {
public:
    /// A coordinates object of the node changed: the node repairs its axes and marks its matrices.
    virtual void NodeCoordinatesChanged(TGLCoordinates* Sender) = 0;
    /// Something the node's compiled drawing holds changed, so the drawing must be rebuilt.
    virtual void NodeGeometryChanged() = 0;
    /// A property object of the node changed; the node tells its scene.
    virtual void NodePropertyChanged(TObject* Sender) = 0;

protected:
    ~TGLNodeNotices() = default;
};

/// Component that advances with the cadencer's time.
class TGLCadenceAbleComponent : public TComponent {
public:
    /// AOwner, when given, owns and frees this component.
    explicit TGLCadenceAbleComponent(TComponent* AOwner) : TComponent(AOwner) {}
    VORLGL_CLASS_NAME(TGLCadenceAbleComponent)

    /// Advances to ATimes.newTime; does nothing here.
    virtual void Tick(const TTickTimes& ATimes) { (void)ATimes; }
};

/// Component that tells its owner component of its changes.
class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
public:
    /// AOwner, when given, owns this component and is told of its changes.
    explicit TGLUpdateAbleComponent(TComponent* AOwner) : TGLCadenceAbleComponent(AOwner) {}
    VORLGL_CLASS_NAME(TGLUpdateAbleComponent)

    /// Calls the owner's SignalChange(this); the owner must then be an updatable component
    /// (EInvalidCast otherwise). Without owner nothing happens.
    virtual void SignalChange(TObject* Sender);
};

} // namespace vorlgl
