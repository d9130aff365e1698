/*
 * Drives the fire particle manager by hand through Tick and checks its particle array, birth
 * accumulator, stored property names and signals to carrier nodes. The outcome of a tick depends
 * on the engine's shared random source, so the fixture seeds it before each test, and a test can
 * rewind the seed to recompute what the manager drew. Many tests switch the birth interval off,
 * because a single tick of zero length then fills the whole set. Those that study ageing disable
 * the manager after that fill, so that new births cannot hide deaths. Reading from a scene
 * description goes through a fake reader whose fields hold the next value.
 */
#include "base/coordinates.h"
#include "base/exceptions.h"
#include "base/vector_geometry.h"
#include "effects/fire_fx.h"
#include "support/fake_property_reader.h"
#include "texture/color.h"
#include "timing/cadencer.h"
#include "unit/effects/effects_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using test::TRecordingNode;

// The manager as the scene description sets it up.
void ApplySceneValues(TGLFireFXManager& AManager, TGLBaseSceneObject* AReference) {
    TGLCoordinates fireDir(nullptr, TCoordinatesKind::ckFree, TFloat4{0, 6, 0, 0});
    AManager.SetFireDir(&fireDir);
    AManager.SetMaxParticles(400);
    AManager.SetParticleSize(2);
    TGLColor outer(nullptr);
    outer.InitColor(TFloat4{1, 0, 0, 1});
    AManager.SetOuterColor(&outer);
    AManager.SetFireDensity(30);
    AManager.SetFireEvaporation(2);
    AManager.SetParticleLife(1);
    AManager.SetFireRadius(30);
    AManager.SetParticleInterval(0.001f);
    // With the interval off one tick fills the set whatever time has passed. The interval set
    // above still has to differ from 0, since a manager with interval 0 is frozen.
    AManager.SetUseInterval(false);
    AManager.SetReference(AReference);
}

// One birth computed from five values of the engine's random source, as the manager must do it.
TFlameParticle ExpectedBirth(const TGLFireFXManager& AManager, const TFloat4& ACentre, float ALife) {
    // Declarators in one declaration are evaluated left to right, so r1 to r5 are five consecutive
    // values. The comparison with the manager's particles is exact, so changing this order breaks
    // it.
    const double r1 = EngineRandom(), r2 = EngineRandom(), r3 = EngineRandom(), r4 = EngineRandom(),
                 r5 = EngineRandom();
    const float radius = AManager.FireRadius();
    // Maps each value onto the range from -radius to radius: with radius 2, r1 = 0.75 gives (1.5 -
    // 1) * 2 = 1. The crown is added to Z before the turn, so it pushes the birth place outward
    // and not upward. W is 0 so that adding a centre with W = 1 yields a point.
    TFloat4 o{static_cast<float>((2 * r1 - 1) * radius), static_cast<float>((2 * r2 - 1) * radius),
              static_cast<float>((2 * r3 - 1) * radius + AManager.FireCrown()), 0};
    // r4 picks the angle out of a full turn, 0.25 being a quarter. Y is unaffected, which is why
    // the tests can bound the height by the radius alone.
    RotateAboutY(&o, r4 * 2 * 3.14159265358979323846);
    // A particle lives between half and all of ALife: with ALife = 3 and r5 = 0.5 it gets 0.75 * 3
    // = 2.25 seconds.
    const auto life = static_cast<float>((r5 * 0.5 + 0.5) * ALife);
    // TimeLeft and LifeSpan start out equal. The velocity is InitialDir alone; FireDir only acts
    // on it in later ticks.
    return TFlameParticle{Float4Add(o, ACentre), AManager.InitialDir()->Value(), AManager.FireDensity(), life,
                          life};
}

