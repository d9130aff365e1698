/*
 * Checks how scene nodes keep their effects and behaviours: which items a collection takes, how it
 * is ticked, drawn and copied, and what it stores. Two small effect classes write their calls to a
 * list shared by the tests, which the fixture clears first, so the order of calls can be compared
 * as text. Storage is compared byte by byte and read back through the node's properties.
 */
#include "base/exceptions.h"
#include "base/tagged_values.h"
#include "effects/object_effects.h"
#include "unit/effects/effects_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace vorlgl {
namespace {

using test::BehavioursOf;
using test::Bytes;
using test::EffectsOf;
using test::Join;
using test::ReadNodeProperty;
using test::ShortString;
using test::TRecordingNode;

// Records DrawEffect and Tick calls of test effects, in order.
std::vector<std::string> gCalls;

class TTestEffect : public TGLObjectEffect {
public:
    using TGLObjectEffect::TGLObjectEffect;
    // Records the new time and leaves out the time step. std::to_string prints six decimals, so
    // 2.0 appears as "2.000000" in the expected lists.
    void Tick(const TTickTimes& ATimes) override {
        gCalls.push_back("tick " + Name() + " " + std::to_string(ATimes.newTime));
    }
    void DrawEffect(TGLAbstractSceneBuffer*, TRenderContextInfo&) override {
        gCalls.push_back("draw " + Name());
    }
};

// Does the same as the class above on the other base; the base alone decides whether the hook that
// runs after the node draws the item.
class TTestPostEffect : public TGLObjectPostEffect {
public:
    using TGLObjectPostEffect::TGLObjectPostEffect;
    void Tick(const TTickTimes& ATimes) override {
        gCalls.push_back("tick " + Name() + " " + std::to_string(ATimes.newTime));
    }
    void DrawEffect(TGLAbstractSceneBuffer*, TRenderContextInfo&) override {
        gCalls.push_back("draw " + Name());
    }
};

class ObjectEffects : public testing::Test {
protected:
    void SetUp() override {
        // The list is global and outlives the fixture, so calls from an earlier test would
        // otherwise still be in it.
        gCalls.clear();
        // The generic classes are not stored by the system itself; the tests store them.
        RegisterItemClass(TGLBehaviour::StaticItemClass());
        RegisterItemClass(TGLObjectEffect::StaticItemClass());
    }
    TComponent Form{nullptr};
    TRecordingNode* Sphere = new TRecordingNode(&Form);
};

TEST_F(ObjectEffects, NodesStoreOnlyCollectionsThatHoldItems) {
    Bytes stored;
    EXPECT_FALSE(Sphere->WriteCollectionData("EffectsData", stored));
    EXPECT_FALSE(Sphere->WriteCollectionData("BehavioursData", stored));
    // Merely asking for the collection creates it, which must not make the node store it.
    EffectsOf(Sphere); // made, still empty
    EXPECT_FALSE(Sphere->WriteCollectionData("EffectsData", stored));
    new TGLObjectEffect(&EffectsOf(Sphere));
    EXPECT_TRUE(Sphere->WriteCollectionData("EffectsData", stored));
    EXPECT_EQ(stored, Join({{0x02, 0x01}, ShortString("TGLObjectEffect"), {0x02, 0x00}}));
    // The two collections are judged separately: an effect does not cause the behaviours to be
    // written.
    EXPECT_FALSE(Sphere->WriteCollectionData("BehavioursData", stored));
}

TEST_F(ObjectEffects, CollectionsAcceptTheirOwnKindOfItem) {
    const TGLObjectEffects& effects = EffectsOf(Sphere);
    const TGLBehaviours& behaviours = BehavioursOf(Sphere);
    struct Case {
        const TXCollectionItemClass& Class;
        bool InEffects, InBehaviours;
    } cases[] = {
        {TGLBehaviour::StaticItemClass(), false, true},
        {TGLObjectEffect::StaticItemClass(), true, false},
        {TGLObjectPostEffect::StaticItemClass(), true, false},
    };
    // Both collections are asked about each class, so a class that slipped into the wrong one
    // would show as well as one that was wrongly refused.
    for (const Case& c : cases) {
        EXPECT_EQ(effects.AcceptsItemClass(c.Class), c.InEffects) << c.Class.Name;
        EXPECT_EQ(behaviours.AcceptsItemClass(c.Class), c.InBehaviours) << c.Class.Name;
    }
    EXPECT_EQ(effects.BaseItemClass().Name, std::string("TGLObjectEffect"));
    EXPECT_EQ(behaviours.BaseItemClass().Name, std::string("TGLBehaviour"));
}

TEST_F(ObjectEffects, ItemClassesNameThemselves) {
    TGLObjectEffects& effects = EffectsOf(Sphere);
    // Puts a TGLBehaviour into the effects although AcceptsItemClass refuses that class, so the
    // test relies on the constructors not applying that check.
    const TXCollectionItem* items[] = {new TGLBaseBehaviour(&effects), new TGLBehaviour(&effects),
                                       new TGLObjectEffect(&effects), new TGLObjectPostEffect(&effects)};
    for (const TXCollectionItem* item : items)
        EXPECT_EQ(item->ClassName(), item->ItemClass().Name);
    EXPECT_TRUE(items[3]->ItemClass().InheritsFrom(TGLBaseBehaviour::StaticItemClass()));
}

TEST_F(ObjectEffects, CollectionsOfOtherOwnersThanNodesAreRefused) {
    TComponent notANode(nullptr);
    // Being a component is not enough for an owner; it has to be a scene node. The failed
    // assertion arrives as an exception, as it does for a null owner.
    EXPECT_THROW(TGLObjectEffects{&notANode}, EAssertionFailed);
    EXPECT_THROW(TGLBehaviours{nullptr}, EAssertionFailed);
}

TEST_F(ObjectEffects, HooksDrawOnlyPostEffectsAndTickEverythingInOrder) {
    TGLObjectEffects& effects = EffectsOf(Sphere);
    (new TTestEffect(&effects))->SetItemName("plain");
    (new TTestPostEffect(&effects))->SetItemName("post1");
    (new TTestPostEffect(&effects))->SetItemName("post2");
    TRenderContextInfo rci{};
    // The hook before the node draws nothing, not even post effects; the plain effect is drawn by
    // neither hook.
    effects.RenderEffectsBefore(nullptr, rci);
    EXPECT_TRUE(gCalls.empty());
    effects.RenderEffectsAfter(nullptr, rci);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"draw post1", "draw post2"}));

    gCalls.clear();
    // Ticking the node reaches its effects in item order, plain ones included.
    Sphere->Tick(TTickTimes{0.5, 2.0});
    EXPECT_EQ(gCalls, (std::vector<std::string>{"tick plain 2.000000", "tick post1 2.000000",
                                                "tick post2 2.000000"}));
}

