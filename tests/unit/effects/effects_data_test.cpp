/*
 * Exercises how object effects are stored, reloaded and bound to their managers. Binary
 * "EffectsData" is read into a node, each effect holds its manager's name as pending, and the
 * node's Loaded() turns the names into links that the manager mirrors in its list of attached
 * effects. The fixture tests work on these bytes and on the lifetimes of both sides. The last two
 * tests read whole text descriptions, where references may point forward and are resolved at the
 * end, and compare the stored form or the error message.
 */
#include "base/coordinates.h"
#include "base/exceptions.h"
#include "base/tagged_values.h"
#include "effects/fire_fx.h"
#include "effects/object_effects.h"
#include "effects/thor_fx.h"
#include "objects/sphere.h"
#include "stream/text_reader.h"
#include "texture/color.h"
#include "timing/cadencer.h"
#include "unit/effects/effects_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace vorlgl {
namespace {

using test::Bytes;
using test::EffectsOf;
using test::Join;
using test::kSceneEffectsData;
using test::ReadNodeProperty;
using test::ShortString;
using test::TRecordingNode;

// Form is declared before Sphere because Sphere's initializer already passes it on as the owner.
class EffectsData : public testing::Test {
protected:
    TComponent Form{nullptr};
    TRecordingNode* Sphere = new TRecordingNode(&Form);
};

TEST_F(EffectsData, SceneBytesLoadIntoOneFireEffectBoundAfterLoadCompletion) {
    // The data is read in the loading state, before any manager exists. The effect can then keep
    // only the name it read, so Manager() stays null until Loaded() runs.
    Sphere->BeginLoading();
    ReadNodeProperty(Sphere, "EffectsData", kSceneEffectsData);
    ASSERT_EQ(EffectsOf(Sphere).Count(), 1);
    auto* fire = dynamic_cast<TGLBFireFX*>(EffectsOf(Sphere).Item(0));
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->Name(), "FireFX");
    EXPECT_EQ(fire->Manager(), nullptr);
    EXPECT_EQ(fire->PendingManagerName(), "GLFireFXManager1");

    // The managers are listed after the scene: they exist only once the nodes have been read.
    auto* other = new TGLFireFXManager(&Form);
    // A manager with a different name is created first, so binding to whichever manager comes
    // first would fail the check below.
    other->SetName("GLFireFXManager2");
    auto* manager = new TGLFireFXManager(&Form);
    manager->SetName("GLFireFXManager1");
    Sphere->Loaded();
    EXPECT_EQ(fire->Manager(), manager);
    EXPECT_EQ(manager->AttachedEffects(), std::vector<TGLBFireFX*>{fire});
    EXPECT_TRUE(fire->PendingManagerName().empty());
    EXPECT_EQ(fire->OwnerNode(), Sphere);

    // The pending name is empty by now, so the name written back has to come from the bound
    // manager. The result must match the bytes that were read.
    Bytes stored;
    ASSERT_TRUE(Sphere->WriteCollectionData("EffectsData", stored));
    EXPECT_EQ(stored, kSceneEffectsData);
}