// Compares for exact equality, so the expected value must go through the same float and double
// roundings as the manager's own. The checks do not stop at the first mismatch, so a failure shows
// every component that differs.
void ExpectSameParticle(const TFlameParticle& AActual, const TFlameParticle& AExpected, int AIndex) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(AActual.Location[c], AExpected.Location[c]) << "particle " << AIndex << " location " << c;
        EXPECT_EQ(AActual.Velocity[c], AExpected.Velocity[c]) << "particle " << AIndex << " velocity " << c;
    }
    EXPECT_EQ(AActual.TimeLeft, AExpected.TimeLeft) << "particle " << AIndex;
    EXPECT_EQ(AActual.LifeSpan, AExpected.LifeSpan) << "particle " << AIndex;
    EXPECT_EQ(AActual.BirthDensity, AExpected.BirthDensity) << "particle " << AIndex;
}

class FireFX : public testing::Test {
protected:
    // Runs after the members below are built, so values drawn while constructing them could not
    // shift the sequence a test sees.
    void SetUp() override { SetEngineRandomSeed(12345); }
    // Declared first because the next two members hand its address to their constructors as owner.
    TComponent Form{nullptr};
    TGLFireFXManager* Manager = new TGLFireFXManager(&Form);
    TRecordingNode* Sphere = new TRecordingNode(&Form);
};

TEST_F(FireFX, NewManagerHasTheDefaultsAndStoresWhatItsRulesSay) {
    EXPECT_TRUE(Float4Equal(Manager->FireDir()->Value(), TFloat4{0, 0.5f, 0, 0}));
    EXPECT_TRUE(Float4Equal(Manager->InitialDir()->Value(), TFloat4{0, 1, 0, 0}));
    EXPECT_EQ(Manager->FireDir()->Kind(), TCoordinatesKind::ckFree);
    EXPECT_EQ(Manager->MaxParticles(), 256);
    EXPECT_EQ(Manager->ParticleSize(), 1.0f);
    EXPECT_TRUE(Float4Equal(Manager->InnerColor()->RgbaRef(), TFloat4{1, 1, 0, 1}));
    EXPECT_TRUE(Float4Equal(Manager->OuterColor()->RgbaRef(), TFloat4{1, 0.5f, 0, 1}));
    EXPECT_EQ(Manager->FireDensity(), 1.0f);
    EXPECT_EQ(Manager->FireEvaporation(), 0.86f);
    EXPECT_EQ(Manager->FireCrown(), 0.0f);
    EXPECT_EQ(Manager->ParticleLife(), 3);
    EXPECT_EQ(Manager->FireBurst(), 0.0f);
    EXPECT_EQ(Manager->FireRadius(), 1.0f);
    EXPECT_FALSE(Manager->Disabled());
    EXPECT_FALSE(Manager->Paused());
    EXPECT_EQ(Manager->ParticleInterval(), 0.1f);
    EXPECT_TRUE(Manager->UseInterval());
    EXPECT_TRUE(Manager->NoZWrite());
    EXPECT_EQ(Manager->Reference(), nullptr);
    EXPECT_EQ(Manager->Cadencer(), nullptr);
    EXPECT_EQ(Manager->ParticleCount(), 0);

    // Seven names are listed although their values are still the constructor's own; the other
    // properties show up only once they differ, as MaxParticles does below with 400 against 256.
    // Whole vectors are compared, so the order of the names counts too.
    EXPECT_EQ(Manager->StoredProperties(),
              (std::vector<std::string>{"FireDensity", "FireEvaporation", "FireRadius", "Disabled", "Paused",
                                        "ParticleInterval", "UseInterval"}));

    ApplySceneValues(*Manager, Sphere);
    EXPECT_EQ(
        Manager->StoredProperties(),
        (std::vector<std::string>{"FireDir.Coordinates", "MaxParticles", "ParticleSize", "OuterColor.Color",
                                  "FireDensity", "FireEvaporation", "ParticleLife", "FireRadius", "Disabled",
                                  "Paused", "ParticleInterval", "UseInterval", "Reference"}));
    // A float whose default is not 0 is not stored at 0, so it would load back as its default.
    Manager->SetFireDensity(0);
    // True is the default and was absent from both lists above, so only false gets written.
    Manager->SetNoZWrite(false);
    const auto stored = Manager->StoredProperties();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "FireDensity"), 0);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "NoZWrite"), 1);
}

