/*
 * Exercises scene nodes: how angle setters turn the stored axes, how matrices go stale and are
 * rebuilt, when a change reaches a buffer, and how nodes are added, moved, read and destroyed.
 * Tests that count redraw requests use a fixture whose scene has a fake buffer attached. A matrix
 * change signals once and then stays quiet until the matrix is rebuilt, so a test rebuilds before
 * a change it wants counted. Destruction tests clear a global log, which the logging node classes
 * then fill. Nodes added to a tree are freed by their parent; a test that leaves one detached
 * deletes it itself.
 */
#include "base/exceptions.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "support/fake_property_reader.h"
#include "support/fake_scene_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using test::TFakePropertyReader;
using test::TFakeSceneBuffer;

// Names of nodes in the order their destruction began.
std::vector<std::string> GDestroyed;

class TLoggedNode : public TGLImmaterialSceneObject {
public:
    explicit TLoggedNode(TComponent* AOwner) : TGLImmaterialSceneObject(AOwner) {}
    TLoggedNode(TComponent* AOwner, const std::string& AName) : TGLImmaterialSceneObject(AOwner) {
        SetName(AName);
    }
    // Runs before the base destructor, which takes the children down, so a node's name is logged
    // ahead of the names of the nodes under it.
    ~TLoggedNode() override { GDestroyed.push_back(Name()); }
};

// Logs like TLoggedNode but is a real camera, because cameras are destroyed before other children
// and are read under a root of their own.
class TLoggedCamera : public TGLCamera {
public:
    TLoggedCamera(TComponent* AOwner, const std::string& AName) : TGLCamera(AOwner) { SetName(AName); }
    ~TLoggedCamera() override { GDestroyed.push_back(Name()); }
};

// With a tolerance of 0 this demands equal values, which several tests use to show that a vector
// was not touched or rounded.
void ExpectNear4(const TFloat4& AActual, const TFloat4& AExpected, float ATolerance) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(AActual[i], AExpected[i], ATolerance) << "component " << i;
}

/// A scene with one buffer attached, so that redraw requests can be counted.
class SceneFixture : public ::testing::Test {
protected:
    SceneFixture() { Scene.AttachBuffer(&Buffer); }
    // Runs before the members are destroyed, so the scene has already let go of the buffer when it
    // takes its tree down.
    ~SceneFixture() override { Scene.DetachBuffer(&Buffer); }

    // The node gets no owner, so its place under AParent is what keeps it from leaking. The
    // returned pointer is valid as long as the node stays in the tree.
    TLoggedNode* AddNode(TGLBaseSceneObject* AParent, const std::string& AName) {
        auto* node = new TLoggedNode(nullptr, AName);
        AParent->AppendChild(node);
        return node;
    }
    /// What a frame does to a node's matrix: the next change records and signals again.
    static void Draw(TGLBaseSceneObject* ANode) { ANode->RebuildNodeMatrix(); }

    // Declared before Scene, so it is constructed first and destroyed last; the pointer the scene
    // holds cannot outlive it.
    TFakeSceneBuffer Buffer;
    TGLScene Scene{nullptr};
};

// ---------------------------------------------------------------------------------------------------
// Orientation angles

