#pragma once
// Change notification: property objects and components that tell their owner when they change, and
// components that advance with the cadencer's time.

#include "base/component.h"

#include <functional>

namespace vorlgl {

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
