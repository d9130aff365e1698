#pragma once
// Scene nodes: the tree of everything in a scene, with local and absolute matrices built lazily from
// position, direction, up and scale, orientation angles, update batching, progress and drawing.

#include "base/coordinates.h"
#include "base/notification.h"
#include "base/small_set.h"
#include "base/vector_geometry.h"
#include "gl/render_context_info.h"
#include "scene/node_collections.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

class TGLScene;
class TGLAbstractSceneBuffer;
class TGLListHandle;
class TGLMaterial;
class TSingleList;

/// Frame in which the orientation angles turn the node: its own axes, or its parent's (with or
/// without turning the position too).
enum class TTransformationMode : uint8_t { tmLocal, tmParentNoPos, tmParentWithPos };

/// How a node class draws: immediate calls instead of a display list, cached state reset after it,
/// no depth test while it draws, never culled.
enum class TGLObjectStyle : uint8_t { DrawImmediate, RestoreStateAfter, NoDepthTest, NeverCulled };
using TGLObjectStyles = TSet<TGLObjectStyle>;

/// Staleness of a node's cached data (members numbered by their bit in the stored byte).
enum class TGLObjectChange : uint8_t {
    MatrixStale = 2,
    WorldStale = 3,
    InverseWorldStale = 4,
    ListStale = 5
};
using TGLObjectChanges = TSet<TGLObjectChange>;

/// Reads a TGLObjectsSorting identifier ("osNone" ...).
TGLObjectsSorting ReadObjectsSorting(TPropertyReader& AReader);
/// Reads a TGLVisibilityCulling identifier ("vcNone" ...).
TGLVisibilityCulling ReadVisibilityCulling(TPropertyReader& AReader);

/// A node of the scene tree: owns its children, coordinates, display list and collections.
class TGLBaseSceneObject : public TGLUpdateAbleComponent, public TGLNodeNotices {
public:
    /// AOwner, when given, owns the node as a component; the tree parent is set by the tree operations.
    explicit TGLBaseSceneObject(TComponent* AOwner);
    /// Deletes child cameras, frees its data, leaves its parent, then destroys its children.
    ~TGLBaseSceneObject() override;
    VORLGL_CLASS_NAME(TGLBaseSceneObject)

    // Change notification and progress.
    /// Tells the scene, unless the node is updating or has no scene.
    void SignalChange(TObject* Sender) override;
    /// Ticks the children from last to first, then the behaviours and effects, then OnProgress.
    void Tick(const TTickTimes& ATimes) override;
    /// Load completion: Position's w forced to 1, then the collections finish loading.
    void Loaded() override;
    /// Takes a node read inside this one as its last child.
    bool AcceptStreamedChild(TComponent* AChild) override;
    /// Gives the node the parent component it was read under: a scene's root, a node, or none.
    void SetParentComponent(TComponent* AParent);

    // Tree.
    int ChildCount() const { return static_cast<int>(FChildren.size()); }
    /// Child AIndex in drawing order (EListError outside 0..ChildCount-1).
    TGLBaseSceneObject* ChildAt(int AIndex) const;
    /// Position of AChild among the children, or -1.
    int IndexOfChild(const TGLBaseSceneObject* AChild) const;
    TGLBaseSceneObject* Parent() const { return FParent; }
    TGLScene* Scene() const { return FScene; }
    /// Adds AChild (leaving any previous parent) at the end; registers a light with the scene.
    void AppendChild(TGLBaseSceneObject* AChild);
    /// Inserts AChild (leaving any previous parent) at AIndex (EListError outside 0..ChildCount).
    void InsertChild(int AIndex, TGLBaseSceneObject* AChild);
    /// Constructs a T owned by this node and appends it.
    template <typename T>
    T* CreateChild() {
        T* child = new T(this);
        AppendChild(child);
        return child;
    }
    /// Constructs a T owned by this node and inserts it first.
    template <typename T>
    T* CreateChildFirst() {
        T* child = new T(this);
        InsertChild(0, child);
        return child;
    }
    /// Takes AChild out of the children; with AKeepChildren its own children move to this node.
    void DetachChild(TGLBaseSceneObject* AChild, bool AKeepChildren);
    /// Leaves the parent and joins ANewParent (or, with none, no scene either).
    void Reparent(TGLBaseSceneObject* ANewParent);
    /// Moves the node among its siblings to AIndex, clamped to the valid range.
    void MoveToIndex(int AIndex);
    /// Deletes child cameras, then destroys the children from last to first.
    void DestroyChildren();
    /// Destroys every camera below this node; a camera's own children move up to its parent.
    void DeleteChildCameras();
    /// Puts ANode and its subtree into AScene, releasing their display lists when the scene changes.
    static void AttachToScene(TGLBaseSceneObject* ANode, TGLScene* AScene);
    /// Releases the display lists of ANode's subtree, children first.
    static void ReleaseListsRecursive(TGLBaseSceneObject* ANode);
    /// Releases the node's display list (and, for material nodes, the material's OpenGL objects).
    virtual void ReleaseList();

