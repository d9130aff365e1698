#pragma once
// How a scene node drives its behaviour and effect collections. The collections themselves (their
// items, stored form and manager binding) live in the effects module, which derives them from
// TGLNodeCollection and installs their makers; until a maker is installed nodes have no collections.

#include "base/notification.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorlgl {

class TGLBaseSceneObject;
class TGLAbstractSceneBuffer;
struct TRenderContextInfo;

/// A node's behaviours or effects as the node uses them: ticked, finished after loading, read from
/// their stored payload, and (effects) drawn around the node.
class TGLNodeCollection {
public:
    virtual ~TGLNodeCollection() = default;
    /// Number of items.
    virtual int Count() const = 0;
    /// Ticks every item in index order.
    virtual void Tick(const TTickTimes& ATimes) = 0;
    /// Runs once after the whole scene description is read (effects find their managers).
    virtual void FinishLoading() = 0;
    /// Replaces the items with those of a stored "BehavioursData" / "EffectsData" payload.
    virtual void ReadItemsData(const std::vector<uint8_t>& AData) = 0;
    /// The stored "BehavioursData" / "EffectsData" payload of the items.
    virtual std::vector<uint8_t> WriteItemsData() const = 0;
    /// Draws the items drawn before the node; the model-view matrix is the node's frame.
    virtual void RenderEffectsBefore(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) {
        (void)ABuffer;
        (void)rci;
    }
    /// Draws the items drawn after the node and its children, in the node's frame.
    virtual void RenderEffectsAfter(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) {
        (void)ABuffer;
        (void)rci;
    }
};

/// Makes a node's collection on first request; the node owns the result.
using TGLNodeCollectionMaker = std::function<std::unique_ptr<TGLNodeCollection>(TGLBaseSceneObject* ANode)>;

/// The process-wide makers of the two collections; empty until the effects module installs them.
struct TGLNodeCollectionMakers {
    TGLNodeCollectionMaker Behaviours;
    TGLNodeCollectionMaker Effects;
};

/// The one set of makers every node uses.
TGLNodeCollectionMakers& NodeCollectionMakers();

} // namespace vorlgl
