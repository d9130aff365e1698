/*
 * Checks the light node and the way a scene numbers its lights and sends them to OpenGL. Lights
 * take one of the scene's eight entries when they are added under its root, and SendLights walks
 * these entries, so most tests add lights, place them and then compare the complete call log. The
 * expected logs are put together from small blocks, because the order of the calls matters as much
 * as their values. Other tests count redraw requests on a fake buffer, or read lights from text
 * and from single properties.
 */
#include "scene/light.h"

#include "base/exceptions.h"
#include "scene/scene.h"
#include "scene_fixtures.h"
#include "stream/class_registry.h"
#include "stream/text_reader.h"
#include "support/fake_property_reader.h"
#include "support/fake_scene_buffer.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using test::ExpectDrawsItsChildrenButNeverItself;
using test::ExpectFloat4;
using test::TFakePropertyReader;
using test::TFakeSceneBuffer;
using test::TTestNode;
using TLines = std::vector<std::string>;

// Flattens the matrix row by row into the sixteen numbers the recorder logs for glMultMatrixf. The
// translation is in row 3, so it ends up in elements 12 to 14, where OpenGL's column-major layout
// expects it.
Values MatrixValues(const TFloat4x4& AMatrix) {
    std::vector<double> values;
    for (const auto& row : AMatrix.M)
        for (float v : row)
            values.push_back(v);
    return Values(values);
}

// The matrix expected for a light that sits directly under an object root that has not been moved.
const Values Identity = MatrixValues(Float4x4Identity);

/// The lines SendLights sends for light ALight (GL_LIGHT0 + its entry) after the position and the
/// colours, at the default colours and attenuations.
TLines Attenuations(GLenum ALight) {
    // The vector form of the call is expected even though each attenuation is a single number. The
    // recorder logs the function's name, so sending the same value through glLightf would not
    // match.
    return {Call("glLightfv", ALight, GL_CONSTANT_ATTENUATION, Values{1}),
            Call("glLightfv", ALight, GL_LINEAR_ATTENUATION, Values{0}),
            Call("glLightfv", ALight, GL_QUADRATIC_ATTENUATION, Values{0})};
}

// Black ambient, white diffuse and black specular, each with alpha 1, in the order they are sent.
// A test that changes a light's colours cannot use this block.
TLines DefaultColours(GLenum ALight) {
    return {Call("glLightfv", ALight, GL_AMBIENT, Values{0, 0, 0, 1}),
            Call("glLightfv", ALight, GL_DIFFUSE, Values{1, 1, 1, 1}),
            Call("glLightfv", ALight, GL_SPECULAR, Values{0, 0, 0, 1})};
}