TEST_F(FireFX, PublishedPropertiesReadFromTheSceneDescription) {
    test::TFakePropertyReader reader;
    reader.Binary = {0, 0, 0, 0, 0, 0, 0xC0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0}; // (0, 6, 0, 0)
    ASSERT_TRUE(test::ReadPropertyPath(Manager, "FireDir.Coordinates", reader));
    EXPECT_TRUE(Float4Equal(Manager->FireDir()->Value(), TFloat4{0, 6, 0, 0}));

    // Born particles survive a colour read from the description: it goes into the object directly.
    Manager->SetUseInterval(false);
    // Fills the set with 256 particles, so the count checked after the read shows whether anything
    // was removed. Going through SetOuterColor instead would have emptied it.
    Manager->Tick(TTickTimes{0, 0});
    reader.Binary = {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}; // (1, 0, 0, 1)
    ASSERT_TRUE(test::ReadPropertyPath(Manager, "OuterColor.Color", reader));
    EXPECT_TRUE(Float4Equal(Manager->OuterColor()->RgbaRef(), TFloat4{1, 0, 0, 1}));
    EXPECT_EQ(Manager->ParticleCount(), 256);

    reader.Integer = 400;
    ASSERT_TRUE(Manager->ReadProperty("MaxParticles", reader));
    EXPECT_EQ(Manager->MaxParticles(), 400);
    // The reader delivers a double; narrowed to float it must hit 0.001f exactly, hence the strict
    // comparison.
    reader.Float = 0.0010000000475;
    ASSERT_TRUE(Manager->ReadProperty("ParticleInterval", reader));
    EXPECT_EQ(Manager->ParticleInterval(), 0.001f);
    reader.Boolean = false;
    ASSERT_TRUE(Manager->ReadProperty("NoZWrite", reader));
    EXPECT_FALSE(Manager->NoZWrite());
    reader.Reference = Sphere;
    ASSERT_TRUE(Manager->ReadProperty("Reference", reader));
    EXPECT_EQ(Manager->Reference(), Sphere);
    // A fire manager is a component but no scene object, so the reference must be refused by type.
    reader.Reference = Manager;
    EXPECT_THROW(Manager->ReadProperty("Reference", reader), EReadError);
    // 2^40 does not fit in 32 bits, and cutting it down would quietly give 0. The read has to fail
    // instead.
    reader.Integer = int64_t{1} << 40;
    EXPECT_THROW(Manager->ReadProperty("ParticleLife", reader), EReadError);
    // An unknown name is reported by the return value, unlike a bad value for a known name, which
    // throws.
    EXPECT_FALSE(Manager->ReadProperty("NoSuchProperty", reader));
}

TEST_F(FireFX, SceneManagerTickedOnceWithZeroTimeHolds400ParticlesAroundTheSphere) {
    Sphere->Position()->SetPoint3(0, -35, 20);
    ApplySceneValues(*Manager, Sphere);
    Manager->Tick(TTickTimes{0, 0});
    ASSERT_EQ(Manager->ParticleCount(), 400);
    for (int i = 0; i < 400; ++i) {
        const TFlameParticle& p = Manager->Particles()[i];
        // Inside the turned cube of half-edge 30: within 30 vertically, 30*sqrt(2) sideways.
        EXPECT_LE(std::fabs(p.Location.Y + 35), 30.0f);
        // A corner of the cube lies 30 * sqrt(2), about 42.4, from the vertical axis, and the turn
        // can bring it to any side. The small addition absorbs float rounding.
        EXPECT_LE(std::hypot(p.Location.X, p.Location.Z - 20), 30.0f * std::sqrt(2.0f) + 1e-3f);
        EXPECT_EQ(p.Location.W, 1.0f);
        // ParticleLife is 1 and no time has passed, so the time left is still the life given at
        // birth, between half and all of it.
        EXPECT_GE(p.TimeLeft, 0.5f);
        EXPECT_LE(p.TimeLeft, 1.0f);
        EXPECT_EQ(p.BirthDensity, 30.0f);
    }
}