// Only the first item of a class spells out the class name. The second puts 02 00 in its place,
// the index 0 of the class already named, followed by its own payload of an integer and the
// manager name.
TEST_F(EffectsData, SecondItemOfAClassIsWrittenAsClassIndex) {
    auto* manager = new TGLFireFXManager(&Form);
    manager->SetName("GLFireFXManager1");
    for (int i = 0; i < 2; ++i)
        (new TGLBFireFX(&EffectsOf(Sphere)))->SetManager(manager);
    const Bytes expected = Join({{0x02, 0x02},
                                 ShortString("TGLBFireFX"),
                                 {0x02, 0x00},
                                 ShortString("GLFireFXManager1"),
                                 {0x02, 0x00},
                                 {0x02, 0x00},
                                 ShortString("GLFireFXManager1")});
    EXPECT_EQ(EffectsOf(Sphere).WriteItemsData(), expected);

    auto* copy = new TRecordingNode(&Form);
    ReadNodeProperty(copy, "EffectsData", expected);
    copy->Loaded();
    ASSERT_EQ(EffectsOf(copy).Count(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* fire = dynamic_cast<TGLBFireFX*>(EffectsOf(copy).Item(i));
        ASSERT_NE(fire, nullptr);
        EXPECT_EQ(fire->Manager(), manager);
    }
    // Two effects on Sphere and two on the copy share the manager, which makes four.
    EXPECT_EQ(manager->AttachedEffects().size(), 4u);
}

TEST_F(EffectsData, EffectWithoutManagerStoresAnEmptyName) {
    new TGLBFireFX(&EffectsOf(Sphere));
    // An unbound effect still writes the name field, as a string of length 0, so the payload has
    // the same layout with or without a manager. Reading it back leaves the effect without one.
    const Bytes expected = Join({{0x02, 0x01}, ShortString("TGLBFireFX"), {0x02, 0x00, 0x06, 0x00}});
    EXPECT_EQ(EffectsOf(Sphere).WriteItemsData(), expected);
    auto* copy = new TRecordingNode(&Form);
    ReadNodeProperty(copy, "EffectsData", expected);
    copy->Loaded();
    EXPECT_EQ(static_cast<TGLBFireFX*>(EffectsOf(copy).Item(0))->Manager(), nullptr);
}

// The link has two ends, the effect's Manager() and the manager's attached list, and both must
// change together. Effects are listed in the order they were attached, and deleting either side
// must leave no pointer to it on the other.
TEST_F(EffectsData, BindingFollowsTheLifetimesOfEffectsAndManagers) {
    auto* manager = new TGLFireFXManager(&Form);
    auto* a = new TGLBFireFX(&EffectsOf(Sphere));
    auto* b = new TGLBFireFX(&EffectsOf(Sphere));
    a->SetManager(manager);
    b->SetManager(manager);
    a->SetManager(manager); // once only
    EXPECT_EQ(manager->AttachedEffects(), (std::vector<TGLBFireFX*>{a, b}));

    // Assign binds to the source's manager, then copies the name.
    auto* c = new TGLBFireFX(&EffectsOf(Sphere));
    b->SetItemName("b");
    c->Assign(b);
    EXPECT_EQ(c->Manager(), manager);
    EXPECT_EQ(c->Name(), "b");

    // Deleting an effect takes it out of the manager's list and keeps the order of the rest, so
    // {a, b, c} becomes {b, c}.
    delete a;
    EXPECT_EQ(manager->AttachedEffects(), (std::vector<TGLBFireFX*>{b, c}));
    // The effects outlive their manager here, so its destruction has to reset their pointers to
    // null.
    delete manager;
    EXPECT_EQ(b->Manager(), nullptr);
    EXPECT_EQ(c->Manager(), nullptr);
}

TEST_F(EffectsData, AssignedCollectionsKeepTheManagerBinding) {
    auto* manager = new TGLFireFXManager(&Form);
    (new TGLBFireFX(&EffectsOf(Sphere)))->SetManager(manager);
    auto* other = new TRecordingNode(&Form);
    // Assigning the collection creates an effect of its own in the target, bound to the same
    // manager, which then counts two.
    EffectsOf(other).Assign(&EffectsOf(Sphere));
    ASSERT_EQ(EffectsOf(other).Count(), 1);
    EXPECT_EQ(static_cast<TGLBFireFX*>(EffectsOf(other).Item(0))->Manager(), manager);
    EXPECT_EQ(manager->AttachedEffects().size(), 2u);
    // Assigning null empties the collection. The removed effect must detach itself, which brings
    // the count back to one.
    EffectsOf(other).Assign(nullptr);
    EXPECT_EQ(manager->AttachedEffects().size(), 1u);
}

// Item classes are compared by address, so the lookup by name has to return the very object that
// StaticItemClass() returns. The effects collection accepts both classes, while the behaviours
// collection refuses the fire effect.
TEST_F(EffectsData, EffectClassesAreRegisteredWithTheirNames) {
    TGLObjectEffects& effects = EffectsOf(Sphere);
    const TXCollectionItem* fire = new TGLBFireFX(&effects);
    EXPECT_EQ(fire->ClassName(), fire->ItemClass().Name);
    EXPECT_EQ(fire->Name(), "FireFX");
    EXPECT_EQ(fire->ItemClass().ItemDescription(), "Fire FX");
    EXPECT_EQ(FindItemClass("TGLBFireFX"), &TGLBFireFX::StaticItemClass());
    EXPECT_TRUE(effects.AcceptsItemClass(TGLBFireFX::StaticItemClass()));
    EXPECT_FALSE(test::BehavioursOf(Sphere).AcceptsItemClass(TGLBFireFX::StaticItemClass()));
    const TXCollectionItem* thor = new TGLBThorFX(&effects);
    EXPECT_EQ(thor->ClassName(), thor->ItemClass().Name);
    EXPECT_EQ(thor->Name(), "ThorFX");
    EXPECT_EQ(thor->ItemClass().ItemDescription(), "Thor FX");
    EXPECT_EQ(FindItemClass("TGLBThorFX"), &TGLBThorFX::StaticItemClass());
    EXPECT_TRUE(effects.AcceptsItemClass(TGLBThorFX::StaticItemClass()));
}

TEST_F(EffectsData, ManagerNamesAreMatchedByClassAndExactName) {
    auto* thor = new TGLThorFXManager(&Form);
    thor->SetName("Bolt");
    auto* fireManager = new TGLFireFXManager(&Form);
    fireManager->SetName("Fire");

    auto* fire = new TGLBFireFX(&EffectsOf(Sphere));
    auto* lightning = new TGLBThorFX(&EffectsOf(Sphere));
    auto* fireCased = new TGLBFireFX(&EffectsOf(Sphere));
    // Payloads naming a manager of the other kind, and a name differing in case only.
    const auto load = [](TXCollectionItem* AItem, const char* AName) {
        // Builds the payload of a single item, an integer 0 and then the manager name, without the
        // collection's count and class name around it. FinishLoading() resolves the name, so no
        // node has to go through Loaded().
        TValueWriter writer;
        writer.WriteInteger(0);
        writer.WriteString(AName);
        TValueReader reader(writer.Bytes());
        AItem->ReadItemData(reader);
        AItem->FinishLoading();
    };
    // Each name fails for one reason: "Bolt" and "Fire" exist but belong to the other kind of
    // manager, and "fire" differs from "Fire" in case.
    load(fire, "Bolt");
    load(lightning, "Fire");
    load(fireCased, "fire");
    EXPECT_EQ(fire->Manager(), nullptr);
    EXPECT_EQ(lightning->Manager(), nullptr);
    EXPECT_EQ(fireCased->Manager(), nullptr);
    // The same effects are loaded again with fitting names, so an earlier failed lookup must not
    // prevent a later one from binding.
    load(fire, "Fire");
    load(lightning, "Bolt");
    EXPECT_EQ(fire->Manager(), fireManager);
    EXPECT_EQ(lightning->Manager(), thor);

    // The template argument filters by class, and a base class is enough: asking for TComponent
    // finds the thor manager, while asking for a thor manager named "Fire" finds nothing.
    EXPECT_EQ(FindManager<TGLFireFXManager>("Fire"), fireManager);
    EXPECT_EQ(FindManager<TComponent>("Bolt"), thor);
    EXPECT_EQ(FindManager<TGLThorFXManager>("Fire"), nullptr);
    // A deleted manager has to disappear from the lookup as well as from the effect that used it.
    delete fireManager;
    EXPECT_EQ(FindManager<TGLFireFXManager>("Fire"), nullptr);
    EXPECT_EQ(fire->Manager(), nullptr);
}

// The effect part of the program's scene description, as it stands there.
constexpr const char* kEffectsDescription = R"(object Form1: TComponent
  object Sphere1: TSphere
    EffectsData = {
      0201060A54474C4246697265465802000610474C466972654658
      4D616E6167657231}
  end
  object GLFireFXManager1: TGLFireFXManager
    FireDir.Coordinates = {000000000000C0400000000000000000}
    Cadencer = GLCadencer2
    MaxParticles = 400
    ParticleSize = 2.000000000000000000
    OuterColor.Color = {0000803F00000000000000000000803F}
    FireDensity = 30.000000000000000000
    FireEvaporation = 2.000000000000000000
    ParticleLife = 1
    FireRadius = 30.000000000000000000
    Disabled = False
    Paused = False
    ParticleInterval = 0.001000000047497451
    UseInterval = False
    Reference = Sphere1
  end
  object GLThorFXManager1: TGLThorFXManager
    Cadencer = GLCadencer1
    Maxpoints = 64
    GlowSize = 0.200000002980232200
    OuterColor.Color = {00000000000000000000803F00000000}
    Disabled = False
    Paused = False
    Core = True
    Glow = True
    Wildness = 1.000000000000000000
  end
  object GLCadencer1: TGLCadencer
    TimeMultiplier = 2.000000000000000000
  end
  object GLCadencer2: TGLCadencer
    TimeMultiplier = 10.000000000000000000
  end
end
)";

