/*
 * Maintains a tree of scene nodes in which a parent owns its children, hands them its scene and
 * places them in space. Setters and tree operations compute no node matrices: they set change
 * flags and signal the scene, unless an update bracket or reading holds the notice back.
 * WorldMatrix and InverseWorldMatrix later rebuild what is stale, asking the parent for its own
 * part. Direction and Up are repaired into perpendicular unit vectors, which the matrix code
 * depends on. The property tables let a reader fill a node through its setters, and material nodes
 * add a material that is released along with the display list.
 */
#include "scene/scene_object.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "base/vector_lists.h"
#include "gl/context_handles.h"
#include "scene/scene.h"
#include "texture/material.h"

#include <algorithm>

namespace vorlgl {

namespace {

// These serve both as the starting values and as the replacement when Direction or Up is set to
// zero length. With w at 0 they are vectors, so a translation does not move them.
constexpr TFloat4 InitialDirection{0, 0, 1, 0};
constexpr TFloat4 InitialUp{0, 1, 0, 0};
// Also the value InverseWorldMatrix compares with to choose its cheaper path.
constexpr TFloat4 UnitScale{1, 1, 1, 0};
// Below this length a cross product of Direction and Up is taken as zero: the two are parallel.
constexpr float ParallelEpsilon = 1e-5f;

[[noreturn]] void ListIndexError(int AIndex) {
    throw EListError(Format("Index de liste hors limites (%d)", AIndex));
}

// A vector perpendicular to both Direction and Up, falling back on Z x Up and then X x Up when
// the two are parallel.
TFloat4 RepairAxis(const TFloat4& ADirection, const TFloat4& AUp) {
    TFloat4 t = Float4Cross(ADirection, AUp);
    if (Float4Length(t) < ParallelEpsilon)
        t = Float4Cross(TFloat4{0, 0, 1, 0}, AUp);
    // Z x Up vanishes when Up itself lies along Z. X cannot be parallel to the same Up, so this
    // second fallback gives an axis for any nonzero Up.
    if (Float4Length(t) < ParallelEpsilon)
        t = Float4Cross(TFloat4{1, 0, 0, 0}, AUp);
    // Not normalized: callers cross it once more and normalize that result.
    return t;
}

TFloat3 XYZ(const TFloat4& AValue) {
    return TFloat3{AValue.X, AValue.Y, AValue.Z};
}

// Clears the repair guard however CoordinatesChanged ends.
class TGuard {
public:
    explicit TGuard(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
    ~TGuard() { FFlag = false; }
    // A copy would clear the flag at its own end, while the repair was still running.
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

private:
    bool& FFlag;
};

} // namespace

TGLObjectsSorting ReadObjectsSorting(TPropertyReader& AReader) {
    return ReadEnum<TGLObjectsSorting>(AReader,
                                       {{"osInherited", TGLObjectsSorting::osInherited},
                                        {"osNone", TGLObjectsSorting::osNone},
                                        {"osRenderFarthestFirst", TGLObjectsSorting::osRenderFarthestFirst},
                                        {"osRenderBlendedLast", TGLObjectsSorting::osRenderBlendedLast}});
}

TGLVisibilityCulling ReadVisibilityCulling(TPropertyReader& AReader) {
    return ReadEnum<TGLVisibilityCulling>(AReader,
                                          {{"vcInherited", TGLVisibilityCulling::vcInherited},
                                           {"vcNone", TGLVisibilityCulling::vcNone},
                                           {"vcObjectBased", TGLVisibilityCulling::vcObjectBased},
                                           {"vcHierarchical", TGLVisibilityCulling::vcHierarchical}});
}

// One set of makers shared by all nodes. As a function-local static it is constructed on first
// use, so code that installs makers during static initialization does not depend on the order of
// source files.
TGLNodeCollectionMakers& NodeCollectionMakers() {
    static TGLNodeCollectionMakers makers;
    return makers;
}

// ---------------------------------------------------------------------------------------------------
// Construction and destruction

TGLBaseSceneObject::TGLBaseSceneObject(TComponent* AOwner)
    : TGLUpdateAbleComponent(AOwner), FNodeMatrix(Float4x4Identity), FListHandle(new TGLListHandle),
      FPosition(new TGLCoordinates(this, TCoordinatesKind::ckPoint, OriginPoint4)),
      FDirection(new TGLCoordinates(this, TCoordinatesKind::ckVector, InitialDirection)),
      FUp(new TGLCoordinates(this, TCoordinatesKind::ckVector, InitialUp)),
      FScale(new TGLCoordinates(this, TCoordinatesKind::ckVector, UnitScale)),
      FOrientationAngles(new TGLCoordinates(this, TCoordinatesKind::ckVector, TFloat4{0, 0, 0, 1})),
      FChangeFlags{TGLObjectChange::MatrixStale, TGLObjectChange::WorldStale,
                   TGLObjectChange::InverseWorldStale, TGLObjectChange::ListStale} {
}

// Child cameras go first, while the node's data still exists, because moving a camera's children
// up runs the full append path on this node. The explicit resets then fix the order in which the
// data is freed.
TGLBaseSceneObject::~TGLBaseSceneObject() {
    DeleteChildCameras();
    FWorld.reset();
    FEffects.reset();
    FBehaviours.reset();
    FListHandle.reset();
    FPosition.reset();
    FDirection.reset();
    FUp.reset();
    FScale.reset();
    FOrientationAngles.reset();
    FSortKeys.reset();
    // The parent's list holds plain pointers, so the node must leave it here or the parent would
    // later reach a destroyed object.
    if (FParent)
        FParent->DetachChild(this, false);
    DestroyChildren();
}

// ---------------------------------------------------------------------------------------------------
// Notification, loading and progress

bool TGLBaseSceneObject::IsLoading() const {
    return ComponentState().Contains(TComponentStateItem::csLoading);
}

bool TGLBaseSceneObject::IsUpdating() const {
    return FUpdateCount > 0 || ComponentState().Contains(TComponentStateItem::csReading);
}

// The scene is handed this node whatever Sender was. A notice that arrives while updating is
// dropped, not queued; the last EndUpdate sends one in its place.
void TGLBaseSceneObject::SignalChange(TObject* Sender) {
    (void)Sender;
    if (FScene && !IsUpdating())
        FScene->SignalChange(this);
}

void TGLBaseSceneObject::BeginUpdate() {
    ++FUpdateCount;
}

void TGLBaseSceneObject::EndUpdate() {
    VORLGL_ASSERT_MSG(FUpdateCount > 0, "Unbalanced Begin/EndUpdate");
    // The count has to drop before the signal, since SignalChange tests it through IsUpdating. If
    // the node is still being read, that same test keeps the signal back even at zero.
    --FUpdateCount;
    if (FUpdateCount == 0)
        SignalChange(this);
}

void TGLBaseSceneObject::Tick(const TTickTimes& ATimes) {
    // A progress handler may add or remove nodes: re-check the index each time.
    for (int i = ChildCount() - 1; i >= 0; --i)
        if (i < ChildCount())
            FChildren[static_cast<size_t>(i)]->Tick(ATimes);
    // The fields are tested directly, not through Behaviours() and Effects(), which would make a
    // collection for each node that has none.
    if (FBehaviours)
        FBehaviours->Tick(ATimes);
    if (FEffects)
        FEffects->Tick(ATimes);
    if (OnProgress)
        OnProgress(this, ATimes.deltaTime, ATimes.newTime);
}

void TGLBaseSceneObject::Loaded() {
    TGLUpdateAbleComponent::Loaded();
    // RebuildNodeMatrix copies all four floats of Position into row 3, so a w other than 1 taken
    // from stored data would spoil the products with the parent's matrix.
    FPosition->SetComponent(3, 1.0f);
    if (FBehaviours)
        FBehaviours->FinishLoading();
    if (FEffects)
        FEffects->FinishLoading();
}

// A null result is not remembered: a node asked before a maker was installed gets its collection
// on the first request after that. Effects works the same way.
TGLNodeCollection* TGLBaseSceneObject::Behaviours() {
    if (!FBehaviours && NodeCollectionMakers().Behaviours)
        FBehaviours = NodeCollectionMakers().Behaviours(this);
    return FBehaviours.get();
}

TGLNodeCollection* TGLBaseSceneObject::Effects() {
    if (!FEffects && NodeCollectionMakers().Effects)
        FEffects = NodeCollectionMakers().Effects(this);
    return FEffects.get();
}

// ---------------------------------------------------------------------------------------------------
// Tree

TGLBaseSceneObject* TGLBaseSceneObject::ChildAt(int AIndex) const {
    if (AIndex < 0 || AIndex >= ChildCount())
        ListIndexError(AIndex);
    return FChildren[static_cast<size_t>(AIndex)];
}

int TGLBaseSceneObject::IndexOfChild(const TGLBaseSceneObject* AChild) const {
    auto it = std::find(FChildren.begin(), FChildren.end(), AChild);
    return it == FChildren.end() ? -1 : static_cast<int>(it - FChildren.begin());
}

void TGLBaseSceneObject::CheckNewChild(TGLBaseSceneObject* AChild) const {
    // A node under itself would own itself: its destruction would never end.
    VORLGL_ASSERT(AChild != nullptr);
    // The walk starts at this node, so adding a node to itself is caught as well as adding one of
    // its ancestors.
    for (const TGLBaseSceneObject* node = this; node; node = node->FParent)
        VORLGL_ASSERT(node != AChild);
}

void TGLBaseSceneObject::AppendChild(TGLBaseSceneObject* AChild) {
    // Checked before the child leaves its old parent, so the test sees the tree as it was.
    CheckNewChild(AChild);
    // A node in two children lists would be destroyed twice.
    if (AChild->FParent)
        AChild->FParent->DetachChild(AChild, false);
    if (FScene)
        AChild->RegisterWithScene(*FScene);
    FChildren.push_back(AChild);
    AChild->FParent = this;
    AttachToScene(AChild, FScene);
    MarkTransformChanged();
}

// AIndex refers to the list after AChild has left its old parent. If that parent is this node, the
// siblings behind the child have already moved down by one.
void TGLBaseSceneObject::InsertChild(int AIndex, TGLBaseSceneObject* AChild) {
    CheckNewChild(AChild);
    if (AChild->FParent)
        AChild->FParent->DetachChild(AChild, false);
    if (AIndex < 0 || AIndex > ChildCount())
        ListIndexError(AIndex);
    FChildren.insert(FChildren.begin() + AIndex, AChild);
    AChild->FParent = this;
    if (AChild->FScene != FScene)
        ReleaseListsRecursive(AChild);
    // Sets FScene through the whole subtree, and returns at once when the child already belongs to
    // this scene, as in MoveToIndex.
    AttachToScene(AChild, FScene);
    if (FScene)
        AChild->RegisterWithScene(*FScene);
    MarkTransformChanged();
}

// Only the parent link is cut. AChild keeps its FScene until it is attached elsewhere or Reparent
// is given no parent, which lets MoveToIndex take a node out and put it back without releasing its
// display lists.
void TGLBaseSceneObject::DetachChild(TGLBaseSceneObject* AChild, bool AKeepChildren) {
    const int index = IndexOfChild(AChild);
    if (index < 0)
        return;
    // Compared by address: a light leaving its parent from its destructor is no longer a light.
    if (FScene)
        FScene->UnregisterLight(AChild);
    FChildren.erase(FChildren.begin() + index);
    AChild->FParent = nullptr;
    if (AKeepChildren) {
        // Each adopted child would make this node signal; the bracket folds those notices into the
        // one sent by EndUpdate.
        BeginUpdate();
        // Reparent takes the front child out of AChild's list, so the loop ends when the list is
        // empty and the children arrive here in their old order, behind the existing ones.
        while (AChild->ChildCount() > 0)
            AChild->FChildren.front()->Reparent(this);
        EndUpdate();
    } else {
        SignalChange(this);
    }
}

// With a new parent, AppendChild deals with any change of scene. Without one, the subtree has to
// be taken out of its scene here, because DetachChild leaves FScene set.
void TGLBaseSceneObject::Reparent(TGLBaseSceneObject* ANewParent) {
    if (FParent) {
        FParent->DetachChild(this, false);
        FParent = nullptr;
    }
    if (ANewParent)
        ANewParent->AppendChild(this);
    else
        AttachToScene(this, nullptr);
}

void TGLBaseSceneObject::MoveToIndex(int AIndex) {
    TGLBaseSceneObject* parent = FParent;
    if (!parent)
        return;
    // The upper bound is the last index once the node has been taken out and put back. With
    // children A, B, C, moving A to 7 gives 2: the list becomes B, C after the detach, and
    // inserting at 2 yields B, C, A.
    AIndex = std::clamp(AIndex, 0, parent->ChildCount() - 1);
    if (AIndex == parent->IndexOfChild(this))
        return;
    // The scene's own update bracket spans both steps, since taking out and putting back each
    // signal a change.
    TGLScene* scene = FScene;
    if (scene)
        scene->BeginUpdate();
    parent->DetachChild(this, false);
    parent->InsertChild(AIndex, this);
    if (scene)
        scene->EndUpdate();
}

void TGLBaseSceneObject::DestroyChildren() {
    // A camera's other children move up into this list and are then destroyed below with the rest.
    DeleteChildCameras();
    while (!FChildren.empty()) {
        // Out of the list first: the child's destructor must not find its way back here.
        TGLBaseSceneObject* child = FChildren.back();
        FChildren.pop_back();
        child->FParent = nullptr;
        // A light must not stay in the light table once it is gone.
        if (FScene)
            FScene->UnregisterLight(child);
        delete child;
    }
}

// Works depth first, so a camera's subtree holds no cameras by the time its children move up. The
// index stays put after a removal because the next sibling slides into that slot. With children
// camera(a) and b, the list becomes b, a, and both are still visited.
void TGLBaseSceneObject::DeleteChildCameras() {
    size_t i = 0;
    while (i < FChildren.size()) {
        TGLBaseSceneObject* child = FChildren[i];
        child->DeleteChildCameras();
        if (child->IsCamera()) {
            // Detached before the delete, so the camera's destructor finds neither a parent to
            // leave nor children to destroy.
            DetachChild(child, true);
            delete child;
        } else {
            ++i;
        }
    }
}

// An equal scene ends the walk for the whole subtree, which relies on descendants sharing their
// parent's scene. A null AScene takes the nodes out of any scene.
void TGLBaseSceneObject::AttachToScene(TGLBaseSceneObject* ANode, TGLScene* AScene) {
    if (ANode->FScene == AScene)
        return;
    // Done before FScene changes, so the lists are released while the node still points to its old
    // scene.
    ReleaseListsRecursive(ANode);
    // A light moving out of a scene must not be lit by it any more.
    if (ANode->FScene)
        ANode->FScene->UnregisterLight(ANode);
    ANode->FScene = AScene;
    for (TGLBaseSceneObject* child : ANode->FChildren)
        AttachToScene(child, AScene);
}

void TGLBaseSceneObject::ReleaseListsRecursive(TGLBaseSceneObject* ANode) {
    for (TGLBaseSceneObject* child : ANode->FChildren)
        ReleaseListsRecursive(child);
    // The virtual call lets material nodes release their material's OpenGL objects in the same
    // walk.
    ANode->ReleaseList();
}

void TGLBaseSceneObject::ReleaseList() {
    FListHandle->Release();
}

// The kind of parent decides the place: directly under a scene, a camera goes to the camera root
// and anything else to the object root, while under another node even a camera becomes an ordinary
// child. A null parent fails both casts and leaves the node without a scene.
void TGLBaseSceneObject::SetParentComponent(TComponent* AParent) {
    if (FParent)
        FParent->DetachChild(this, false);
    if (auto* scene = dynamic_cast<TGLScene*>(AParent)) {
        if (IsCamera())
            scene->CameraRoot()->AppendChild(this);
        else
            scene->ObjectRoot()->AppendChild(this);
    } else if (auto* node = dynamic_cast<TGLBaseSceneObject*>(AParent)) {
        node->AppendChild(this);
    } else {
        AttachToScene(this, nullptr);
    }
}

// A component that is not a scene node is refused with false and left unchanged.
bool TGLBaseSceneObject::AcceptStreamedChild(TComponent* AChild) {
    auto* node = dynamic_cast<TGLBaseSceneObject*>(AChild);
    if (!node)
        return false;
    node->SetParentComponent(this);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Transforms

void TGLBaseSceneObject::RebuildNodeMatrix() {
    if (!FChangeFlags.Contains(TGLObjectChange::MatrixStale))
        return;
    // The first three rows are the node's axes, each multiplied by its scale. The initial vectors
    // give Up x Direction = (1, 0, 0), hence an identity rotation; a scale of (2, 3, 4) then puts
    // 2, 3, 4 on the diagonal. The cross product needs no normalizing as long as Up and Direction
    // are perpendicular unit vectors.
    const TFloat4& scale = FScale->Value();
    TFloat4 rows[4] = {
        Float4Scale(Float4Cross(FUp->Value(), FDirection->Value()), scale.X),
        Float4Scale(FUp->Value(), scale.Y),
        Float4Scale(FDirection->Value(), scale.Z),
        FPosition->Value(),
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            FNodeMatrix.M[r][c] = rows[r][c];
    FChangeFlags.Exclude(TGLObjectChange::MatrixStale);
    // Both absolute matrices derive from the one just rebuilt, so neither may be served from the
    // cache.
    FChangeFlags.Include(TGLObjectChange::WorldStale);
    FChangeFlags.Include(TGLObjectChange::InverseWorldStale);
}

// Allocated on first request, so a node whose absolute matrices are never asked for does not carry
// them. The identities are only placeholders: the stale flags, not the block's existence, tell
// whether its contents count.
TGLBaseSceneObject::TWorldBlock& TGLBaseSceneObject::WorldBlock() {
    if (!FWorld)
        FWorld.reset(new TWorldBlock{Float4x4Identity, Float4x4Identity});
    return *FWorld;
}

// Recursion climbs until it meets a clean node or one placed directly in world space. Vectors are
// rows, so the local matrix stands on the left: an unrotated child at (1, 0, 0) under a parent at
// (10, 0, 0) gets (11, 0, 0) in row 3. The reference stays usable while the node lives, but its
// contents change with later rebuilds.
const TFloat4x4& TGLBaseSceneObject::WorldMatrix() {
    if (!FChangeFlags.Contains(TGLObjectChange::WorldStale))
        return WorldBlock().World;
    RebuildNodeMatrix();
    TWorldBlock& block = WorldBlock();
    // A root's own matrix never takes part: roots are never transformed.
    if (!FParent || !FParent->PlacesChildren())
        block.World = FNodeMatrix;
    else
        block.World = MatrixProduct(FNodeMatrix, FParent->WorldMatrix());
    FChangeFlags.Exclude(TGLObjectChange::WorldStale);
    // An inverse computed earlier belongs to the previous absolute matrix.
    FChangeFlags.Include(TGLObjectChange::InverseWorldStale);
    return block.World;
}

const TFloat4x4& TGLBaseSceneObject::InverseWorldMatrix() {
    if (!FChangeFlags.Contains(TGLObjectChange::InverseWorldStale))
        return WorldBlock().InverseWorld;
    TFloat4x4 inverse;
    // At unit scale the local matrix is only a rotation and a translation, which the rigid
    // inversion can handle. A scaled parent does no harm, because its own inverse is computed
    // separately.
    if (Float4Equal(FScale->Value(), UnitScale)) {
        WorldBlock();
        RebuildNodeMatrix();
        const TFloat4x4 local = MatrixInvertRigid(FNodeMatrix);
        // The inverse of local x parent is the parent's inverse x the local inverse, so the order
        // is the reverse of WorldMatrix. A root needs no exception here, since the matrix of an
        // untransformed root is the identity.
        inverse = FParent ? MatrixProduct(FParent->InverseWorldMatrix(), local) : local;
    } else {
        inverse = WorldMatrix();
        MatrixInvert(&inverse);
    }
    TWorldBlock& block = WorldBlock();
    block.InverseWorld = inverse;
    // Cleared last, because RebuildNodeMatrix and WorldMatrix, called above, may both set this
    // flag again.
    FChangeFlags.Exclude(TGLObjectChange::InverseWorldStale);
    return block.InverseWorld;
}

TFloat4 TGLBaseSceneObject::WorldPosition() {
    const TFloat4x4& world = WorldMatrix();
    return TFloat4{world.M[3][0], world.M[3][1], world.M[3][2], world.M[3][3]};
}

// Stops at a node that already has both flags, taking its subtree as marked when they were set.
// One flag alone is not enough to stop, as either matrix may have been refreshed without the
// other.
void TGLBaseSceneObject::MarkWorldStale() {
    if (FChangeFlags.Contains(TGLObjectChange::WorldStale) &&
        FChangeFlags.Contains(TGLObjectChange::InverseWorldStale))
        return;
    FChangeFlags.Include(TGLObjectChange::WorldStale);
    FChangeFlags.Include(TGLObjectChange::InverseWorldStale);
    for (TGLBaseSceneObject* child : FChildren)
        child->MarkWorldStale();
}

// Only the first change after a rebuild marks the subtree and signals; until RebuildNodeMatrix
// clears the flag, further changes return at once. This makes a run of setter calls cheap.
void TGLBaseSceneObject::MarkTransformChanged() {
    if (FChangeFlags.Contains(TGLObjectChange::MatrixStale))
        return;
    FChangeFlags.Include(TGLObjectChange::MatrixStale);
    MarkWorldStale();
    // While loading, the flags are still set but the scene is not told.
    if (!IsLoading())
        SignalChange(this);
}

// A stale list already records that it must be recompiled, so repeated changes send no further
// notice.
void TGLBaseSceneObject::MarkGeometryChanged() {
    if (!FChangeFlags.Contains(TGLObjectChange::ListStale)) {
        FChangeFlags.Include(TGLObjectChange::ListStale);
        SignalChange(this);
    } else if (FRenderStyle.Contains(TGLObjectStyle::DrawImmediate)) {
        // Such a node has no list whose staleness would record the change.
        SignalChange(this);
    }
}

// Keeps Direction and Up perpendicular and of unit length. The vector that was set wins and the
// other is bent to fit. Other senders, such as Position or Scale, need no repair and only mark the
// transform. The guard flag turns away calls that come back in during a repair.
void TGLBaseSceneObject::CoordinatesChanged(TGLCoordinates* Sender) {
    if (FRepairing)
        return;
    TGuard guard(FRepairing);
    if (Sender == FDirection.get()) {
        TFloat4& direction = FDirection->Value();
        if (Float4Length(direction) == 0.0f)
            direction = InitialDirection;
        // Setting Direction to (0, 3, 4) with Up at (0, 1, 0) gives Direction (0, 0.6, 0.8), t
        // (-0.8, 0, 0) and a new Up of (0, 0.8, -0.6). Setting it parallel to that Up makes t fall
        // back on Z x Up, and Up becomes (0, 0, -1).
        direction = Float4Normalize(direction);
        const TFloat4 t = RepairAxis(direction, FUp->Value());
        FUp->Value() = Float4Normalize(Float4Cross(t, direction));
    } else if (Sender == FUp.get()) {
        TFloat4& up = FUp->Value();
        if (Float4Length(up) == 0.0f)
            up = InitialUp;
        up = Float4Normalize(up);
        const TFloat4 t = RepairAxis(FDirection->Value(), up);
        // The factors are ordered so that an already perpendicular pair is left as it was: Up (0,
        // 1, 0) and Direction (0, 0, 1) give t (-1, 0, 0) and Direction (0, 0, 1) again.
        FDirection->Value() = Float4Normalize(Float4Cross(up, t));
    }
    MarkTransformChanged();
}

void TGLBaseSceneObject::SetPosition(const TGLCoordinates* AValue) {
    FPosition->SetPoint3(AValue->X(), AValue->Y(), AValue->Z());
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates* AValue) {
    if (!Float3IsZero(AValue->Value()))
        FDirection->SetDirection3(AValue->X(), AValue->Y(), AValue->Z());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates* AValue) {
    if (!Float3IsZero(AValue->Value()))
        FUp->SetDirection3(AValue->X(), AValue->Y(), AValue->Z());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates* AValue) {
    // Writing through the reference sends no notice, so the transform has to be marked by hand.
    FScale->Value() = AValue->Value();
    MarkTransformChanged();
}

float TGLBaseSceneObject::PitchAngle() const {
    return FOrientationAngles->Value().X;
}

float TGLBaseSceneObject::TurnAngle() const {
    return FOrientationAngles->Value().Y;
}

float TGLBaseSceneObject::RollAngle() const {
    return FOrientationAngles->Value().Z;
}

void TGLBaseSceneObject::SetPitchAngle(float AValue) {
    SetOrientationAngle(TAngleAxis::Pitch, AValue);
}

void TGLBaseSceneObject::SetTurnAngle(float AValue) {
    SetOrientationAngle(TAngleAxis::Turn, AValue);
}

void TGLBaseSceneObject::SetRollAngle(float AValue) {
    SetOrientationAngle(TAngleAxis::Roll, AValue);
}

// Turns the vectors by the difference between the stored and the new angle, so the angles act as a
// record of turns and the matrix is never built from them. Changing Direction or Up directly
// leaves them as they are.
void TGLBaseSceneObject::SetOrientationAngle(TAngleAxis AAxis, float AValue) {
    const int index = AAxis == TAngleAxis::Pitch ? 0 : AAxis == TAngleAxis::Turn ? 1 : 2;
    float& stored = FOrientationAngles->Value()[index];
    if (AValue == stored)
        return;
    // While loading, only the number is stored: Direction and Up are read as properties of their
    // own, and turning them here would apply the angle on top of the values read.
    if (!IsLoading()) {
        const TGLBaseSceneObject* frame =
            (FTransformationMode != TTransformationMode::tmLocal && FParent) ? FParent : this;
        // Copied by value, because the frame may be this very node, whose Up and Direction are
        // overwritten below.
        const TFloat3 u = XYZ(frame->FUp->Value());
        const TFloat3 d = XYZ(frame->FDirection->Value());
        // Old minus new, so going from 10 to 40 degrees turns by -30 degrees.
        const float angle = static_cast<float>(DegreesToRadians(double(stored) - double(AValue)));
        const TFloat3 axis = AAxis == TAngleAxis::Pitch  ? Float3Cross(d, u)
                             : AAxis == TAngleAxis::Roll ? d
                                                         : u;
        const TFloat4x4 rotation = MatrixRotation(axis, angle);
        FUp->Value() = Float4Normalize(Float4Transform(FUp->Value(), rotation));
        FDirection->Value() = Float4Normalize(Float4Transform(FDirection->Value(), rotation));
        // The rotation has no translation, so the position swings around the origin of the
        // parent's frame.
        if (FTransformationMode == TTransformationMode::tmParentWithPos)
            FPosition->Value() = Float4Transform(FPosition->Value(), rotation);
        MarkTransformChanged();
    }
    // Stored last, since the angle above needs the old value.
    stored = WrapDegrees(AValue);
}

// ---------------------------------------------------------------------------------------------------
// Flags

void TGLBaseSceneObject::SetVisible(bool AValue) {
    // Assigning the current value sends no notice; the flag setters below follow the same pattern.
    if (AValue == FVisible)
        return;
    FVisible = AValue;
    SignalChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool AValue) {
    if (AValue == FShowAxes)
        return;
    FShowAxes = AValue;
    SignalChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting AValue) {
    if (AValue == FObjectsSorting)
        return;
    FObjectsSorting = AValue;
    SignalChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling AValue) {
    if (AValue == FVisibilityCulling)
        return;
    FVisibilityCulling = AValue;
    SignalChange(this);
}

// ---------------------------------------------------------------------------------------------------
// Geometry queries

TFloat4 TGLBaseSceneObject::AxisAlignedHalfExtents() {
    return Float4Scale(FScale->Value(), 0.5f);
}

// The point is taken with its own w, which must be 1 for the node's translation to count. Points
// exactly on a face are inside.
bool TGLBaseSceneObject::ContainsPoint(const TFloat4& AWorldPoint) {
    const TFloat4 local = Float4Transform(AWorldPoint, InverseWorldMatrix());
    const TFloat4 half = AxisAlignedHalfExtents();
    return std::abs(local.X) <= half.X && std::abs(local.Y) <= half.Y && std::abs(local.Z) <= half.Z;
}

bool TGLBaseSceneObject::RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector,
                                      TFloat4* AIntersectPoint, TFloat4* AIntersectNormal) {
    // Slab test against the node's box, in the node's own frame.
    const TFloat4x4& inverse = InverseWorldMatrix();
    // The start gets w 1 and the vector w 0, so the node's translation moves only the start. The
    // vector is not normalized: distances along the ray are multiples of ARayVector.
    const TFloat4 start = Float4Transform(TFloat4{ARayStart.X, ARayStart.Y, ARayStart.Z, 1}, inverse);
    const TFloat4 vector = Float4Transform(TFloat4{ARayVector.X, ARayVector.Y, ARayVector.Z, 0}, inverse);
    const TFloat4 half = AxisAlignedHalfExtents();
    // The interval of the ray still inside all slabs seen so far. Starting at 0 discards faces
    // behind the start, and the huge upper end stands for no limit yet.
    double tNear = 0.0, tFar = 1e300;
    int nearAxis = -1;
    double nearSign = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double s = start[axis], v = vector[axis], h = std::abs(half[axis]);
        // A ray parallel to this pair of faces never crosses them, so it either misses or is not
        // limited by this axis. This also avoids dividing by zero.
        if (v == 0.0) {
            if (s < -h || s > h)
                return false;
            continue;
        }
        // With h = 1, a start at -3 moving by +1 gives 2 and 4 and enters through the negative
        // face, so the sign stays -1. A start at 3 moving by -1 gives 4 and 2; the swap makes 2
        // the entry and the sign +1.
        double t1 = (-h - s) / v, t2 = (h - s) / v;
        double sign = -1.0;
        if (t1 > t2) {
            std::swap(t1, t2);
            sign = 1.0;
        }
        // The box is entered at the latest of the three slab entries, so the axis that sets tNear
        // last is the face that was hit.
        if (t1 > tNear) {
            tNear = t1;
            nearAxis = axis;
            nearSign = sign;
        }
        tFar = std::min(tFar, t2);
        // The ray leaves one slab before entering another, or the whole box lies behind the start.
        if (tNear > tFar)
            return false;
    }
    // The local point is carried back to world space. For a start inside the box tNear is still 0,
    // so the point returned is the start itself.
    if (AIntersectPoint) {
        const TFloat4 local{static_cast<float>(start.X + tNear * vector.X),
                            static_cast<float>(start.Y + tNear * vector.Y),
                            static_cast<float>(start.Z + tNear * vector.Z), 1.0f};
        *AIntersectPoint = Float4Transform(local, WorldMatrix());
    }
    if (AIntersectNormal) {
        // Starting inside the box, the ray leaves it: no face is entered.
        TFloat4 normal{0, 0, 0, 0};
        if (nearAxis >= 0)
            normal[nearAxis] = static_cast<float>(nearSign);
        *AIntersectNormal =
            Float3IsZero(normal) ? normal : Float4Normalize(Float4Transform(normal, WorldMatrix()));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Published properties

bool TGLBaseSceneObject::WriteCollectionData(const std::string& AName, std::vector<uint8_t>& AData) const {
    // Reads the fields directly, so storing a node never creates a collection. An unknown name
    // gives null and, like an empty collection, returns false with AData untouched.
    const TGLNodeCollection* collection = AName == "EffectsData"      ? FEffects.get()
                                          : AName == "BehavioursData" ? FBehaviours.get()
                                                                      : nullptr;
    if (!collection || collection->Count() == 0)
        return false;
    AData = collection->WriteItemsData();
    return true;
}

const TPropertyTable& TGLBaseSceneObject::StaticProperties() {
    // Built once, on the first call. Position, the angles and the flags are not in this table;
    // they are in NodeProperties, which a class has to include in order to publish them.
    static const TPropertyTable table(
        {&TGLUpdateAbleComponent::StaticProperties()},
        {Property("TagFloat", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetTagFloat(ReadSingle(AReader));
                  }),
         Property("BehavioursData", TPropertyKind::Binary, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).ReadCollectionData(false, AReader);
                  }),
         Property("EffectsData", TPropertyKind::Binary, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).ReadCollectionData(true, AReader);
                  })});
    return table;
}