TEST_F(FireFX, BirthsDrawFiveRandomValuesEachInTheirOrder) {
    Manager->SetMaxParticles(3);
    Manager->SetUseInterval(false);
    // A crown, a radius other than 1 and a centre with three different coordinates make each term
    // of the birth formula visible in the result.
    Manager->SetFireCrown(0.25f);
    Manager->SetFireRadius(2);
    Sphere->Position()->SetPoint3(1, 2, 3);
    Manager->SetReference(Sphere);

    const uint32_t seed = EngineRandomSeed();
    Manager->Tick(TTickTimes{0, 0});
    const uint32_t after = EngineRandomSeed();
    // Rewinds the source so that ExpectedBirth draws what the manager drew. Particle i uses values
    // 5i + 1 to 5i + 5, the third one 11 to 15, so the loop has to run upward from 0.
    SetEngineRandomSeed(seed);
    ASSERT_EQ(Manager->ParticleCount(), 3);
    for (int i = 0; i < 3; ++i)
        ExpectSameParticle(Manager->Particles()[i], ExpectedBirth(*Manager, TFloat4{1, 2, 3, 1}, 3), i);
    EXPECT_EQ(EngineRandomSeed(), after) << "exactly fifteen values drawn";

    // A full set draws nothing more.
    Manager->Tick(TTickTimes{0, 0});
    EXPECT_EQ(EngineRandomSeed(), after);
}

TEST_F(FireFX, ParticlesAgeMoveAndDieReplacedByTheLast) {
    Manager->SetMaxParticles(3);
    Manager->SetUseInterval(false);
    Manager->Tick(TTickTimes{0, 0});
    // Keeps the freed slot from being filled again in the tick under test.
    Manager->SetDisabled(true);
    // Read again after the next tick, which relies on the array staying in place while the
    // capacity is unchanged.
    TFlameParticle* p = Manager->Particles();
    p[0].TimeLeft = 0.25f; // dies exactly: 0 is not above 0
    p[1].TimeLeft = 2.0f;
    p[2].TimeLeft = 1.0f;
    // A copy, because the tick moves this particle into slot 0 and changes it there.
    const TFlameParticle third = p[2];

    Manager->Tick(TTickTimes{0.25, 1});
    ASSERT_EQ(Manager->ParticleCount(), 2);
    // The third moved into slot 0 and was aged and moved in the same pass.
    EXPECT_EQ(p[0].TimeLeft, 0.75f);
    EXPECT_EQ(p[1].TimeLeft, 1.75f);
    // The velocity changes first and the location then advances with the new one: Y speed goes
    // from 1 to 1 + 0.5 * 0.25 = 1.125, and the particle rises by 1.125 * 0.25 = 0.28125. Swapping
    // the two steps would give 0.25.
    const TFloat4 velocity = Float4Combine(third.Velocity, TFloat4{0, 0.5f, 0, 0}, 1, 0.25f);
    EXPECT_TRUE(Float4Equal(p[0].Velocity, velocity));
    EXPECT_TRUE(Float4Equal(p[0].Location, Float4Combine(third.Location, velocity, 1, 0.25f)));
}

TEST_F(FireFX, FireBurstOfEitherSignDoublesTheTimeStep) {
    for (const float burst : {-1.0f, 1.0f}) {
        // Both rounds share one manager, so the particles and the disabled flag of the previous
        // round have to be undone. Its burst is still set during the filling tick, but doubling a
        // time step of 0 changes nothing.
        Manager->ResetParticles();
        Manager->SetUseInterval(false);
        Manager->SetMaxParticles(1);
        Manager->SetDisabled(false);
        Manager->Tick(TTickTimes{0, 0});
        Manager->SetDisabled(true);
        Manager->Particles()[0].TimeLeft = 1;
        Manager->SetFireBurst(burst);
        Manager->Tick(TTickTimes{0.125, 0});
        // A step of 0.125 takes off 0.25.
        EXPECT_EQ(Manager->Particles()[0].TimeLeft, 0.75f) << burst;
    }
}