// The classes the effect descriptions below use.
TClassRegistry EffectsRegistry() {
    // TComponent is not registered although the outer object names it, because that object is read
    // into the form the caller passes. Only the nested objects are created through the registry.
    TClassRegistry registry;
    registry.RegisterComponentClass<TSphere>("TSphere");
    registry.RegisterComponentClass<TGLFireFXManager>("TGLFireFXManager");
    registry.RegisterComponentClass<TGLThorFXManager>("TGLThorFXManager");
    registry.RegisterComponentClass<TGLCadencer>("TGLCadencer");
    return registry;
}

TEST(EffectsDescription, TheSceneEffectsLoadBindAndStoreAsWritten) {
    // TRecordingNode calls InitializeEffects() in its constructor. No such node is built here, so
    // the test makes the call itself before reading.
    InitializeEffects();
    const TClassRegistry registry = EffectsRegistry();
    TComponent form(nullptr);
    // The sphere names a manager and the managers name cadencers that come later in the text, so
    // the links can be made only after all objects have been created.
    ReadComponentText(&form, kEffectsDescription, registry);

    auto* sphere = dynamic_cast<TSphere*>(form.FindComponent("Sphere1"));
    auto* manager = dynamic_cast<TGLFireFXManager*>(form.FindComponent("GLFireFXManager1"));
    auto* cadencer = dynamic_cast<TGLCadencer*>(form.FindComponent("GLCadencer2"));
    ASSERT_TRUE(sphere && manager && cadencer);
    ASSERT_EQ(EffectsOf(sphere).Count(), 1);
    EXPECT_EQ(static_cast<TGLBFireFX*>(EffectsOf(sphere).Item(0))->Manager(), manager);
    EXPECT_EQ(manager->Cadencer(), cadencer);
    // Only the fire manager uses GLCadencer2. The thor manager subscribes to GLCadencer1, so the
    // count stays at one.
    EXPECT_EQ(cadencer->SubscriberCount(), 1);
    EXPECT_EQ(manager->Reference(), sphere);
    EXPECT_TRUE(Float4Equal(manager->FireDir()->Value(), TFloat4{0, 6, 0, 0}));
    EXPECT_TRUE(Float4Equal(manager->OuterColor()->RgbaRef(), TFloat4{1, 0, 0, 1}));
    EXPECT_EQ(manager->MaxParticles(), 400);
    // The description spells out the decimal value of the nearest float, so reading it gives
    // exactly 0.001f and plain equality is enough. The same holds for GlowSize and 0.2f below.
    EXPECT_EQ(manager->ParticleInterval(), 0.001f);
    EXPECT_FALSE(manager->UseInterval());
    // What the storage rules would write is what the description holds, in the same order.
    EXPECT_EQ(manager->StoredProperties(),
              (std::vector<std::string>{"FireDir.Coordinates", "Cadencer", "MaxParticles", "ParticleSize",
                                        "OuterColor.Color", "FireDensity", "FireEvaporation", "ParticleLife",
                                        "FireRadius", "Disabled", "Paused", "ParticleInterval", "UseInterval",
                                        "Reference"}));
    // The effect's binary data must survive the way through the text description byte for byte.
    Bytes stored;
    ASSERT_TRUE(sphere->WriteCollectionData("EffectsData", stored));
    EXPECT_EQ(stored, kSceneEffectsData);

    auto* thor = dynamic_cast<TGLThorFXManager*>(form.FindComponent("GLThorFXManager1"));
    ASSERT_NE(thor, nullptr);
    EXPECT_EQ(thor->Cadencer(), form.FindComponent("GLCadencer1"));
    EXPECT_EQ(thor->Maxpoints(), 64);
    EXPECT_EQ(thor->GlowSize(), 0.2f);
    EXPECT_EQ(thor->StoredProperties(),
              (std::vector<std::string>{"Cadencer", "Maxpoints", "GlowSize", "OuterColor.Color", "Disabled",
                                        "Paused", "Core", "Glow", "Wildness"}));
}