    // Transforms.
    /// Recomputes NodeMatrix when it is stale.
    void RebuildNodeMatrix();
    /// The local matrix as last built (rows: Up x Direction, Up, Direction, Position, scaled).
    const TFloat4x4& NodeMatrix() const { return FNodeMatrix; }
    /// Absolute matrix (local x parent's absolute; a root parent does not count).
    const TFloat4x4& WorldMatrix();
    /// Inverse of the absolute matrix.
    const TFloat4x4& InverseWorldMatrix();
    /// Row 3 of WorldMatrix.
    TFloat4 WorldPosition();
    /// Records a change of the local matrix and marks the subtree's absolute matrices stale.
    void MarkTransformChanged();
    /// Records a change of the geometry: the display list is recompiled before the next draw.
    void MarkGeometryChanged();
    TGLObjectChanges ChangeFlags() const { return FChangeFlags; }
    TGLObjectStyles RenderStyle() const { return FRenderStyle; }

    TGLCoordinates* Position() const { return FPosition.get(); }
    TGLCoordinates* Direction() const { return FDirection.get(); }
    TGLCoordinates* Up() const { return FUp.get(); }
    TGLCoordinates* Scale() const { return FScale.get(); }
    /// x = pitch, y = turn, z = roll, in degrees.
    TGLCoordinates* OrientationAngles() const { return FOrientationAngles.get(); }
    /// Takes AValue's x, y, z as the new position.
    void SetPosition(const TGLCoordinates* AValue);
    /// Takes AValue's x, y, z as the new direction, unless they are all zero.
    void SetDirection(const TGLCoordinates* AValue);
    /// Takes AValue's x, y, z as the new up vector, unless they are all zero.
    void SetUp(const TGLCoordinates* AValue);
    /// Copies AValue's four floats as the new scale.
    void SetScale(const TGLCoordinates* AValue);