TEST_F(FireFX, IntervalBirthsFollowTheAccumulator) {
    Manager->SetParticleInterval(0.5f);
    // Each tick adds 0.125 / 0.5 = 0.25. Reaching 1 exactly gives no birth; the fifth tick gets to
    // 1.25, one particle is born and 0.25 stays for the next.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.25f};
    const int count[] = {0, 0, 0, 0, 1};
    for (int tick = 0; tick < 5; ++tick) {
        Manager->Tick(TTickTimes{0.125, 0});
        EXPECT_EQ(Manager->BirthAccumulator(), expected[tick]) << "tick " << tick;
        EXPECT_EQ(Manager->ParticleCount(), count[tick]) << "tick " << tick;
    }
}

TEST_F(FireFX, DisabledStopsBirthsAndTheAccumulator) {
    Manager->SetParticleInterval(0.5f);
    Manager->SetDisabled(true);
    const uint32_t seed = EngineRandomSeed();
    // Enabled, ten such ticks would have produced two births.
    for (int tick = 0; tick < 10; ++tick)
        Manager->Tick(TTickTimes{0.125, 0});
    EXPECT_EQ(Manager->BirthAccumulator(), 0.0f);
    EXPECT_EQ(Manager->ParticleCount(), 0);
    EXPECT_EQ(EngineRandomSeed(), seed);
}

TEST_F(FireFX, PausedOrIntervallessManagerFreezesButStillSignalsCarriers) {
    auto* fire =
        new TGLBFireFX(Sphere->Effects() ? dynamic_cast<TGLObjectEffects*>(Sphere->Effects()) : nullptr);
    fire->SetManager(Manager);
    Manager->SetUseInterval(false);
    Manager->Tick(TTickTimes{0, 0});
    // One tick gives one signal, and it carries the effect, not the manager.
    ASSERT_EQ(Sphere->Signals, std::vector<TObject*>{fire});
    const TFlameParticle before = Manager->Particles()[7];

    Manager->SetPaused(true);
    // Half a second would visibly age and move slot 7 if the pause were ignored.
    Manager->Tick(TTickTimes{0.5, 0});
    Manager->SetPaused(false);
    // An interval of 0 freezes the manager even though UseInterval is off.
    Manager->SetParticleInterval(0);
    Manager->Tick(TTickTimes{0.5, 0});
    // The two frozen ticks signalled as well.
    EXPECT_EQ(Sphere->Signals.size(), 3u);
    EXPECT_EQ(Manager->ParticleCount(), 256);
    ExpectSameParticle(Manager->Particles()[7], before, 7);
}

TEST_F(FireFX, CapacityChangesKeepTheFirstParticles) {
    Manager->SetUseInterval(false);
    Manager->SetMaxParticles(100);
    Manager->Tick(TTickTimes{0, 0});
    // Slot 9 is the last one to survive the cut to ten.
    const TFlameParticle slot9 = Manager->Particles()[9];
    Manager->SetMaxParticles(10);
    EXPECT_EQ(Manager->ParticleCount(), 10);
    ExpectSameParticle(Manager->Particles()[9], slot9, 9);

    // Negative capacities become 0, and a tick then neither gives birth nor draws random values.
    Manager->SetMaxParticles(-5);
    EXPECT_EQ(Manager->MaxParticles(), 0);
    EXPECT_EQ(Manager->ParticleCount(), 0);
    const uint32_t seed = EngineRandomSeed();
    Manager->Tick(TTickTimes{1, 0});
    EXPECT_EQ(Manager->ParticleCount(), 0);
    EXPECT_EQ(EngineRandomSeed(), seed);
}