// Joins blocks of expected calls. The left side is taken by value, so the result is built in a
// copy and neither operand changes.
TLines operator+(TLines A, const TLines& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

/// A scene with one buffer attached, so that redraw requests can be counted.
class LightFixture : public ::testing::Test {
protected:
    // The buffer is attached before a test adds lights, so adding them may already count as
    // changes; tests that count set the counter to zero first.
    LightFixture() { Scene.AttachBuffer(&Buffer); }
    ~LightFixture() override { Scene.DetachBuffer(&Buffer); }

    TGLLightSource* AddLight(TGLBaseSceneObject* AParent) { return AParent->CreateChild<TGLLightSource>(); }

    // Declared before Scene so that it is destroyed after it. The destructor has also detached it
    // by then.
    TFakeSceneBuffer Buffer;
    TGLScene Scene{nullptr};
};

// ---------------------------------------------------------------------------------------------------
// Fields and setters

TEST(LightSource, StartsAsAWhiteSpotWithoutCone) {
    TGLLightSource light(nullptr);
    // Zero means that the light has no entry. It cannot be mistaken for a real number, because
    // GL_LIGHT0 is itself not zero.
    EXPECT_EQ(light.GLLightNumber(), 0u);
    // Spot direction and node direction are separate vectors with opposite defaults: this one
    // points down minus Z, the node's Direction down plus Z.
    ExpectFloat4(light.SpotDirection()->Value(), {0, 0, -1, 0});
    EXPECT_EQ(light.SpotDirection()->Kind(), TCoordinatesKind::ckVector);
    EXPECT_EQ(light.SpotExponent(), 0.0f);
    EXPECT_EQ(light.SpotCutOff(), 180.0f);
    EXPECT_EQ(light.ConstAttenuation(), 1.0f);
    EXPECT_EQ(light.LinearAttenuation(), 0.0f);
    EXPECT_EQ(light.QuadraticAttenuation(), 0.0f);
    EXPECT_TRUE(light.Shining());
    ExpectFloat4(light.Ambient()->RgbaRef(), {0, 0, 0, 1});
    ExpectFloat4(light.Diffuse()->RgbaRef(), {1, 1, 1, 1});
    ExpectFloat4(light.Specular()->RgbaRef(), {0, 0, 0, 1});
    EXPECT_EQ(light.LightStyle(), TLightStyle::lsSpot);
    ExpectFloat4(light.Position()->Value(), {0, 0, 0, 1});
    ExpectFloat4(light.Direction()->Value(), {0, 0, 1, 0});
    EXPECT_EQ(light.ClassName(), "TGLLightSource");
}

TEST_F(LightFixture, ScalarSettersSignalOnlyRealChanges) {
    TGLLightSource* light = AddLight(Scene.ObjectRoot());
    struct Case {
        const char* Name;
        void (*Set)(TGLLightSource&);
        bool (*Check)(const TGLLightSource&);
    };
    // All cases run on the same light, one after the other. This works because each of them
    // changes a different property away from its default, so the first Set is a real change every
    // time.
    const Case cases[] = {
        {"Shining", [](TGLLightSource& l) { l.SetShining(false); },
         [](const TGLLightSource& l) { return !l.Shining(); }},
        {"SpotExponent", [](TGLLightSource& l) { l.SetSpotExponent(4); },
         [](const TGLLightSource& l) { return l.SpotExponent() == 4.0f; }},
        {"SpotCutOff", [](TGLLightSource& l) { l.SetSpotCutOff(30); },
         [](const TGLLightSource& l) { return l.SpotCutOff() == 30.0f; }},
        {"LightStyle", [](TGLLightSource& l) { l.SetLightStyle(TLightStyle::lsParallel); },
         [](const TGLLightSource& l) { return l.LightStyle() == TLightStyle::lsParallel; }},
        {"ConstAttenuation", [](TGLLightSource& l) { l.SetConstAttenuation(0.5f); },
         [](const TGLLightSource& l) { return l.ConstAttenuation() == 0.5f; }},
        {"LinearAttenuation", [](TGLLightSource& l) { l.SetLinearAttenuation(0.25f); },
         [](const TGLLightSource& l) { return l.LinearAttenuation() == 0.25f; }},
        {"QuadraticAttenuation", [](TGLLightSource& l) { l.SetQuadraticAttenuation(0.125f); },
         [](const TGLLightSource& l) { return l.QuadraticAttenuation() == 0.125f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Buffer.Changes = 0;
        c.Set(*light);
        EXPECT_TRUE(c.Check(*light));
        EXPECT_EQ(Buffer.Changes, 1);
        // The counter is not reset between the two calls, so it staying at 1 shows that the
        // repeated value was ignored.
        c.Set(*light);
        EXPECT_EQ(Buffer.Changes, 1) << "the same value again";
    }
}

TEST_F(LightFixture, ASpotDirectionIsAlwaysStoredAsAVector) {
    TGLLightSource* light = AddLight(Scene.ObjectRoot());
    // A new node's matrix may still be marked stale. Rebuilding it first ties the flag checked
    // below to the spot direction.
    light->RebuildNodeMatrix();
    Buffer.Changes = 0;
    // The source is deliberately a point with w = 1. The light has to store w = 0, and the
    // caller's object must keep its own w, as the last check confirms.
    TGLCoordinates source(nullptr, TCoordinatesKind::ckPoint, {1, 2, 3, 1});
    light->SetSpotDirection(&source);
    ExpectFloat4(light->SpotDirection()->Value(), {1, 2, 3, 0});
    EXPECT_TRUE(light->ChangeFlags().Contains(TGLObjectChange::MatrixStale))
        << "a spot direction change reaches the light like a position change";
    EXPECT_EQ(Buffer.Changes, 2) << "once through the coordinates, once by the light";
    ExpectFloat4(source.Value(), {1, 2, 3, 1});
}

TEST_F(LightFixture, AssignedColoursAreCopiedAndSignal) {
    TGLLightSource* light = AddLight(Scene.ObjectRoot());
    TGLColor colour(nullptr);
    colour.InitColor({0.25f, 0.5f, 0.75f, 0.5f});
    struct Case {
        const char* Name;
        void (TGLLightSource::*Set)(const TGLColor*);
        TGLColor* (TGLLightSource::*Get)() const;
    };
    // Pointers to members let one loop cover all three colours, so a setter that wrote into the
    // wrong colour would fail under its own trace name.
    for (const Case& c : {Case{"Ambient", &TGLLightSource::SetAmbient, &TGLLightSource::Ambient},
                          Case{"Diffuse", &TGLLightSource::SetDiffuse, &TGLLightSource::Diffuse},
                          Case{"Specular", &TGLLightSource::SetSpecular, &TGLLightSource::Specular}}) {
        SCOPED_TRACE(c.Name);
        Buffer.Changes = 0;
        (light->*c.Set)(&colour);
        TGLColor* own = (light->*c.Get)();
        // The light keeps its own colour object and copies the values into it. The local colour
        // can therefore go out of scope, and the owner of the light's colour remains the light.
        EXPECT_NE(own, &colour);
        EXPECT_EQ(own->Owner(), light);
        ExpectFloat4(own->RgbaRef(), {0.25f, 0.5f, 0.75f, 0.5f});
        // Only a lower bound is checked: a colour assignment has to ask for at least one redraw,
        // but may ask for more.
        EXPECT_GE(Buffer.Changes, 1);
    }
}

TEST_F(LightFixture, SettersSignalNothingWhileLoading) {
    TGLLightSource* light = AddLight(Scene.ObjectRoot());
    Buffer.Changes = 0;
    // From here until Loaded, values arrive through the property reader, through a nested path and
    // through a direct setter. All three routes have to store without asking for a redraw.
    light->BeginLoading();
    TFakePropertyReader reader;
    reader.Float = 45;
    EXPECT_TRUE(light->ReadProperty("SpotCutOff", reader));
    reader.Ident = "lsOmni";
    EXPECT_TRUE(light->ReadProperty("LightStyle", reader));
    reader.Binary = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f};
    EXPECT_TRUE(test::ReadPropertyPath(light, "Diffuse.Color", reader));
    TGLCoordinates direction(nullptr, TCoordinatesKind::ckVector, {0, -1, 0, 0});
    light->SetSpotDirection(&direction);
    // Checked before Loaded, so it covers only the period of loading itself.
    EXPECT_EQ(Buffer.Changes, 0);
    EXPECT_EQ(light->SpotCutOff(), 45.0f);
    EXPECT_EQ(light->LightStyle(), TLightStyle::lsOmni);
    ExpectFloat4(light->Diffuse()->RgbaRef(), {1, 0, 0, 1});
    light->Loaded();
}

// ---------------------------------------------------------------------------------------------------
// Sending the lights

TEST(LightDescription, TheScenesOmniLightIsReadAndSentEveryFrame) {
    TClassRegistry registry;
    registry.RegisterComponentClass<TGLScene>("TGLScene");
    registry.RegisterComponentClass<TGLLightSource>("TGLLightSource");
    TComponent form(nullptr);
    ReadComponentText(&form, R"(object Form1: TComponent
  object GLScene1: TGLScene
    object GLLightSource3: TGLLightSource
      ConstAttenuation = 1.0
      Position.Coordinates = {
        0000C0400000C040000000400000803F}
      LightStyle = lsOmni
      SpotCutOff = 180.0
    end
  end
end
)",
                      registry);
    auto* scene = dynamic_cast<TGLScene*>(form.FindComponent("GLScene1"));
    auto* light = dynamic_cast<TGLLightSource*>(form.FindComponent("GLLightSource3"));
    ASSERT_TRUE(scene && light);
    EXPECT_EQ(light->Parent(), scene->ObjectRoot());
    // Reading the light from text gives it an entry just as adding it in code does: the first
    // light gets entry 0 and with it the number GL_LIGHT0.
    EXPECT_EQ(scene->LightSlots()[0], light);
    EXPECT_EQ(light->GLLightNumber(), GLenum(GL_LIGHT0));

    TGLRecorder gl;
    scene->SendLights(8);
    // The outer push is popped and pushed again after a light is enabled, so each light's matrix
    // is applied to the view matrix and not on top of the previous light's. OpenGL transforms a
    // position by the matrix current at the time of the call, hence glMultMatrixf before
    // GL_POSITION. An omni light sends its cutoff through glLightf and no spot direction or
    // exponent. Unused entries are disabled, as they could otherwise keep shining from an earlier
    // frame.
    const TLines expected =
        TLines{Call("glPushMatrix"),
               Call("glEnable", GL_LIGHT0),
               Call("glPopMatrix"),
               Call("glPushMatrix"),
               Call("glMultMatrixf", Identity),
               Call("glLightfv", GL_LIGHT0, GL_POSITION, Values{6, 6, 2, 1})} +
        DefaultColours(GL_LIGHT0) + TLines{Call("glLightf", GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f)} +
        Attenuations(GL_LIGHT0) +
        TLines{Call("glDisable", GL_LIGHT1), Call("glDisable", GL_LIGHT2), Call("glDisable", GL_LIGHT3),
               Call("glDisable", GL_LIGHT4), Call("glDisable", GL_LIGHT5), Call("glDisable", GL_LIGHT6),
               Call("glDisable", GL_LIGHT7), Call("glPopMatrix")};
    EXPECT_EQ(gl.Log(), expected);
    // The stack is back at its starting depth of 1, so each push was matched by a pop.
    EXPECT_EQ(gl.MatrixDepth(GL_MODELVIEW), 1);
}

TEST_F(LightFixture, OnlyEntriesBelowTheImplementationsLimitAreTouched) {
    TGLLightSource* light = AddLight(Scene.ObjectRoot());
    // With its only light off, the scene has nothing but disable calls to send, which makes the
    // number of entries it touches easy to count.
    light->SetShining(false);
    struct Case {
        int MaxLights;
        int Touched;
    };
    // The number of entries touched is the limit clamped to the range 0 to 8: -1 gives 0, and 32
    // gives 8 because the scene has no more entries than that. Even with none touched, the push
    // and pop are still sent.
    for (const Case& c : {Case{8, 8}, Case{3, 3}, Case{1, 1}, Case{0, 0}, Case{-1, 0}, Case{32, 8}}) {
        SCOPED_TRACE(c.MaxLights);
        TGLRecorder gl;
        Scene.SendLights(c.MaxLights);
        TLines expected{Call("glPushMatrix")};
        for (int i = 0; i < c.Touched; ++i)
            expected.push_back(Call("glDisable", GL_LIGHT0 + i));
        expected.push_back(Call("glPopMatrix"));
        EXPECT_EQ(gl.Log(), expected) << "a light that does not shine is only switched off";
    }
}

struct SpotCase {
    const char* Name;
    float CutOff;
    // False for a cutoff of 180, the OpenGL value for a light that spreads evenly in all
    // directions; spot direction and exponent are then left out.
    bool SendsDirection;
};

// Combines the scene fixture with a parameter. WithParamInterface is used because the fixture
// already derives from testing::Test, which TestWithParam would bring in a second time.
class LightSpot : public LightFixture, public ::testing::WithParamInterface<SpotCase> {};

TEST_P(LightSpot, SendsDirectionAndExponentOnlyForARealCone) {
    const SpotCase& c = GetParam();
    // The spot direction is given in the parent's frame: the parent's matrix is loaded, the
    // direction sent as stored.
    auto* parent = Scene.ObjectRoot()->CreateChild<TTestNode>();
    // Moving and turning the parent makes its world matrix differ from the identity, so sending
    // the wrong matrix shows up in the log.
    parent->Position()->SetPoint3(10, 0, 0);
    parent->SetTurnAngle(90);
    TGLLightSource* light = AddLight(parent);
    light->Position()->SetPoint3(1, 2, 3);
    TGLCoordinates direction(nullptr, TCoordinatesKind::ckVector, {0, -1, 0, 0});
    light->SetSpotDirection(&direction);
    // Set in both cases, so that leaving the exponent out for a cutoff of 180 is a decision of the
    // sending code and not the result of a default value.
    light->SetSpotExponent(5);
    light->SetSpotCutOff(c.CutOff);

    TGLRecorder gl;
    Scene.SendLights(1);
    // The position goes out as the stored (1, 2, 3) with w = 1, because the parent's matrix
    // already does the rest. Unlike an omni light, a spot sends its cutoff through glLightfv, and
    // it does so with or without a cone.
    TLines expected = TLines{Call("glPushMatrix"),
                             Call("glEnable", GL_LIGHT0),
                             Call("glPopMatrix"),
                             Call("glPushMatrix"),
                             Call("glMultMatrixf", MatrixValues(parent->WorldMatrix())),
                             Call("glLightfv", GL_LIGHT0, GL_POSITION, Values{1, 2, 3, 1})} +
                      DefaultColours(GL_LIGHT0);
    // Direction and exponent belong between the colours and the cutoff. The direction is sent as
    // three numbers, without its w.
    if (c.SendsDirection)
        expected = expected + TLines{Call("glLightfv", GL_LIGHT0, GL_SPOT_DIRECTION, Values{0, -1, 0}),
                                     Call("glLightfv", GL_LIGHT0, GL_SPOT_EXPONENT, Values{5})};
    expected = expected + TLines{Call("glLightfv", GL_LIGHT0, GL_SPOT_CUTOFF, Values{c.CutOff})} +
               Attenuations(GL_LIGHT0) + TLines{Call("glPopMatrix")};
    EXPECT_EQ(gl.Log(), expected);
}

INSTANTIATE_TEST_SUITE_P(LightSource, LightSpot,
                         ::testing::Values(SpotCase{"NoCone", 180, false}, SpotCase{"Cone30", 30, true}),
                         [](const ::testing::TestParamInfo<SpotCase>& AInfo) { return AInfo.param.Name; });

TEST_F(LightFixture, AParallelLightShinesAlongItsSpotDirectionTurnedByItsOwnMatrix) {
    TGLLightSource* light = AddLight(Scene.ObjectRoot());
    light->SetLightStyle(TLightStyle::lsParallel);
    light->Position()->SetPoint3(4, 5, 6);
    light->SetPitchAngle(30);
    // Exponent and cutoff are given values here only to show that a parallel light sends neither.
    light->SetSpotExponent(5);
    light->SetSpotCutOff(30);
    TGLRecorder gl;
    Scene.SendLights(1);
    // The light's own world matrix is loaded, not its parent's, so the pitch turns the direction.
    // The default spot direction (0, 0, -1) goes out as GL_POSITION with w = 0, which OpenGL
    // treats as a direction; the translation (4, 5, 6) in the matrix therefore has no effect on
    // it.
    const TLines expected = TLines{Call("glPushMatrix"),
                                   Call("glEnable", GL_LIGHT0),
                                   Call("glPopMatrix"),
                                   Call("glPushMatrix"),
                                   Call("glMultMatrixf", MatrixValues(light->WorldMatrix())),
                                   Call("glLightfv", GL_LIGHT0, GL_POSITION, Values{0, 0, -1, 0})} +
                            DefaultColours(GL_LIGHT0) + Attenuations(GL_LIGHT0) + TLines{Call("glPopMatrix")};
    EXPECT_EQ(gl.Log(), expected);
    EXPECT_EQ(light->WorldMatrix().M[3][0], 4.0f) << "the light's own placement is what turns it";
}

TEST_F(LightFixture, APointLightFollowsItsParentButNotItsOwnOrientation) {
    auto* parent = Scene.ObjectRoot()->CreateChild<TTestNode>();
    TGLLightSource* light = AddLight(parent);
    light->SetLightStyle(TLightStyle::lsOmni);
    light->Position()->SetPoint3(6, 6, 2);
    // Each call uses a new recorder, so the returned log holds exactly one send and two logs can
    // be compared as a whole.
    auto sent = [&] {
        TGLRecorder gl;
        Scene.SendLights(1);
        return gl.Log();
    };
    const TLines before = sent();
    // Index 4 is the matrix call, after push, enable, pop and push; index 5 is the position.
    EXPECT_EQ(before[4], Call("glMultMatrixf", Identity));

    light->SetPitchAngle(40);
    light->SetTurnAngle(-25);
    EXPECT_EQ(sent(), before) << "Direction and Up play no part for a point light";

    // Moving the parent may change only the matrix. The position must still be the stored (6, 6,
    // 2), or the parent's offset would be applied twice.
    parent->Position()->SetPoint3(10, 20, 30);
    const TLines moved = sent();
    TFloat4x4 translated = Float4x4Identity;
    translated.M[3][0] = 10;
    translated.M[3][1] = 20;
    translated.M[3][2] = 30;
    EXPECT_EQ(moved[4], Call("glMultMatrixf", MatrixValues(translated)));
    EXPECT_EQ(moved[5], Call("glLightfv", GL_LIGHT0, GL_POSITION, Values{6, 6, 2, 1}));
}

TEST_F(LightFixture, ANinthLightIsNeverNumberedNorSent) {
    std::vector<TGLLightSource*> lights;
    for (int i = 0; i < 9; ++i) {
        lights.push_back(AddLight(Scene.ObjectRoot()));
        // Each light gets its index as its x coordinate, which lets the log show which light was
        // sent under which number.
        lights.back()->Position()->SetPoint3(float(i), 0, 0);
    }
    EXPECT_EQ(lights[8]->GLLightNumber(), 0u);
    TGLRecorder gl;
    Scene.SendLights(8);
    TLines positions;
    for (int i = 0; i < 8; ++i)
        positions.push_back(Call("glLightfv", GL_LIGHT0 + i, GL_POSITION, Values{double(i), 0, 0, 1}));
    // Filters the log down to positions: argument 0 of glLightfv is the light and argument 1 the
    // parameter being set. Comparing the lists in order also proves that entry i holds light i.
    TLines sentPositions;
    for (const TGLCall* call : gl.CallsOf("glLightfv"))
        if (call->Args[1].Number == GL_POSITION)
            sentPositions.push_back(call->Text);
    EXPECT_EQ(sentPositions, positions);
    EXPECT_EQ(gl.Count("glEnable"), 8);
    // All eight entries are in use and shining, so none is left to disable.
    EXPECT_EQ(gl.Count("glDisable"), 0);
    EXPECT_EQ(gl.MatrixDepth(GL_MODELVIEW), 1);

    // Once an entry is free, the next light added takes it.
    delete lights[2];
    // This light is already under the root, but appending it again counts as adding it, so it now
    // takes the entry that lights[2] gave up.
    Scene.ObjectRoot()->AppendChild(lights[8]);
    EXPECT_EQ(lights[8]->GLLightNumber(), GLenum(GL_LIGHT2));
}

TEST_F(LightFixture, ALightDestroyedDirectlyOrMovedAwayFreesExactlyItsOwnEntry) {
    // A light leaving its parent from its own destructor is no longer a light by then: the scene
    // finds its entry by the address it kept when the light was whole.
    std::vector<TGLLightSource*> lights;
    for (int i = 0; i < 4; ++i)
        lights.push_back(AddLight(Scene.ObjectRoot()));
    // The light is deleted directly, without being removed from its parent first. Its entry has to
    // become null and the others must stay where they are, as their OpenGL numbers depend on their
    // position.
    delete lights[1];
    TGLScene other{nullptr};
    other.ObjectRoot()->AppendChild(lights[3]);
    // A reference rather than a copy, so the checks further down also see the entry taken by the
    // light added later.
    const auto& slots = Scene.LightSlots();
    EXPECT_EQ(slots[0], lights[0]);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(slots[2], lights[2]);
    EXPECT_EQ(slots[3], nullptr);
    // Numbering belongs to each scene: the light that had entry 3 here gets entry 0 in the other
    // scene.
    EXPECT_EQ(other.LightSlots()[0], lights[3]);
    // The freed entries are taken again, lowest first.
    TGLLightSource* next = AddLight(Scene.ObjectRoot());
    // Entries 1 and 3 are both free at this point, and the lower one is chosen.
    EXPECT_EQ(next->GLLightNumber(), GLenum(GL_LIGHT1));
    EXPECT_EQ(slots[1], next);
    delete lights[3];
    EXPECT_EQ(other.LightSlots()[0], nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Drawing and publishing

TEST_F(LightFixture, DrawsItsChildrenButNeverItself) {
    TGLLightSource* light = AddLight(Scene.ObjectRoot());
    light->CreateChild<TTestNode>();
    TRenderContextInfo rci{};
    rci.Sorting = TGLObjectsSorting::osNone;
    rci.Culling = TGLVisibilityCulling::vcNone;
    {
        // The extra scope ends this recorder before the helper below draws the light.
        TGLRecorder gl;
        // A light has no geometry of its own: it reports list 0, and asking for the list must not
        // make OpenGL create, compile or call one.
        EXPECT_EQ(light->CompiledList(rci), 0u);
        EXPECT_EQ(gl.Log({"glLoadName", "glCallList", "glNewList", "glGenLists"}), TLines{});
    }
    ExpectDrawsItsChildrenButNeverItself(*light, rci);
}

TEST(LightDescription, PublishesItsPropertiesButNotTheNodesOrientation) {
    TGLLightSource light(nullptr);
    TFakePropertyReader reader;
    struct FloatCase {
        const char* Name;
        float (TGLLightSource::*Get)() const;
    };
    // 0.75 has an exact float32 form, so the value read as a double can be compared without a
    // tolerance.
    reader.Float = 0.75;
    for (const FloatCase& c : {FloatCase{"ConstAttenuation", &TGLLightSource::ConstAttenuation},
                               FloatCase{"LinearAttenuation", &TGLLightSource::LinearAttenuation},
                               FloatCase{"QuadraticAttenuation", &TGLLightSource::QuadraticAttenuation},
                               FloatCase{"SpotCutOff", &TGLLightSource::SpotCutOff},
                               FloatCase{"SpotExponent", &TGLLightSource::SpotExponent},
                               FloatCase{"TagFloat", &TGLLightSource::TagFloat}}) {
        EXPECT_TRUE(light.ReadProperty(c.Name, reader)) << c.Name;
        EXPECT_EQ((light.*c.Get)(), 0.75f) << c.Name;
    }
    reader.Boolean = false;
    EXPECT_TRUE(light.ReadProperty("Shining", reader));
    EXPECT_FALSE(light.Shining());
    reader.Ident = "lsParallel";
    EXPECT_TRUE(light.ReadProperty("LightStyle", reader));
    EXPECT_EQ(light.LightStyle(), TLightStyle::lsParallel);
    reader.Ident = "lsArea";
    // An unknown style name throws instead of returning false, because the property itself is
    // published and only its value is wrong.
    EXPECT_THROW(light.ReadProperty("LightStyle", reader), EReadError);

    // The same four numbers serve positions, directions and colours. The spot direction keeps w =
    // 1 when read this way, whereas SetSpotDirection would have stored 0.
    reader.Binary = {0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x3f};
    for (const char* path : {"Position.Coordinates", "SpotDirection.Coordinates", "Ambient.Color",
                             "Diffuse.Color", "Specular.Color"})
        EXPECT_TRUE(test::ReadPropertyPath(&light, path, reader)) << path;
    // Stored values are taken as they are.
    ExpectFloat4(light.SpotDirection()->Value(), {1, 2, 3, 1});
    ExpectFloat4(light.Specular()->RgbaRef(), {1, 2, 3, 1});
    // Published objects are looked up by name here, plain values in the loop after it. A light
    // takes its orientation from neither, so a description that sets one of these names is not
    // accepted.
    for (const char* name : {"Direction", "Up", "Scale", "Material"})
        EXPECT_EQ(light.PublishedObject(name), nullptr) << name;
    for (const char* name : {"PitchAngle", "TurnAngle", "RollAngle", "Visible"})
        EXPECT_FALSE(light.ReadProperty(name, reader)) << name;
}

// The created component has no owner, so the unique_ptr frees it. The cast shows that the name
// leads to the light class and not merely to some component.
TEST(LightDescription, RegistersItsClassByName) {
    RegisterSceneClasses();
    const TComponentFactory* factory = GlobalClassRegistry().Find("TGLLightSource");
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<TComponent> created((*factory)(nullptr));
    EXPECT_NE(dynamic_cast<TGLLightSource*>(created.get()), nullptr);
}

} // namespace
} // namespace vorlgl