// The collection is made on demand here, which requires its maker to be installed before a node
// with stored items is read. The last line relies on Error not returning.
void TGLBaseSceneObject::ReadCollectionData(bool AEffects, TPropertyReader& AReader) {
    const std::vector<uint8_t> data = AReader.ReadBinary();
    TGLNodeCollection* collection = AEffects ? Effects() : Behaviours();
    if (!collection)
        AReader.Error("no collection of this kind can be made");
    collection->ReadItemsData(data);
}

// Shared pieces for publishing classes to list as a parent table. The value texts agree with the
// fields' initial values, such as Visible "True" with FVisible = true, and should change together
// with them.
const TPropertyTable& TGLBaseSceneObject::NodeProperties() {
    static const TPropertyTable table(
        {&NoProperties()},
        {Property("ObjectsSorting", TPropertyKind::Enum, "osInherited",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetObjectsSorting(ReadObjectsSorting(AReader));
                  }),
         Property("VisibilityCulling", TPropertyKind::Enum, "vcInherited",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetVisibilityCulling(ReadVisibilityCulling(AReader));
                  }),
         Property("PitchAngle", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetPitchAngle(ReadSingle(AReader));
                  }),
         Property("RollAngle", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetRollAngle(ReadSingle(AReader));
                  }),
         Property("TurnAngle", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetTurnAngle(ReadSingle(AReader));
                  }),
         Property("ShowAxes", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetShowAxes(AReader.ReadBoolean());
                  }),
         Property("Visible", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetVisible(AReader.ReadBoolean());
                  }),
         Property("TransformationMode", TPropertyKind::Enum, "tmLocal",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).SetTransformationMode(ReadEnum<TTransformationMode>(
                          AReader, {{"tmLocal", TTransformationMode::tmLocal},
                                    {"tmParentNoPos", TTransformationMode::tmParentNoPos},
                                    {"tmParentWithPos", TTransformationMode::tmParentWithPos}}));
                  }),
         Property("OnProgress", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLBaseSceneObject>(AObject).OnProgress = ReadEvent<TGLProgressEvent>(AReader);
                  }),
         ObjectProperty(
             "Position",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLBaseSceneObject>(AObject).Position(); }),
         ObjectProperty("Direction",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLBaseSceneObject>(AObject).Direction();
                        }),
         ObjectProperty(
             "Up", [](TPersistent& AObject) -> TPersistent* { return As<TGLBaseSceneObject>(AObject).Up(); }),
         ObjectProperty("Scale", [](TPersistent& AObject) -> TPersistent* {
             return As<TGLBaseSceneObject>(AObject).Scale();
         })});
    return table;
}