TEST_F(ObjectEffects, AssignCopiesEffectsOrRefusesOtherCollections) {
    (new TGLObjectPostEffect(&EffectsOf(Sphere)))->SetItemName("a");
    (new TGLObjectEffect(&EffectsOf(Sphere)))->SetItemName("b");

    auto* other = new TRecordingNode(&Form);
    // Already present before the copy, so a count of 2 and not 3 shows that Assign replaces the
    // contents.
    new TGLObjectEffect(&EffectsOf(other));
    EffectsOf(other).Assign(&EffectsOf(Sphere));
    ASSERT_EQ(EffectsOf(other).Count(), 2);
    // typeid compares the exact class, so a post effect copied as its base class would be noticed.
    EXPECT_EQ(typeid(*EffectsOf(other).Item(0)), typeid(TGLObjectPostEffect));
    EXPECT_EQ(EffectsOf(other).Item(0)->Name(), "a");
    EXPECT_EQ(typeid(*EffectsOf(other).Item(1)), typeid(TGLObjectEffect));
    EXPECT_EQ(EffectsOf(other).Item(1)->Owner(), &EffectsOf(other));

    // A refused source must leave the target as it was, while a null source empties it.
    EXPECT_THROW(EffectsOf(other).Assign(&BehavioursOf(Sphere)), EConvertError);
    EXPECT_EQ(EffectsOf(other).Count(), 2);
    EffectsOf(other).Assign(nullptr);
    EXPECT_EQ(EffectsOf(other).Count(), 0);
}

TEST_F(ObjectEffects, BehavioursStoreOnlyTheirArchiveVersion) {
    (new TGLBehaviour(&BehavioursOf(Sphere)))->SetItemName("not stored");
    const Bytes expected = Join({{0x02, 0x01}, ShortString("TGLBehaviour"), {0x02, 0x00}});
    EXPECT_EQ(BehavioursOf(Sphere).WriteItemsData(), expected);
    auto* copy = new TRecordingNode(&Form);
    ReadNodeProperty(copy, "BehavioursData", expected);
    ASSERT_EQ(BehavioursOf(copy).Count(), 1);
    // The name was never written, so the copy comes back with an empty one.
    EXPECT_EQ(BehavioursOf(copy).Item(0)->Name(), "");
}

TEST_F(ObjectEffects, BadEffectsDataLeavesTheNodeWithoutEffects) {
    // Gives the node an effect beforehand, to show that a failed read loses the old contents too.
    new TGLObjectEffect(&EffectsOf(Sphere));
    // The data ends too early, after one item has been given in full. That item must not remain
    // either.
    const Bytes truncated = Join({{0x02, 0x02}, ShortString("TGLObjectEffect"), {0x02, 0x00, 0x02}});
    EXPECT_THROW(ReadNodeProperty(Sphere, "EffectsData", truncated), EReadError);
    EXPECT_EQ(EffectsOf(Sphere).Count(), 0);
}

} // namespace
} // namespace vorlgl