    float PitchAngle() const;
    float TurnAngle() const;
    float RollAngle() const;
    /// Turns Up and Direction about the pitch axis (Direction x Up) by the change; stores it wrapped.
    void SetPitchAngle(float AValue);
    /// Turns Up and Direction about Up by the change; stores it wrapped.
    void SetTurnAngle(float AValue);
    /// Turns Up and Direction about Direction by the change; stores it wrapped.
    void SetRollAngle(float AValue);

    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue);
    bool ShowAxes() const { return FShowAxes; }
    void SetShowAxes(bool AValue);
    TGLObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
    void SetObjectsSorting(TGLObjectsSorting AValue);
    TGLVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
    void SetVisibilityCulling(TGLVisibilityCulling AValue);
    TTransformationMode TransformationMode() const { return FTransformationMode; }
    void SetTransformationMode(TTransformationMode AValue) { FTransformationMode = AValue; }
    float TagFloat() const { return FTagFloat; }
    void SetTagFloat(float AValue) { FTagFloat = AValue; }

    /// The node's behaviours, made on first request; null while no maker is installed.
    TGLNodeCollection* Behaviours();
    /// The node's effects, made on first request; null while no maker is installed.
    TGLNodeCollection* Effects();
    /// Writes the stored "BehavioursData" or "EffectsData" payload into AData; false, with nothing
    /// to store, while that collection has not been made or holds no item.
    bool WriteCollectionData(const std::string& AName, std::vector<uint8_t>& AData) const;

    /// Called at the end of Tick.
    TGLProgressEvent OnProgress;

    // Virtual operations.
    /// Name of the node's display list, compiled when missing or stale.
    virtual uint32_t CompiledList(TRenderContextInfo& rci);
    /// True when the node must be drawn after the opaque ones; false here.
    virtual bool IsBlended() { return false; }
    /// Point from which the node's distance to the eye is measured; WorldPosition here.
    virtual TFloat4 BarycenterPosition() { return WorldPosition(); }
    /// Half extents of the node's box in its own frame; Scale x 0.5 here.
    virtual TFloat4 AxisAlignedHalfExtents();
    /// True when AWorldPoint lies within the half extents in the node's frame.
    virtual bool ContainsPoint(const TFloat4& AWorldPoint);
    /// First hit of the ray (world coordinates) on the node's box; point and normal when asked for.
    virtual bool RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                              TFloat4* AIntersectNormal);
    /// Holds back change notices until the matching EndUpdate.
    virtual void BeginUpdate();
    /// Ends a BeginUpdate; the last one signals ("Unbalanced Begin/EndUpdate" without a BeginUpdate).
    virtual void EndUpdate();
    /// The node's own drawing; nothing here.
    virtual void DrawGeometry(TRenderContextInfo& rci) { (void)rci; }
    /// Draws the node (from its list or immediately) and its children.
    virtual void RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren);
    /// Draws children AFirst..ALast in the sorting and culling in force.
    virtual void RenderChildRange(int AFirst, int ALast, TRenderContextInfo& rci);
    /// Repairs Direction or Up after a change of the other, then marks the transform changed.
    virtual void CoordinatesChanged(TGLCoordinates* Sender);

    // What the tree asks of a node's kind, answered by the kinds themselves.
    /// True for a camera: read inside a scene it goes under CameraRoot, and DeleteChildCameras takes it.
    virtual bool IsCamera() const { return false; }
    /// False for a node whose own matrix its children's absolute matrices leave out (a scene root).
    virtual bool PlacesChildren() const { return true; }

    // What the node's property objects tell it.
    void NodeCoordinatesChanged(TGLCoordinates* Sender) override { CoordinatesChanged(Sender); }
    void NodeGeometryChanged() override { MarkGeometryChanged(); }
    void NodePropertyChanged(TObject* Sender) override { SignalChange(Sender); }

    /// True while change notices are held back (update count above 0, or being read).
    bool IsUpdating() const;
    /// Draws the node in its frame: visibility, culling, matrix, effects and content.
    void RenderNode(TRenderContextInfo& rci);

    VORLGL_PROPERTIES

protected:
    /// Node classes add their drawing style in their constructors.
    void IncludeRenderStyle(TGLObjectStyle AStyle) { FRenderStyle.Include(AStyle); }
    void IncludeChangeFlag(TGLObjectChange AFlag) { FChangeFlags.Include(AFlag); }
    void ExcludeChangeFlag(TGLObjectChange AFlag) { FChangeFlags.Exclude(AFlag); }
    /// The geometry setters' common step: stores AValue in AField and records a change of the
    /// geometry when they differ.
    template <typename T>
    void SetGeometryValue(T& AField, const T& AValue) {
        if (AValue != AField) {
            AField = AValue;
            MarkGeometryChanged();
        }
    }
    /// The node properties that the publishing classes share (placement, angles, flags), with the
    /// coordinates objects published as Position, Direction, Up and Scale.
    static const TPropertyTable& NodeProperties();
    /// The list handle holding the compiled geometry.
    TGLListHandle& ListHandle() { return *FListHandle; }
    /// Called when the node becomes a child of a node in AScene: a light takes a light slot there;
    /// nothing here.
    virtual void RegisterWithScene(TGLScene& AScene) { (void)AScene; }
    bool IsLoading() const;

