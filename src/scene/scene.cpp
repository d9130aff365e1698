/*
 * Keeps a scene's two node trees, its light table and the buffers that show it, and starts the
 * drawing of a frame. DrawScene fills one render context from the buffer and passes it down the
 * object tree, where nodes change and restore its sorting and culling on the way. Changes travel
 * the other way: SignalChange passes them to the attached buffers, unless an update, loading or
 * destruction holds them back. The first attached buffer supplies the context whose lists the
 * others share, so attaching and detaching keep that choice up to date.
 */
#include "scene/scene.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "gl/context.h"
#include "gl/gl_api.h"
#include "gl/gl_state.h"
#include "gl/gl_state_cache.h"
#include "scene/abstract_scene_buffer.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "stream/class_registry.h"
#include "texture/material.h"

#include <algorithm>

namespace vorlgl {

// The scene owns both roots as components and also attaches itself to them as their scene. No
// buffer is attached yet, so a change signalled here goes nowhere.
TGLScene::TGLScene(TComponent* AOwner) : TGLUpdateAbleComponent(AOwner) {
    FObjectRoot = new TGLSceneRootObject(this);
    FObjectRoot->SetName("ObjectRoot");
    TGLBaseSceneObject::AttachToScene(FObjectRoot, this);
    FCameraRoot = new TGLSceneRootObject(this);
    FCameraRoot->SetName("CameraRoot");
    TGLBaseSceneObject::AttachToScene(FCameraRoot, this);
}

TGLScene::~TGLScene() {
    // No redraw requests while the tree goes, and no buffer left holding the freed scene.
    Destroying();
    // Iterates over a copy, so a buffer that detaches itself in SceneDestroyed does not upset the
    // loop.
    for (TGLAbstractSceneBuffer* buffer : std::vector<TGLAbstractSceneBuffer*>(FAttachedBuffers))
        buffer->SceneDestroyed();
    FAttachedBuffers.clear();
    // Lists are released while all the nodes still exist. The trees are then deleted in the
    // destructor body, where the light table is still alive for lights that unregister as they go.
    TGLBaseSceneObject::ReleaseListsRecursive(FObjectRoot);
    delete FCameraRoot;
    FCameraRoot = nullptr;
    delete FObjectRoot;
    FObjectRoot = nullptr;
}

// Cameras advance last, so a camera's Tick finds the objects already at ANewTime.
void TGLScene::Tick(double ADeltaTime, double ANewTime) {
    const TTickTimes times{ADeltaTime, ANewTime};
    FObjectRoot->Tick(times);
    FCameraRoot->Tick(times);
}

// Needs the buffer's OpenGL context to be current. The state cache is reset first because OpenGL
// state may have changed since the last frame without the cache knowing.
void TGLScene::DrawScene(TGLAbstractSceneBuffer* ABuffer, int32_t AWidth, int32_t AHeight, uint8_t APurpose) {
    CurrentGLStateCache().Reset();
    ABuffer->ClearDeferredEffects();
    // Must be set before the traversal, since nodes ask the scene for it while drawing effects and
    // axes. It stays set after the frame.
    FRenderingBuffer = ABuffer;

    TRenderContextInfo rci{};
    rci.Sorting = FObjectsSorting;
    rci.Culling = FVisibilityCulling;
    rci.FaceCullingMode = ABuffer->FaceCulling();
    rci.DrawPurpose = APurpose;
    rci.EyePosition = ABuffer->EyePosition();
    // The cone test projects onto this direction and needs unit length.
    rci.EyeDirection = Float4Normalize(ABuffer->CameraViewDirection());
    rci.ClipInfo.Origin = rci.EyePosition;
    rci.ClipInfo.Direction = rci.EyeDirection;
    rci.ClipInfo.ViewportRadius = ABuffer->CameraViewConeRadius();
    // Depth of view counts from the near plane, while culling measures from the eye: near 1 and
    // depth 100 give 101.
    rci.ClipInfo.FarDistance = ABuffer->CameraNearDistance() + ABuffer->CameraDepthOfView();
    rci.ViewportWidth = AWidth;
    rci.ViewportHeight = AHeight;
    rci.RenderDpi = ABuffer->RenderDpi();
    rci.ModelViewMatrixRef = ABuffer->ModelViewMatrixCopy();
    rci.EnabledFeatures = ABuffer->EnabledFeatures();
    rci.FogSuppressCount = 0;
    rci.LightingSuppressCount = 0;
    rci.NestedPick = false;
    // Without a colour buffer the nodes skip their materials and colour writes are masked off. The
    // mask is set in both cases, because an earlier frame may have left it the other way.
    rci.SkipMaterials = ABuffer->NoColorBuffer();
    if (rci.SkipMaterials)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    else
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    FObjectRoot->RenderNode(rci);
    // These effects were collected during the traversal, so they can be drawn only after it; the
    // list was emptied at the start of the frame.
    ABuffer->DrawDeferredEffects(rci);
    DisableFeature(rci.EnabledFeatures, gfBlend);
    DisableFeature(rci.EnabledFeatures, gfTexture2D);
}

// Takes the lowest free entry: with entries 0 and 1 in use, the next light becomes GL_LIGHT2. When
// all eight are taken, a new light keeps the number 0.
void TGLScene::RegisterLight(TGLLightSource* ALight) {
    for (int i = 0; i < MaxLightSlots; ++i)
        if (!FLightSlots[static_cast<size_t>(i)]) {
            FLightSlots[static_cast<size_t>(i)] = ALight;
            FLightNodes[static_cast<size_t>(i)] = ALight;
            ALight->SetGLLightNumber(GL_LIGHT0 + static_cast<uint32_t>(i));
            return;
        }
}

// Compares stored node addresses, so the light itself is not touched. The other entries do not
// move up, which keeps their lights' numbers valid.
void TGLScene::UnregisterLight(const TGLBaseSceneObject* ALight) {
    for (size_t i = 0; i < FLightSlots.size(); ++i)
        if (FLightSlots[i] && FLightNodes[i] == ALight) {
            FLightSlots[i] = nullptr;
            FLightNodes[i] = nullptr;
        }
}

void TGLScene::AttachBuffer(TGLAbstractSceneBuffer* ABuffer) {
    if (std::find(FAttachedBuffers.begin(), FAttachedBuffers.end(), ABuffer) != FAttachedBuffers.end())
        return;
    FAttachedBuffers.push_back(ABuffer);
    // Tried on each attachment while still null, so a first buffer that had no context yet can
    // supply it later.
    if (!FSharedContext)
        FSharedContext = FAttachedBuffers.front()->RenderingContext();
    TGLContext* context = ABuffer->RenderingContext();
    if (FAttachedBuffers.size() > 1 && FSharedContext && context && context != FSharedContext)
        FSharedContext->ShareListsWith(context);
}

void TGLScene::DetachBuffer(TGLAbstractSceneBuffer* ABuffer) {
    auto it = std::find(FAttachedBuffers.begin(), FAttachedBuffers.end(), ABuffer);
    if (it == FAttachedBuffers.end())
        return;
    FAttachedBuffers.erase(it);
    // Chosen after the erase, so detaching the first buffer hands the role to the next one.
    FSharedContext = FAttachedBuffers.empty() ? nullptr : FAttachedBuffers.front()->RenderingContext();
    // A detached buffer may be about to be freed.
    if (FRenderingBuffer == ABuffer)
        FRenderingBuffer = nullptr;
}

void TGLScene::SignalChange(TObject* Sender) {
    (void)Sender;
    if (IsUpdating() || FAttachedBuffers.empty())
        return;
    // A buffer's change handler may detach buffers.
    const std::vector<TGLAbstractSceneBuffer*> buffers = FAttachedBuffers;
    for (TGLAbstractSceneBuffer* buffer : buffers)
        buffer->SignalChange(this);
}

void TGLScene::BeginUpdate() {
    ++FUpdateCount;
}

// Calls nest: after two BeginUpdate calls, the first EndUpdate is silent and the second sends one
// signal for all the changes. That signal is still dropped while the scene is loading or being
// destroyed.
void TGLScene::EndUpdate() {
    VORLGL_ASSERT(FUpdateCount > 0);
    --FUpdateCount;
    if (FUpdateCount == 0)
        SignalChange(this);
}

bool TGLScene::IsUpdating() const {
    const TComponentState state = ComponentState();
    return FUpdateCount != 0 || state.Contains(TComponentStateItem::csLoading) ||
           state.Contains(TComponentStateItem::csDestroying);
}

void TGLScene::SetObjectsSorting(TGLObjectsSorting AValue) {
    if (AValue == FObjectsSorting)
        return;
    // The scene is the top of the inheritance chain, so an inherited value is replaced here by a
    // real one; RenderChildRange asserts that it never meets osInherited.
    FObjectsSorting =
        AValue == TGLObjectsSorting::osInherited ? TGLObjectsSorting::osRenderBlendedLast : AValue;
    SignalChange(this);
}

void TGLScene::SetVisibilityCulling(TGLVisibilityCulling AValue) {
    if (AValue == FVisibilityCulling)
        return;
    FVisibilityCulling = AValue == TGLVisibilityCulling::vcInherited ? TGLVisibilityCulling::vcNone : AValue;
    SignalChange(this);
}

// Returns false for a component that is not a node, leaving it to the caller. For a node,
// SetParentComponent does the placing.
bool TGLScene::AcceptStreamedChild(TComponent* AChild) {
    auto* node = dynamic_cast<TGLBaseSceneObject*>(AChild);
    if (!node)
        return false;
    node->SetParentComponent(this);
    return true;
}

// The table is built on the first call and shared by all scenes. Reading goes through the setters,
// so inherited values are replaced for stored scenes too.
const TPropertyTable& TGLScene::StaticProperties() {
    static const TPropertyTable table(
        {&TGLUpdateAbleComponent::StaticProperties()},
        {Property("ObjectsSorting", TPropertyKind::Enum, "osRenderBlendedLast",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLScene>(AObject).SetObjectsSorting(ReadObjectsSorting(AReader));
                  }),
         Property("VisibilityCulling", TPropertyKind::Enum, "vcNone",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLScene>(AObject).SetVisibilityCulling(ReadVisibilityCulling(AReader));
                  }),
         Property("OnProgress", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Assigned directly, so reading the event requests no redraw.
                      As<TGLScene>(AObject).OnProgress = ReadEvent<TGLProgressEvent>(AReader);
                  })});
    return table;
}

void RegisterSceneClasses(TClassRegistry& ARegistry) {
    // A name already taken keeps its first factory, so a second call is harmless.
    ARegistry.RegisterComponentClass<TGLScene>("TGLScene");
    ARegistry.RegisterComponentClass<TGLCamera>("TGLCamera");
    ARegistry.RegisterComponentClass<TGLLightSource>("TGLLightSource");
}

} // namespace vorlgl