// ---------------------------------------------------------------------------------------------------
// Material nodes

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* AOwner)
    : TGLBaseSceneObject(AOwner), FMaterial(new TGLMaterial(this)) {
}

// Defined here, not in the header, because the header only forward-declares TGLMaterial and the
// unique_ptr needs the complete type to delete it.
TGLCustomSceneObject::~TGLCustomSceneObject() = default;

void TGLCustomSceneObject::SetMaterial(TGLMaterial* AValue) {
    FMaterial->Assign(AValue);
}

bool TGLCustomSceneObject::IsBlended() {
    return FMaterial->BlendingMode() != TBlendingMode::bmOpaque;
}

// Reached through ReleaseListsRecursive, so a change of scene drops the material's objects along
// with the list.
void TGLCustomSceneObject::ReleaseList() {
    TGLBaseSceneObject::ReleaseList();
    FMaterial->ReleaseGLObjects();
}

// Joins the shared node properties to the inherited table. TGLCustomSceneObject declares no table
// of its own, so that name resolves to the one of TGLBaseSceneObject, with TagFloat and the
// collections.
const TPropertyTable& TGLImmaterialSceneObject::StaticProperties() {
    static const TPropertyTable table(
        {&NodeProperties(), &TGLCustomSceneObject::StaticProperties()},
        {Property("Hint", TPropertyKind::String, "''", [](TPersistent& AObject, TPropertyReader& AReader) {
            As<TGLImmaterialSceneObject>(AObject).SetHint(AReader.ReadString());
        })});
    return table;
}

// Material is published from this class on; an immaterial node has one as well but does not offer
// it to the reader.
const TPropertyTable& TGLSceneObject::StaticProperties() {
    static const TPropertyTable table({&TGLImmaterialSceneObject::StaticProperties()},
                                      {ObjectProperty("Material", [](TPersistent& AObject) -> TPersistent* {
                                          return As<TGLSceneObject>(AObject).Material();
                                      })});
    return table;
}

// Being immediate, a root signals its geometry changes even while its list flag is stale, as
// MarkGeometryChanged provides for nodes without a list.
TGLSceneRootObject::TGLSceneRootObject(TComponent* AOwner) : TGLBaseSceneObject(AOwner) {
    IncludeRenderStyle(TGLObjectStyle::DrawImmediate);
}

} // namespace vorlgl