// References resolve after the whole description is read: a reference to a component of the wrong
// class is refused with the line and property it was written on.
TEST(EffectsDescription, AReferenceToTheWrongClassNamesItsLineAndProperty) {
    InitializeEffects();
    const TClassRegistry registry = EffectsRegistry();
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"object Form1: TComponent\n  object Sphere1: TSphere\n  end\n"
         "  object Fire: TGLFireFXManager\n    Cadencer = Sphere1\n    MaxParticles = 10\n  end\nend\n",
         "line 5: property 'Cadencer': 'Sphere1' is not a cadencer"},
        {"object Form1: TComponent\n  object Clock: TGLCadencer\n  end\n  object Bolt: TGLThorFXManager\n"
         "    Cadencer = Clock\n  end\n  object Fire: TGLFireFXManager\n    Reference = Clock\n  end\nend\n",
         "line 8: property 'Reference': 'Clock' is not a scene object"},
    };
    for (const auto& c : cases) {
        TComponent form(nullptr);
        try {
            ReadComponentText(&form, c.Text, registry);
            // ADD_FAILURE records the failure and goes on, whereas FAIL would leave the test and
            // skip the remaining case.
            ADD_FAILURE() << "read without error: " << c.Text;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}
} // namespace
} // namespace vorlgl