private:
    /// "BehavioursData" or (AEffects) "EffectsData": the stored items of the node's collection.
    void ReadCollectionData(bool AEffects, TPropertyReader& AReader);
    struct TWorldBlock {
        TFloat4x4 World;
        TFloat4x4 InverseWorld;
    };
    enum class TAngleAxis { Pitch, Turn, Roll };

    void SetOrientationAngle(TAngleAxis AAxis, float AValue);
    void MarkWorldStale();
    TWorldBlock& WorldBlock();
    void RenderSelf(TRenderContextInfo& rci, bool ADrawChildren);
    void RenderContentWithoutDepthTest(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren);
    void DrawAxes(TRenderContextInfo& rci, uint16_t APattern);
    bool OutsideViewCone(const TRenderContextClippingInfo& AClip, bool ASubtree);
    void MergeSubtreeSphere(const TFloat4& ACentre, float& ARadius);
    TGLAbstractSceneBuffer* RenderingBuffer() const;
    void CheckNewChild(TGLBaseSceneObject* AChild) const;

    TFloat4x4 FNodeMatrix;
    std::unique_ptr<TWorldBlock> FWorld;
    TGLObjectStyles FRenderStyle;
    std::unique_ptr<TGLListHandle> FListHandle;
    std::unique_ptr<TGLCoordinates> FPosition;
    std::unique_ptr<TGLCoordinates> FDirection;
    std::unique_ptr<TGLCoordinates> FUp;
    std::unique_ptr<TGLCoordinates> FScale;
    std::unique_ptr<TGLCoordinates> FOrientationAngles;
    TGLObjectChanges FChangeFlags;
    TGLBaseSceneObject* FParent = nullptr;
    TGLScene* FScene = nullptr;
    std::vector<TGLBaseSceneObject*> FChildren;
    bool FVisible = true;
    int32_t FUpdateCount = 0;
    bool FShowAxes = false;
    bool FRepairing = false;
    TTransformationMode FTransformationMode = TTransformationMode::tmLocal;
    TGLObjectsSorting FObjectsSorting = TGLObjectsSorting::osInherited;
    TGLVisibilityCulling FVisibilityCulling = TGLVisibilityCulling::vcInherited;
    std::unique_ptr<TGLNodeCollection> FBehaviours;
    std::unique_ptr<TGLNodeCollection> FEffects;
    float FTagFloat = 0.0f;
    std::unique_ptr<TSingleList> FSortKeys;
};

/// A node with a material of its own, drawn between ApplyMaterial and UnapplyMaterial.
class TGLCustomSceneObject : public TGLBaseSceneObject {
public:
    /// Creates the node and its material (owned, the node told of its changes).
    explicit TGLCustomSceneObject(TComponent* AOwner);
    ~TGLCustomSceneObject() override;
    VORLGL_CLASS_NAME(TGLCustomSceneObject)

    TGLMaterial* Material() const { return FMaterial.get(); }
    /// Copies AValue into the node's material.
    void SetMaterial(TGLMaterial* AValue);
    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& AValue) { FHint = AValue; }

    /// True when the material blends.
    bool IsBlended() override;
    /// Draws the geometry inside the material bracket (once per material pass).
    void RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren) override;
    /// Also releases the material's OpenGL objects.
    void ReleaseList() override;

private:
    void DrawSelf(TRenderContextInfo& rci);

    std::unique_ptr<TGLMaterial> FMaterial;
    std::string FHint;
};

/// A material node that publishes the node properties but not its material.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
public:
    explicit TGLImmaterialSceneObject(TComponent* AOwner) : TGLCustomSceneObject(AOwner) {}
    VORLGL_CLASS_NAME(TGLImmaterialSceneObject)

    VORLGL_PROPERTIES
};

/// A node that publishes its material too.
class TGLSceneObject : public TGLImmaterialSceneObject {
public:
    explicit TGLSceneObject(TComponent* AOwner) : TGLImmaterialSceneObject(AOwner) {}
    VORLGL_CLASS_NAME(TGLSceneObject)

    VORLGL_PROPERTIES
};

/// One of the two roots of a scene: never drawn by itself, never transformed.
class TGLSceneRootObject : public TGLBaseSceneObject {
public:
    explicit TGLSceneRootObject(TComponent* AOwner);
    VORLGL_CLASS_NAME(TGLSceneRootObject)

    /// Roots are never transformed: their children are placed in world space.
    bool PlacesChildren() const override { return false; }
};

} // namespace vorlgl