TEST_F(FireFX, ColourSettersRemoveEveryParticle) {
    Manager->SetUseInterval(false);
    Manager->Tick(TTickTimes{0, 0});
    TGLColor red(nullptr);
    red.InitColor(TFloat4{1, 0, 0, 1});
    Manager->SetOuterColor(Manager->OuterColor()); // its own object: nothing happens
    EXPECT_EQ(Manager->ParticleCount(), 256);
    Manager->SetOuterColor(&red);
    EXPECT_EQ(Manager->ParticleCount(), 0);
    EXPECT_TRUE(Float4Equal(Manager->OuterColor()->RgbaRef(), TFloat4{1, 0, 0, 1}));
    // Fills the set again so that the inner colour has something to remove.
    Manager->Tick(TTickTimes{0, 0});
    EXPECT_EQ(Manager->ParticleCount(), 256);
    Manager->SetInnerColor(&red);
    EXPECT_EQ(Manager->ParticleCount(), 0);
}

TEST_F(FireFX, AFreedReferenceMovesBirthsToTheOrigin) {
    auto* elsewhere = new TRecordingNode(nullptr); // not owned by the manager's owner
    elsewhere->Position()->SetPoint3(100, 100, 100);
    Manager->SetReference(elsewhere);
    // The manager has to learn of the deletion and drop its pointer, or the next births would read
    // a freed node.
    delete elsewhere;
    EXPECT_EQ(Manager->Reference(), nullptr);
    Manager->SetMaxParticles(20);
    Manager->SetUseInterval(false);
    Manager->Tick(TTickTimes{0, 0});
    for (int i = 0; i < 20; ++i) {
        // With radius 1 a birth at the origin stays within 1 of height 0; around the old reference
        // it would be near 100.
        EXPECT_LE(std::fabs(Manager->Particles()[i].Location.Y), 1.0f);
        EXPECT_EQ(Manager->Particles()[i].Location.W, 1.0f);
    }
}

TEST_F(FireFX, TheCadencerTicksItsSubscribedManagerUntilItGoes) {
    auto* cadencer = new TGLCadencer(&Form);
    // In manual mode the test decides when a step happens, by calling Advance.
    cadencer->SetMode(TGLCadencerMode::cmManual);
    test::TFakePropertyReader reader;
    reader.Reference = cadencer;
    ASSERT_TRUE(Manager->ReadProperty("Cadencer", reader));
    EXPECT_EQ(Manager->Cadencer(), cadencer);
    EXPECT_EQ(cadencer->SubscriberCount(), 1);
    Manager->SetUseInterval(false);
    cadencer->Advance();
    EXPECT_EQ(Manager->ParticleCount(), 256);

    auto* other = new TGLCadencer(&Form);
    // Switching cadencers must end the old subscription, otherwise the manager would be ticked by
    // both.
    Manager->SetCadencer(other);
    EXPECT_EQ(cadencer->SubscriberCount(), 0);
    EXPECT_EQ(other->SubscriberCount(), 1);
    delete other;
    EXPECT_EQ(Manager->Cadencer(), nullptr);

    reader.Reference = Sphere;
    EXPECT_THROW(Manager->ReadProperty("Cadencer", reader), EReadError);
}

TEST_F(FireFX, DestroyingTheCarrierNodeUnbindsItsEffect) {
    auto* carrier = new TRecordingNode(&Form);
    auto* fire = new TGLBFireFX(dynamic_cast<TGLObjectEffects*>(carrier->Effects()));
    fire->SetManager(Manager);
    delete carrier;
    EXPECT_TRUE(Manager->AttachedEffects().empty());
    // A tick signals the carriers of the attached effects, so an entry left behind would lead it
    // to the deleted node.
    Manager->Tick(TTickTimes{0, 0});
}

} // namespace
} // namespace vorlgl
