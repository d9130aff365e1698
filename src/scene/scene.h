#pragma once
// The scene component: owns the node tree under two roots, hands out OpenGL lights, advances the tree
// in time, draws it for a scene buffer and turns node changes into redraw requests.

#include "base/notification.h"
#include "gl/render_context_info.h"
#include "scene/scene_object.h"
#include "stream/class_registry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {

class TGLAbstractSceneBuffer;
class TGLContext;
class TGLLightSource;

/// Number of OpenGL lights a scene hands out.
constexpr int MaxLightSlots = 8;

/// Owns a scene's nodes (under ObjectRoot and CameraRoot) and renders them for attached buffers.
class TGLScene : public TGLUpdateAbleComponent {
public:
    /// Creates the two roots and the empty light table.
    explicit TGLScene(TComponent* AOwner);
    /// Releases the display lists, then destroys the camera root and the object root with their trees.
    ~TGLScene() override;
    VORLGL_CLASS_NAME(TGLScene)

    /// Parent of every node that is not a camera.
    TGLSceneRootObject* ObjectRoot() const { return FObjectRoot; }
    /// Parent of the cameras; ticked, never drawn.
    TGLSceneRootObject* CameraRoot() const { return FCameraRoot; }

    using TGLUpdateAbleComponent::Tick;
    /// Ticks the object root, then the camera root.
    void Tick(double ADeltaTime, double ANewTime);
    /// Draws the object tree for one frame of ABuffer (whose camera is set up) at AWidth x AHeight.
    void DrawScene(TGLAbstractSceneBuffer* ABuffer, int32_t AWidth, int32_t AHeight, uint8_t APurpose);

    /// The lights OpenGL sees: entry i is GL_LIGHT0 + i, null when free.
    const std::array<TGLLightSource*, MaxLightSlots>& LightSlots() const { return FLightSlots; }
    /// Gives ALight the first free entry and its OpenGL light number; nothing when all are taken.
    void RegisterLight(TGLLightSource* ALight);
    /// Sends the registered lights to OpenGL under the current (camera) view, entries below
    /// min(AMaxLights, 8) only: an empty entry or a light that does not shine is switched off.
    void SendLights(int32_t AMaxLights);
    /// Frees the entry holding ALight (nothing when none does); the light keeps its number.
    void UnregisterLight(const TGLBaseSceneObject* ALight);

    /// Adds ABuffer (once) to the buffers that render this scene; a second one shares the first's lists.
    void AttachBuffer(TGLAbstractSceneBuffer* ABuffer);
    /// Removes ABuffer; the shared context follows the first remaining buffer.
    void DetachBuffer(TGLAbstractSceneBuffer* ABuffer);
    /// The buffers that render this scene, in attachment order.
    const std::vector<TGLAbstractSceneBuffer*>& AttachedBuffers() const { return FAttachedBuffers; }
    /// The buffer drawing, or that last drew, the scene; null when none or after it detached.
    TGLAbstractSceneBuffer* RenderingBuffer() const { return FRenderingBuffer; }
    /// The rendering context of the first attached buffer, whose lists and textures the others share.
    TGLContext* SharedContext() const { return FSharedContext; }

    /// Asks every attached buffer to redraw, unless the scene is updating.
    void SignalChange(TObject* Sender) override;
    /// Holds back redraw requests until the matching EndUpdate.
    void BeginUpdate();
    /// Ends a BeginUpdate; the last one signals (assertion failure without a BeginUpdate).
    void EndUpdate();
    /// True while updating, loading or being destroyed.
    bool IsUpdating() const;

    TGLObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
    /// osInherited stands for osRenderBlendedLast here.
    void SetObjectsSorting(TGLObjectsSorting AValue);
    TGLVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
    /// vcInherited stands for vcNone here.
    void SetVisibilityCulling(TGLVisibilityCulling AValue);

    /// Stored with the scene; nothing calls it.
    TGLProgressEvent OnProgress;

    /// A node read inside the scene goes under CameraRoot (a camera) or ObjectRoot.
    bool AcceptStreamedChild(TComponent* AChild) override;
    VORLGL_PROPERTIES

private:
    int32_t FUpdateCount = 0;
    TGLSceneRootObject* FObjectRoot = nullptr;
    TGLSceneRootObject* FCameraRoot = nullptr;
    TGLContext* FSharedContext = nullptr;
    std::array<TGLLightSource*, MaxLightSlots> FLightSlots{};
    /// The node address of each entry, taken while the light is whole: a light leaving its parent
    /// from its destructor is no longer a light and may not be converted to its base any more.
    std::array<const TGLBaseSceneObject*, MaxLightSlots> FLightNodes{};
    std::vector<TGLAbstractSceneBuffer*> FAttachedBuffers;
    TGLAbstractSceneBuffer* FRenderingBuffer = nullptr;
    TGLObjectsSorting FObjectsSorting = TGLObjectsSorting::osRenderBlendedLast;
    TGLVisibilityCulling FVisibilityCulling = TGLVisibilityCulling::vcNone;
};

/// Registers the scene layer's component classes (TGLScene, TGLCamera, TGLLightSource) with
/// ARegistry; the one place they are registered.
void RegisterSceneClasses(TClassRegistry& ARegistry = GlobalClassRegistry());

} // namespace vorlgl