TEST(SceneObjectAngles, AnimationTicksTurnTheStoredUpAsTheSceneDescriptionDoes) {
    TGLImmaterialSceneObject node(nullptr);
    TFakePropertyReader reader;
    reader.Binary = {0x00, 0x00, 0x80, 0x27, 0xff, 0xff, 0x7f, 0x3f,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    node.BeginLoading();
    ASSERT_TRUE(test::ReadPropertyPath(&node, "Up.Coordinates", reader));
    node.Loaded();
    // X is 2^-48 and Y is 1 - 2^-24, the float just below 1, so the vector is a hair off the
    // default up. The exact comparison shows that neither reading nor Loaded normalises it.
    EXPECT_EQ(node.Up()->Value().X, std::ldexp(1.0f, -48)) << "stored bits are kept";
    EXPECT_EQ(node.Up()->Value().Y, 1.0f - std::ldexp(1.0f, -24));

    // The setter takes an absolute angle and turns the axes by its difference from the stored one.
    // Pitch 3 takes direction to (0, sin 3, cos 3) and up to about (0, cos 3, -sin 3). Roll 2 then
    // turns up about the new direction, giving X = -sin 2 = -0.0348995 and Y = cos 3 * cos 2 =
    // 0.9980212, and leaves direction alone.
    node.SetPitchAngle(node.PitchAngle() + 3);
    node.SetRollAngle(node.RollAngle() + 2);
    const float tolerance = 2e-7f;
    ExpectNear4(node.Direction()->Value(), {0, 0.0523360f, 0.9986295f, 0}, tolerance);
    ExpectNear4(node.Up()->Value(), {-0.0348995f, 0.9980212f, -0.0523041f, 0}, tolerance);

    // This pitch tips direction toward an up that the first roll has already tilted, so direction
    // gains X = -sin 2 * sin 3 = -0.0018265. The stored angles read 6 and 4, yet the axes are not
    // those of one pitch of 6 followed by one roll of 4: the order of small steps matters.
    node.SetPitchAngle(node.PitchAngle() + 3);
    node.SetRollAngle(node.RollAngle() + 2);
    ExpectNear4(node.Direction()->Value(), {-0.0018265f, 0.1044966f, 0.9945236f, 0}, 3e-7f);
    ExpectNear4(node.Up()->Value(), {-0.0697087f, 0.9920926f, -0.1043692f, 0}, 3e-7f);
    EXPECT_FLOAT_EQ(node.PitchAngle(), 6);
    EXPECT_FLOAT_EQ(node.RollAngle(), 4);

    node.RebuildNodeMatrix();
    const TFloat4 up = node.Up()->Value(), direction = node.Direction()->Value();
    // With unit scale and no position, the rows are up x direction, up, direction and the origin.
    // Exact comparison requires the rebuild to use the stored axes as they are, without
    // normalising them again.
    const TFloat4 rows[4] = {Float4Cross(up, direction), up, direction, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(node.NodeMatrix().M[r][c], rows[r][c]) << "row " << r << " column " << c;
}

// A fresh node has direction (0, 0, 1) and up (0, 1, 0), so the vector that stays put shows the
// axis: roll keeps direction, turn keeps up, and pitch moves both while X stays 0. A turn of 10
// gives direction (sin 10, 0, cos 10) = (0.1736482, 0, 0.9848078).
TEST(SceneObjectAngles, EachSetterTurnsAboutItsOwnAxis) {
    struct Case {
        const char* Name;
        void (TGLBaseSceneObject::*Setter)(float);
        float Value;
        TFloat4 Direction;
        TFloat4 Up;
    } const cases[] = {
        {"pitch",
         &TGLBaseSceneObject::SetPitchAngle,
         3,
         {0, 0.0523360f, 0.9986295f, 0},
         {0, 0.9986295f, -0.0523360f, 0}},
        {"roll", &TGLBaseSceneObject::SetRollAngle, 2, {0, 0, 1, 0}, {-0.0348995f, 0.9993908f, 0, 0}},
        {"turn", &TGLBaseSceneObject::SetTurnAngle, 10, {0.1736482f, 0, 0.9848078f, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Needs a new node for each case, because a setter turns the axes from where they stand.
        TGLBaseSceneObject node(nullptr);
        (node.*c.Setter)(c.Value);
        ExpectNear4(node.Direction()->Value(), c.Direction, 2e-7f);
        ExpectNear4(node.Up()->Value(), c.Up, 2e-7f);
    }
}

TEST_F(SceneFixture, AngleSetterWrapsTheStoredAngleAndComparesWithIt) {
    TLoggedNode* node = AddNode(Scene.ObjectRoot(), "node");
    Draw(node);
    const int before = Buffer.Changes;
    node->SetPitchAngle(0);
    EXPECT_EQ(Buffer.Changes, before) << "the current value changes nothing";

    // The stored angle is brought back around zero, 190 - 360 = -170, while the direction is that
    // of the requested angle: Y = sin 190 = -0.1736482 and Z = cos 190 = -0.9848078.
    node->SetPitchAngle(190);
    EXPECT_FLOAT_EQ(node->PitchAngle(), -170);
    const TFloat4 direction = node->Direction()->Value();
    ExpectNear4(direction, {0, -0.1736482f, -0.9848078f, 0}, 3e-7f);
    // Re-arms the notice. Without this rebuild the second call would find the matrix still stale
    // and the count would stop at before + 1.
    Draw(node);
    // -170 differs from 190: the axes turn by a full 360 degrees.
    node->SetPitchAngle(190);
    EXPECT_FLOAT_EQ(node->PitchAngle(), -170);
    ExpectNear4(node->Direction()->Value(), direction, 1e-6f);
    EXPECT_EQ(Buffer.Changes, before + 2);
}

TEST(SceneObjectAngles, ParentFrameModesTurnAboutTheParentAxesAndMayMoveThePosition) {
    TGLBaseSceneObject parent(nullptr);
    parent.Direction()->SetDirection3(1, 0, 0); // parent's roll axis is +X
    auto* child = new TGLBaseSceneObject(nullptr);
    parent.AppendChild(child);
    // Lies off the +X axis; a point on the axis would stay where it is and could not show whether
    // the position turns too.
    child->Position()->SetPoint3(0, 1, 0);
    child->SetTransformationMode(TTransformationMode::tmParentWithPos);
    child->SetRollAngle(90);
    // Turning +90 degrees about +X takes +Y to +Z and +Z to -Y.
    ExpectNear4(child->Up()->Value(), {0, 0, 1, 0}, 1e-6f);
    ExpectNear4(child->Direction()->Value(), {0, -1, 0, 0}, 1e-6f);
    ExpectNear4(child->Position()->Value(), {0, 0, 1, 1}, 1e-6f);

    child->SetTransformationMode(TTransformationMode::tmParentNoPos);
    // The step is 180 - 90 = 90 degrees about the parent's axis, so up goes on from +Z to -Y. The
    // position stays at (0, 0, 1), where the first turn left it, because this mode turns the axes
    // alone.
    child->SetRollAngle(180);
    ExpectNear4(child->Position()->Value(), {0, 0, 1, 1}, 1e-6f);
    ExpectNear4(child->Up()->Value(), {0, -1, 0, 0}, 1e-6f);
}

TEST(SceneObjectAngles, WhileLoadingTheSetterOnlyStoresTheAngle) {
    TGLImmaterialSceneObject node(nullptr);
    node.BeginLoading();
    TFakePropertyReader reader;
    reader.Float = 45;
    ASSERT_TRUE(node.ReadProperty("PitchAngle", reader));
    EXPECT_FLOAT_EQ(node.PitchAngle(), 45);
    // Both axes are still exactly the defaults, although the same 45 degrees given to
    // SetPitchAngle on a finished node would tip them.
    ExpectNear4(node.Direction()->Value(), {0, 0, 1, 0}, 0);
    ExpectNear4(node.Up()->Value(), {0, 1, 0, 0}, 0);
}

// ---------------------------------------------------------------------------------------------------
// Direction and Up repair

TEST(SceneObjectRepair, DirectionAndUpStayPerpendicularUnitVectors) {
    // The vector just written wins and the other gives way. Direction (0, 1, 1) is scaled to (0,
    // 0.7071, 0.7071); the old up (0, 1, 0) loses its part along it, leaving (0, 0.5, -0.5), which
    // scales to (0, 0.7071, -0.7071). An up written parallel to direction is kept, and direction
    // moves to +X. On a fresh node a zero vector leads back to the default axes.
    struct Case {
        const char* Name;
        bool SetDirection;
        TFloat4 Value;
        TFloat4 Direction;
        TFloat4 Up;
    } const cases[] = {
        {"direction tilted toward up",
         true,
         {0, 1, 1, 0},
         {0, 0.70710677f, 0.70710677f, 0},
         {0, 0.70710677f, -0.70710677f, 0}},
        {"zero direction", true, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {"up parallel to direction", false, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
        {"zero up", false, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
        {"up scaled", false, {0, 5, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGLBaseSceneObject node(nullptr);
        TGLCoordinates* target = c.SetDirection ? node.Direction() : node.Up();
        // Writes through the node's own coordinates object and calls no node setter, so the repair
        // depends on the node hearing of the change from its coordinates.
        target->SetXYZW(c.Value.X, c.Value.Y, c.Value.Z, c.Value.W);
        ExpectNear4(node.Direction()->Value(), c.Direction, 1e-7f);
        ExpectNear4(node.Up()->Value(), c.Up, 1e-7f);
    }
}

TEST(SceneObjectRepair, WholeVectorPropertiesIgnoreAZeroVector) {
    TGLBaseSceneObject node(nullptr);
    TGLCoordinates zero(nullptr, TCoordinatesKind::ckVector, {0, 0, 0, 0});
    node.SetDirection(&zero);
    node.SetUp(&zero);
    ExpectNear4(node.Direction()->Value(), {0, 0, 1, 0}, 0);
    ExpectNear4(node.Up()->Value(), {0, 1, 0, 0}, 0);

    // W is 9 to tell the two properties apart: a position is a point and gets W = 1, while a scale
    // takes the 9 over unchanged.
    TGLCoordinates value(nullptr, TCoordinatesKind::ckFree, {2, 3, 4, 9});
    node.SetPosition(&value);
    ExpectNear4(node.Position()->Value(), {2, 3, 4, 1}, 0);
    node.SetScale(&value);
    ExpectNear4(node.Scale()->Value(), {2, 3, 4, 9}, 0);
}

// ---------------------------------------------------------------------------------------------------
// Matrices

TEST(SceneObjectMatrices, WorldMatricesComposeWithTheParentButNotWithARoot) {
    TGLScene scene(nullptr);
    TGLSceneRootObject* root = scene.ObjectRoot();
    root->Position()->SetPoint3(100, 100, 100); // a root's own matrix never counts
    auto* parent = new TGLBaseSceneObject(nullptr);
    root->AppendChild(parent);
    parent->Position()->SetPoint3(1, 2, 3);
    parent->SetTurnAngle(90);
    auto* child = new TGLBaseSceneObject(nullptr);
    parent->AppendChild(child);
    // The parent's turn of 90 sends +Z to +X, so this offset becomes (5, 0, 0) and adds to (1, 2,
    // 3), giving (6, 2, 3). Had the root counted, the result would lie 100 further along each
    // axis.
    child->Position()->SetPoint3(0, 0, 5);

    // The setters above have left the node matrix stale, so it is rebuilt before it is read.
    // Directly under a root the world matrix must equal it bit for bit.
    parent->RebuildNodeMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(parent->WorldMatrix().M[r][c], parent->NodeMatrix().M[r][c]);
    // The child's +Z is the parent's +X after the turn.
    ExpectNear4(child->WorldPosition(), {6, 2, 3, 1}, 1e-5f);

    root->Position()->SetPoint3(0, 0, 0);
    // A matrix times its inverse must give the identity for both kinds of inverse. Transposing the
    // rotation part is enough while the axes have unit length; a scale of (2, 3, 4) breaks that
    // and needs the general inverse.
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled (general inverse)" : "unit scale (rigid inverse)");
        if (scaled)
            child->Scale()->SetDirection3(2, 3, 4);
        const TFloat4x4 product = MatrixProduct(child->WorldMatrix(), child->InverseWorldMatrix());
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(product.M[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << "row " << r << " column " << c;
    }
    EXPECT_TRUE(child->ContainsPoint(child->WorldPosition()));
    EXPECT_FALSE(child->ContainsPoint({100, 0, 0, 1}));
}

TEST(SceneObjectMatrices, MovingAParentMarksTheWholeSubtreeStale) {
    TGLBaseSceneObject parent(nullptr);
    auto* child = new TGLBaseSceneObject(nullptr);
    parent.AppendChild(child);
    auto* grandchild = new TGLBaseSceneObject(nullptr);
    child->AppendChild(grandchild);
    // Reading the world matrix brings it up to date and clears its stale flag. Without this call
    // the flag checked after the move might simply be left over from construction.
    grandchild->WorldMatrix();
    EXPECT_FALSE(grandchild->ChangeFlags().Contains(TGLObjectChange::WorldStale));

    // The mark has to pass through child, which did not move itself, to reach grandchild. If a
    // level were skipped, the grandchild would go on returning its old world position.
    parent.Position()->SetPoint3(0, 0, 7);
    EXPECT_TRUE(grandchild->ChangeFlags().Contains(TGLObjectChange::WorldStale));
    EXPECT_TRUE(grandchild->ChangeFlags().Contains(TGLObjectChange::InverseWorldStale));
    ExpectNear4(grandchild->WorldPosition(), {0, 0, 7, 1}, 0);
}

TEST(SceneObjectMatrices, RayIntersectHitsTheNodeBox) {
    TGLBaseSceneObject node(nullptr);
    node.Position()->SetPoint3(0, 0, -10);
    node.Scale()->SetDirection3(2, 2, 2);
    TFloat4 point{}, normal{};
    // The half extents are 2 * 0.5 = 1 in the node's frame, and that frame is itself scaled by 2,
    // so in the world the box reaches 2 units from the node. A ray going down -Z from the origin
    // meets the front face at Z = -10 + 2 = -8.
    ASSERT_TRUE(node.RayIntersect({0, 0, 0, 1}, {0, 0, -1, 0}, &point, &normal));
    // The box is the half extents (Scale x 0.5) in the node's own, already scaled, frame.
    ExpectNear4(point, {0, 0, -8, 1}, 1e-5f);
    ExpectNear4(normal, {0, 0, 1, 0}, 1e-6f);
    // X = 5 passes outside the world half width of 2. The caller may pass null when it wants no
    // point or normal.
    EXPECT_FALSE(node.RayIntersect({5, 0, 0, 1}, {0, 0, -1, 0}, nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------------------
// Change notification

TEST_F(SceneFixture, ABurstOfChangesBetweenTwoFramesSignalsTheSceneOnce) {
    TLoggedNode* node = AddNode(Scene.ObjectRoot(), "ring");
    TLoggedNode* child = AddNode(node, "bar");
    Draw(node);
    Draw(child);
    Buffer.Changes = 0;
    // The first change marks the node's matrix stale and signals; the two that follow find the
    // mark set and stay silent. The child has a mark of its own, so scaling it adds the second
    // notice.
    node->SetPitchAngle(node->PitchAngle() + 3);
    node->SetRollAngle(node->RollAngle() + 2);
    node->Position()->SetPoint3(1, 2, 3);
    child->Scale()->SetDirection3(2, 2, 2);
    EXPECT_EQ(Buffer.Changes, 2) << "one for the node, one for the child";
    Draw(node);
    node->SetPitchAngle(node->PitchAngle() + 3);
    EXPECT_EQ(Buffer.Changes, 3) << "a rebuild re-arms the notice";
}

TEST_F(SceneFixture, GeometryChangesSignalOncePerCompileExceptForImmediateNodes) {
    TLoggedNode* node = AddNode(Scene.ObjectRoot(), "sphere");
    Buffer.Changes = 0;
    // A notice is sent when the mark is newly set. This node has not been compiled yet, so marking
    // it again tells the scene nothing new.
    node->MarkGeometryChanged(); // the list is stale from construction
    EXPECT_EQ(Buffer.Changes, 0);
    Scene.ObjectRoot()->MarkGeometryChanged(); // a root draws immediately: always signals
    Scene.ObjectRoot()->MarkGeometryChanged();
    EXPECT_EQ(Buffer.Changes, 2);
}

TEST_F(SceneFixture, UpdateBatchingHoldsBackNoticesUntilTheLastEndUpdate) {
    TLoggedNode* node = AddNode(Scene.ObjectRoot(), "node");
    Buffer.Changes = 0;
    node->BeginUpdate();
    node->BeginUpdate();
    node->SetVisible(false);
    node->SetShowAxes(true);
    // Takes the nesting count from 2 to 1 and stays silent. The next call reaches 0 and sends a
    // single notice for both setters.
    node->EndUpdate();
    EXPECT_EQ(Buffer.Changes, 0);
    node->EndUpdate();
    EXPECT_EQ(Buffer.Changes, 1);
    try {
        // One call too many must throw without signalling and without lowering the count. At -1,
        // the next BeginUpdate would bring it to 0 and its EndUpdate would throw in turn.
        node->EndUpdate();
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 can match at the start alone, so this tests a prefix
        // and leaves the source line number after it free to change.
        EXPECT_EQ(e.Message().rfind("Unbalanced Begin/EndUpdate (scene_object.cpp, ligne ", 0), 0u)
            << e.Message();
    }
    EXPECT_EQ(Buffer.Changes, 1);
    node->BeginUpdate(); // the count was left at 0
    // Closing a batch signals even though nothing changed inside it.
    node->EndUpdate();
    EXPECT_EQ(Buffer.Changes, 2);
}

TEST_F(SceneFixture, SettersSignalOnlyRealChanges) {
    TLoggedNode* node = AddNode(Scene.ObjectRoot(), "node");
    Buffer.Changes = 0;
    // These four calls pass the values a new node already has, which also pins those defaults.
    node->SetVisible(true);
    node->SetShowAxes(false);
    node->SetObjectsSorting(TGLObjectsSorting::osInherited);
    node->SetVisibilityCulling(TGLVisibilityCulling::vcInherited);
    EXPECT_EQ(Buffer.Changes, 0);
    // These settings do not wait for a rebuild: two changes in a row, with no Draw between them,
    // give two notices. Position and angle changes would have given one.
    node->SetObjectsSorting(TGLObjectsSorting::osNone);
    node->SetVisibilityCulling(TGLVisibilityCulling::vcNone);
    EXPECT_EQ(Buffer.Changes, 2);
}

TEST_F(SceneFixture, WhileReadingANodeRecordsChangesWithoutSignalling) {
    TLoggedNode* node = AddNode(Scene.ObjectRoot(), "node");
    // Arms the notice, so the same move outside loading would signal. The silence below is then
    // due to BeginLoading and not to a matrix that was already stale.
    Draw(node);
    Buffer.Changes = 0;
    node->BeginLoading();
    node->Position()->SetPoint3(1, 1, 1);
    EXPECT_TRUE(node->ChangeFlags().Contains(TGLObjectChange::MatrixStale));
    EXPECT_EQ(Buffer.Changes, 0);
    node->Loaded();
    EXPECT_EQ(Buffer.Changes, 0) << "the change was recorded; the next frame draws it";
}

// ---------------------------------------------------------------------------------------------------
// Tree operations

std::vector<std::string> ChildNames(const TGLBaseSceneObject* ANode) {
    std::vector<std::string> names;
    for (int i = 0; i < ANode->ChildCount(); ++i)
        names.push_back(ANode->ChildAt(i)->Name());
    return names;
}

TEST_F(SceneFixture, ChildrenMoveBetweenParentsAndScenes) {
    TLoggedNode* a = AddNode(Scene.ObjectRoot(), "a");
    TLoggedNode* b = AddNode(Scene.ObjectRoot(), "b");
    TLoggedNode* c = AddNode(a, "c");
    TLoggedNode* d = AddNode(c, "d");
    EXPECT_EQ(d->Scene(), &Scene);

    b->InsertChild(0, c); // leaves a
    EXPECT_EQ(ChildNames(a), std::vector<std::string>{});
    EXPECT_EQ(ChildNames(b), std::vector<std::string>{"c"});
    EXPECT_EQ(c->Parent(), b);

    a->AppendChild(c); // appending also leaves the previous parent
    EXPECT_EQ(ChildNames(b), std::vector<std::string>{});
    EXPECT_EQ(c->Parent(), a);

    // Takes c out of the tree without destroying it, and d, still under c, loses its scene as
    // well. Until c is put under b, no parent or owner would free it.
    c->Reparent(nullptr);
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(d->Scene(), nullptr);
    c->Reparent(b);
    EXPECT_EQ(d->Scene(), &Scene);

    // b has one child here, so position 5 is past the end. The stray node is owned by b, which
    // frees it as a component after the failed insertion.
    EXPECT_THROW(b->InsertChild(5, new TLoggedNode(b, "stray")), EListError);
    // d is under c and c is under b, so this would close a loop in the tree, and a walk over the
    // subtree would not end.
    EXPECT_THROW(d->AppendChild(b), EAssertionFailed) << "a node may not go under its own subtree";
    EXPECT_THROW(b->AppendChild(b), EAssertionFailed);
    EXPECT_THROW(b->ChildAt(3), EListError);
}

TEST_F(SceneFixture, DetachWithKeepChildrenHandsGrandchildrenToTheParent) {
    TLoggedNode* a = AddNode(Scene.ObjectRoot(), "a");
    TLoggedNode* b = AddNode(a, "b");
    AddNode(b, "b1");
    AddNode(b, "b2");
    AddNode(a, "c");
    // The grandchildren keep their order but go to the end of the list, behind c, and do not take
    // b's old place.
    a->DetachChild(b, true);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"c", "b1", "b2"}));
    EXPECT_EQ(b->ChildCount(), 0);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(a->ChildAt(1)->Parent(), a);
    delete b;
}

TEST_F(SceneFixture, MoveToIndexClampsAndSignalsOnce) {
    TGLSceneRootObject* root = Scene.ObjectRoot();
    TLoggedNode* a = AddNode(root, "a");
    AddNode(root, "b");
    AddNode(root, "c");
    Buffer.Changes = 0;
    // An index past the end is clamped to the last place, which is 2 among three children, and a
    // negative one to 0.
    a->MoveToIndex(99);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(Buffer.Changes, 1);
    a->MoveToIndex(2);
    EXPECT_EQ(Buffer.Changes, 1) << "already there";
    a->MoveToIndex(-4);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SceneFixture, LightsTakeTheFirstFreeOfEightSlots) {
    std::vector<TGLLightSource*> lights;
    // Light numbers start at 0x4000, OpenGL's GL_LIGHT0, and follow the slot index, so slot 7
    // gives 0x4007. The ninth light finds no free slot and its number stays 0.
    for (int i = 0; i < 9; ++i) {
        lights.push_back(new TGLLightSource(nullptr));
        Scene.ObjectRoot()->AppendChild(lights.back());
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lights[size_t(i)]->GLLightNumber(), 0x4000u + unsigned(i));
    EXPECT_EQ(lights[8]->GLLightNumber(), 0u) << "the ninth is not registered";

    // Detaching empties the slot but not the light's own number, so the detached light and the one
    // inserted next both read 0x4000. The slot table, not the number, tells which of them is
    // registered.
    Scene.ObjectRoot()->DetachChild(lights[0], false);
    EXPECT_EQ(Scene.LightSlots()[0], nullptr);
    EXPECT_EQ(lights[0]->GLLightNumber(), 0x4000u) << "a light keeps its number";
    auto* next = new TGLLightSource(nullptr);
    Scene.ObjectRoot()->InsertChild(0, next);
    EXPECT_EQ(next->GLLightNumber(), 0x4000u);
    EXPECT_EQ(Scene.LightSlots()[0], next);
    delete lights[0];

    delete lights[3]; // leaving its parent frees its slot
    EXPECT_EQ(Scene.LightSlots()[3], nullptr);

    // A light destroyed or moved with its parent frees its slot too.
    TLoggedNode* group = AddNode(Scene.ObjectRoot(), "group");
    // Slot 3 is free after the deletion above. lights[4] gives up slot 4 and takes 3; lights[5]
    // then gives up slot 5 and takes 4, which has just become free.
    group->AppendChild(lights[4]);
    group->AppendChild(lights[5]);
    // Each leaves its slot at the root and takes the first free one under the group.
    EXPECT_EQ(lights[4]->GLLightNumber(), 0x4003u);
    EXPECT_EQ(lights[5]->GLLightNumber(), 0x4004u);
    EXPECT_EQ(Scene.LightSlots()[5], nullptr);
    TGLScene other(nullptr);
    // The lights keep group as their parent, yet they must leave this scene's slots along with it.
    other.ObjectRoot()->AppendChild(group);
    EXPECT_EQ(Scene.LightSlots()[3], nullptr);
    delete group;
    // Both lights were freed with group, so the loop compares addresses and does not follow the
    // pointers.
    for (TGLLightSource* slot : Scene.LightSlots())
        EXPECT_TRUE(slot != lights[4] && slot != lights[5]);
}

TEST_F(SceneFixture, NodesReadUnderTheSceneGoUnderTheirRoot) {
    auto* node = new TLoggedNode(nullptr, "node");
    auto* camera = new TLoggedCamera(nullptr, "camera");
    // The scene chooses the root by the kind of node: the camera goes under CameraRoot and the
    // plain node under ObjectRoot.
    EXPECT_TRUE(Scene.AcceptStreamedChild(node));
    EXPECT_TRUE(Scene.AcceptStreamedChild(camera));
    EXPECT_EQ(node->Parent(), Scene.ObjectRoot());
    EXPECT_EQ(camera->Parent(), Scene.CameraRoot());
    auto* child = new TLoggedNode(nullptr, "child");
    EXPECT_TRUE(node->AcceptStreamedChild(child));
    EXPECT_EQ(child->Parent(), node);
    EXPECT_EQ(child->Scene(), &Scene);
    TComponent notANode(nullptr);
    EXPECT_FALSE(node->AcceptStreamedChild(&notANode));
    // A parent that is not a scene node takes child out of the tree, so it no longer has a parent
    // to free it.
    child->SetParentComponent(&notANode);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(child->Scene(), nullptr);
    delete child;
}

TEST(SceneObjectProperties, StoredNodePropertiesReachTheirFields) {
    TGLSceneObject node(nullptr);
    node.BeginLoading();
    TFakePropertyReader reader;
    reader.Binary = {0, 0, 0xc0, 0x40, 0, 0, 0xc0, 0x40, 0, 0, 0, 0x40, 0, 0, 0, 0};
    ASSERT_TRUE(test::ReadPropertyPath(&node, "Position.Coordinates", reader));
    reader.Boolean = false;
    ASSERT_TRUE(node.ReadProperty("Visible", reader));
    reader.Ident = "osNone";
    ASSERT_TRUE(node.ReadProperty("ObjectsSorting", reader));
    reader.Ident = "vcObjectBased";
    ASSERT_TRUE(node.ReadProperty("VisibilityCulling", reader));
    reader.Ident = "tmParentWithPos";
    ASSERT_TRUE(node.ReadProperty("TransformationMode", reader));
    reader.Float = 1.5;
    ASSERT_TRUE(node.ReadProperty("TagFloat", reader));
    // An identifier outside the enumeration throws and leaves the earlier osNone in place, as the
    // check after loading shows. An unknown property name does not throw; ReadProperty returns
    // false.
    reader.Ident = "osSideways";
    EXPECT_THROW(node.ReadProperty("ObjectsSorting", reader), EReadError);
    EXPECT_NE(node.PublishedObject("Material"), nullptr);
    EXPECT_FALSE(node.ReadProperty("NoSuchProperty", reader));
    node.Loaded();

    ExpectNear4(node.Position()->Value(), {6, 6, 2, 1}, 0); // w forced to 1 by load completion
    EXPECT_FALSE(node.Visible());
    EXPECT_EQ(node.ObjectsSorting(), TGLObjectsSorting::osNone);
    EXPECT_EQ(node.VisibilityCulling(), TGLVisibilityCulling::vcObjectBased);
    EXPECT_EQ(node.TransformationMode(), TTransformationMode::tmParentWithPos);
    EXPECT_FLOAT_EQ(node.TagFloat(), 1.5f);

    TGLImmaterialSceneObject immaterial(nullptr);
    EXPECT_EQ(immaterial.PublishedObject("Material"), nullptr) << "its material is not published";
    EXPECT_EQ(immaterial.PublishedObject("Scale"), immaterial.Scale());
    reader.Binary = {1, 2, 3};
    EXPECT_THROW(immaterial.ReadProperty("EffectsData", reader), EReadError) << "no effect collections yet";
}

// ---------------------------------------------------------------------------------------------------
// Progress and destruction

TEST(SceneObjectTick, ChildrenTickLastToFirstBeforeTheirParentInvisibleOnesToo) {
    std::vector<std::string> order;
    TGLBaseSceneObject root(nullptr);
    root.SetName("root");
    auto track = [&order](TGLBaseSceneObject* ANode) {
        // The handler takes the name from Sender and checks that the times given to the root
        // arrive unchanged at every level.
        ANode->OnProgress = [&order](TObject* Sender, double deltaTime, double newTime) {
            EXPECT_EQ(deltaTime, 0.25);
            EXPECT_EQ(newTime, 3.0);
            order.push_back(static_cast<TGLBaseSceneObject*>(Sender)->Name());
        };
    };
    track(&root);
    for (const char* name : {"a", "b"}) {
        auto* child = new TGLBaseSceneObject(nullptr);
        child->SetName(name);
        root.AppendChild(child);
        track(child);
        auto* grandchild = new TGLBaseSceneObject(nullptr);
        grandchild->SetName(std::string(name) + "1");
        child->AppendChild(grandchild);
        track(grandchild);
    }
    // Hides a, the first child. It and a1 must still appear in the order below, since hiding a
    // node does not stop its progress.
    root.ChildAt(0)->SetVisible(false);
    root.Tick(TTickTimes{0.25, 3.0});
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "b", "a1", "a", "root"}));
}

TEST(SceneObjectDestruction, CamerasGoFirstThenChildrenLastToFirst) {
    GDestroyed.clear();
    auto* node = new TLoggedNode(nullptr, "node");
    auto* x = new TLoggedNode(nullptr, "x");
    node->AppendChild(x);
    auto* camera = new TLoggedCamera(nullptr, "camera");
    node->AppendChild(camera);
    // The node's children are x and camera. When camera goes, y joins the end of the list, giving
    // x, y, so the last-to-first walk destroys y before x.
    camera->AppendChild(new TLoggedNode(nullptr, "y"));
    // x1 is in both the child list and the component list of x, but the log must show it once:
    // leaving one list has to take it off the other, or it would be freed twice.
    x->AppendChild(new TLoggedNode(x, "x1")); // owned by its parent as a component too
    delete node;
    // The camera's child moves up to the node when the camera goes, and is destroyed last-first.
    EXPECT_EQ(GDestroyed, (std::vector<std::string>{"node", "camera", "y", "x", "x1"}));
}

TEST(SceneObjectDestruction, DestroyingASceneFreesTheWholeTree) {
    GDestroyed.clear();
    TComponent form(nullptr);
    auto* scene = new TGLScene(&form);
    auto* a = new TLoggedNode(&form, "a");
    scene->ObjectRoot()->AppendChild(a);
    a->AppendChild(new TLoggedNode(&form, "a1"));
    a->AppendChild(new TLoggedNode(nullptr, "a2"));
    scene->ObjectRoot()->AppendChild(new TLoggedNode(&form, "b"));
    scene->CameraRoot()->AppendChild(new TLoggedCamera(&form, "camera"));
    // The five are the scene, a, a1, b and the camera; a2 has no owner and is not counted.
    EXPECT_EQ(form.ComponentCount(), 5);
    // The scene frees nodes through the tree, whoever owns them. The camera tree goes before the
    // object tree, and siblings go last to first: b before a, then a2 before a1.
    delete scene;
    EXPECT_EQ(GDestroyed, (std::vector<std::string>{"camera", "b", "a", "a2", "a1"}));
    EXPECT_EQ(form.ComponentCount(), 0) << "destroyed nodes leave their owner";
}

TEST(SceneObjectDestruction, AnOwnerFreeingItsNodesLeavesTheTreeConsistent) {
    GDestroyed.clear();
    auto* form = new TComponent(nullptr);
    TGLScene scene(nullptr);
    auto* a = new TLoggedNode(form, "a");
    scene.ObjectRoot()->AppendChild(a);
    // Created after a and freed before it, so a1 has already left a's child list when a is
    // destroyed and is not freed a second time.
    a->AppendChild(new TLoggedNode(form, "a1"));
    // Has no owner, so freeing the form does not touch it; it stays under the root and goes with
    // the scene.
    scene.ObjectRoot()->AppendChild(new TLoggedNode(nullptr, "kept"));
    delete form; // frees a1, then a, each leaving its parent
    EXPECT_EQ(GDestroyed, (std::vector<std::string>{"a1", "a"}));
    EXPECT_EQ(ChildNames(scene.ObjectRoot()), std::vector<std::string>{"kept"});
}

} // namespace
} // namespace vorlgl
