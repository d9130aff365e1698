/*
 * The tests apply a node's material to a frame record and check three things together: the OpenGL
 * calls logged, the feature bits and suppression counts left in the record, and the notices sent
 * to the owning node. Applying reads the record to skip calls for features already in the wanted
 * state, so each test chooses its starting bits to fit. Unapplying with the same record then
 * undoes lighting, fog and texture coordinate generation. The last tests cover change notices,
 * copying, and reading the published properties by path.
 */
#include "base/exceptions.h"
#include "gl/gl_state.h"
#include "gl/render_context_info.h"
#include "scene/scene_object.h"
#include "support/fake_context.h"
#include "support/fake_property_reader.h"
#include "support/gl_recorder.h"
#include "support/picture_fixtures.h"
#include "texture/material.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using Lines = std::vector<std::string>;

/// A node that records what it is told, and draws nothing.
class TProbeNode : public TGLSceneObject {
public:
    explicit TProbeNode(TComponent* AOwner) : TGLSceneObject(AOwner) {}
    VORLGL_CLASS_NAME(TProbeNode)
    void SignalChange(TObject* Sender) override {
        // Recorded before the base class handles the change, so the list keeps the order in which
        // the notices arrived.
        Senders.push_back(Sender);
        TGLSceneObject::SignalChange(Sender);
    }
    std::vector<TObject*> Senders;
};

// A material on a node, a current (fake) context and the recording table; the context's state caches
// start in their known state and the log empty.
class MaterialTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the recorder and the active context
    // exist before the resets. The log is cleared last to drop whatever the resets sent.
    MaterialTest() {
        ResetFaceMaterials();
        ResetPolygonModes();
        ResetTextureBindings();
        MapTexCoordsOff();
        Gl.ClearLog();
    }
    // Texture coordinate mapping is state shared beyond the fixture, and a textured test leaves it
    // on. Switching it off here keeps it from reaching the next test.
    ~MaterialTest() override { MapTexCoordsOff(); }
    TGLMaterial* Material() { return Node.Material(); }
    /// A frame record with these features on.
    static TRenderContextInfo Rci(std::initializer_list<int> AFeatures, bool AFaceCullingMode = true) {
        // Value initialisation starts the record with no features on and both suppression counts
        // at zero, which the count checks rely on.
        TRenderContextInfo rci{};
        for (int feature : AFeatures)
            rci.EnabledFeatures.Bits |= 1u << feature;
        // Stands for the buffer's own culling choice, which a material follows only when its
        // culling is set to the buffer default.
        rci.FaceCullingMode = AFaceCullingMode;
        return rci;
    }

    // The declaration order matters: members are destroyed in reverse, so the node and its
    // material go first, while the context is still active and the recorder still exists.
    TGLRecorder Gl;
    test::TFakeContext Context;
    test::TActiveContext Active{Context};
    TProbeNode Node{nullptr};
};

// Calls expected when a default material is applied lit to the front face after the fixture's
// resets. There is no shininess call, because the reset already made 0 the known value.
Lines FrontLit() {
    return {Call("glMaterialfv", GL_FRONT, GL_EMISSION, Values{0, 0, 0, 1}),
            Call("glMaterialfv", GL_FRONT, GL_AMBIENT, Values{0.2f, 0.2f, 0.2f, 1}),
            Call("glMaterialfv", GL_FRONT, GL_DIFFUSE, Values{0.8f, 0.8f, 0.8f, 1}),
            Call("glMaterialfv", GL_FRONT, GL_SPECULAR, Values{0, 0, 0, 1}),
            Call("glPolygonMode", GL_FRONT, GL_FILL)};
}

TEST_F(MaterialTest, NewMaterialDrawsUntextured) {
    EXPECT_TRUE(Material()->Texture()->Disabled());
    EXPECT_FALSE(Material()->HasBackProperties());
    // Blending and 2D texturing start switched on, as if an earlier node had left them so. An
    // opaque, untextured material must then turn both off, which gives the two disable calls.
    TRenderContextInfo rci = Rci({gfLighting, gfCullFace, gfBlend, gfTexture2D});
    // Mapping is switched on first so that the later check proves that applying the material
    // turned it off.
    MapTexCoordsMain();
    Material()->ApplyMaterial(rci);
    Lines expected = FrontLit();
    expected.push_back(Call("glDisable", GL_BLEND));
    expected.push_back(Call("glDisable", GL_TEXTURE_2D));
    EXPECT_EQ(Gl.Log(), expected);
    EXPECT_FALSE(TexCoordsMapped());
    EXPECT_FALSE(Material()->HasBackProperties()); // culled: the back side was never needed
    Gl.ClearLog();
    // Nothing was suppressed and no texture was applied, so there is nothing to undo: the result
    // is false and no call is made.
    EXPECT_FALSE(Material()->UnapplyMaterial(rci));
    EXPECT_TRUE(Gl.Log().empty()) << Gl.Text();
    EXPECT_EQ(Gl.LiveTextures().size(), 0u);
}

TEST_F(MaterialTest, NoLightingBracketsTheDrawing) {
    Material()->SetMaterialOptions({TMaterialOption::moNoLighting});
    TRenderContextInfo rci = Rci({gfLighting, gfCullFace});
    Material()->ApplyMaterial(rci);
    // Without lighting the diffuse colour goes out as the current colour, and no material call is
    // made. Culling is already on, so neither a culling call nor a back side appears.
    EXPECT_EQ(Gl.Log(),
              (Lines{Call("glDisable", GL_LIGHTING), Call("glColor4fv", Values{0.8f, 0.8f, 0.8f, 1}),
                     Call("glPolygonMode", GL_FRONT, GL_FILL)}));
    EXPECT_EQ(rci.LightingSuppressCount, 1);
    // The feature bit follows the OpenGL state, so whatever is drawn under this material sees
    // lighting as off.
    EXPECT_FALSE(rci.EnabledFeatures.Contains(gfLighting));

    // A nested material with the same option: lighting comes back with the outer one only.
    TProbeNode inner(nullptr);
    inner.Material()->SetMaterialOptions({TMaterialOption::moNoLighting});
    // Sets the count as if the inner material had been applied inside the outer one. Unapplying
    // the inner takes it from 2 to 1 and sends nothing, and the outer takes it from 1 to 0 and
    // enables lighting.
    rci.LightingSuppressCount = 2;
    Gl.ClearLog();
    inner.Material()->UnapplyMaterial(rci);
    EXPECT_TRUE(Gl.Log().empty()) << Gl.Text();
    Material()->UnapplyMaterial(rci);
    EXPECT_EQ(Gl.Log(), (Lines{Call("glEnable", GL_LIGHTING)}));
    EXPECT_EQ(rci.LightingSuppressCount, 0);
    // Without a suppression to undo, nothing happens.
    Gl.ClearLog();
    Material()->UnapplyMaterial(rci);
    EXPECT_TRUE(Gl.Log().empty());
}

TEST_F(MaterialTest, IgnoreFogIsCountedAndUndone) {
    Material()->SetMaterialOptions({TMaterialOption::moIgnoreFog});
    TRenderContextInfo rci = Rci({gfFog, gfCullFace});
    Material()->ApplyMaterial(rci);
    // The filter looks at disable calls alone, because the log also holds the material and polygon
    // mode calls.
    EXPECT_EQ(Gl.Log("glDisable"), (Lines{Call("glDisable", GL_FOG)}));
    EXPECT_EQ(rci.FogSuppressCount, 1);
    Gl.ClearLog();
    Material()->UnapplyMaterial(rci);
    EXPECT_EQ(Gl.Log(), (Lines{Call("glEnable", GL_FOG)}));
    // Fog that is off stays off and is not counted.
    TRenderContextInfo noFog = Rci({gfCullFace});
    Material()->ApplyMaterial(noFog);
    EXPECT_EQ(noFog.FogSuppressCount, 0);
}

// One row of the culling table. CullOn is whether culling is enabled before the material is
// applied, and BufferCulls is the buffer's choice. CullCalls lists the exact enable and disable
// calls expected, and BackSent says whether the back face gets its material.
struct CullingCase {
    const char* Name;
    bool CullOn;
    bool BufferCulls;
    TFaceCulling Culling;
    Lines CullCalls;
    bool BackSent;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const CullingCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class MaterialCulling : public MaterialTest, public ::testing::WithParamInterface<CullingCase> {};

TEST_P(MaterialCulling, CullingAndTheBackSide) {
    const CullingCase& c = GetParam();
    Material()->SetFaceCulling(c.Culling);
    // Lighting is left out of the features in both branches, which is what gives the check of the
    // lit back side its meaning.
    TRenderContextInfo rci = c.CullOn ? Rci({gfCullFace}, c.BufferCulls) : Rci({}, c.BufferCulls);
    Material()->ApplyMaterial(rci);
    EXPECT_EQ(Gl.Log({"glEnable", "glDisable"}), c.CullCalls) << Gl.Text();
    // The back side is always sent as lit, even with lighting off.
    const Lines back = Gl.Log("glMaterialfv(GL_BACK, GL_DIFFUSE, [0.8, 0.8, 0.8, 1])");
    EXPECT_EQ(back.size(), c.BackSent ? 1u : 0u) << Gl.Text();
    // The polygon mode of the back face goes with its material: both are sent when back faces can
    // be seen, and neither when they are culled.
    EXPECT_EQ(Gl.Count("glPolygonMode(GL_BACK, GL_FILL)"), c.BackSent ? 1 : 0);
}

const Lines CullOff{Call("glDisable", GL_CULL_FACE)};
const Lines CullOn{Call("glEnable", GL_CULL_FACE)};

// The material's setting, or the buffer's choice under fcBufferDefault, gives the wanted state,
// and a call is made only if the current state differs. In OnBufferDefaultBufferDoesNot, culling
// is on but the buffer wants it off, so one disable is sent and the back side follows. In OnCull
// the buffer's false is overridden, so culling stays on without a call.
INSTANTIATE_TEST_SUITE_P(
    Material, MaterialCulling,
    ::testing::Values(
        CullingCase{"OnBufferDefaultBufferCulls", true, true, TFaceCulling::fcBufferDefault, {}, false},
        CullingCase{"OnBufferDefaultBufferDoesNot", true, false, TFaceCulling::fcBufferDefault, CullOff,
                    true},
        CullingCase{"OnCull", true, false, TFaceCulling::fcCull, {}, false},
        CullingCase{"OnNoCull", true, true, TFaceCulling::fcNoCull, CullOff, true},
        CullingCase{"OffBufferDefaultBufferCulls", false, true, TFaceCulling::fcBufferDefault, CullOn, false},
        CullingCase{"OffBufferDefaultBufferDoesNot", false, false, TFaceCulling::fcBufferDefault, {}, true},
        CullingCase{"OffCull", false, false, TFaceCulling::fcCull, CullOn, false},
        CullingCase{"OffNoCull", false, true, TFaceCulling::fcNoCull, {}, true}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(MaterialTest, BlendingModes) {
    // All three applications share this record, so each one starts from the blending state the one
    // before it left. Culling is on from the start, which keeps culling calls out of the filtered
    // log.
    TRenderContextInfo rci = Rci({gfCullFace});
    Material()->SetBlendingMode(TBlendingMode::bmTransparency);
    Material()->ApplyMaterial(rci);
    Material()->SetBlendingMode(TBlendingMode::bmAdditive);
    Material()->ApplyMaterial(rci);
    Material()->SetBlendingMode(TBlendingMode::bmOpaque); // the previous node left blending on
    Material()->ApplyMaterial(rci);
    // Going from transparency to additive changes only the blend function, since blending is
    // already enabled. Opaque then disables blending and leaves the function alone.
    EXPECT_EQ(Gl.Log({"glEnable", "glDisable", "glBlendFunc"}),
              (Lines{Call("glEnable", GL_BLEND), Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                     Call("glBlendFunc", GL_SRC_ALPHA, GL_ONE), Call("glDisable", GL_BLEND)}));
    // None of the three modes may touch the alpha test function or depth writing.
    EXPECT_EQ(Gl.Count("glAlphaFunc") + Gl.Count("glDepthMask"), 0);
}

TEST_F(MaterialTest, TexturedMaterialAppliesItsTextureLastAndUnappliesIt) {
    Material()->Texture()->SetDisabled(false);
    Material()->Texture()->SetMappingMode(TGLTextureMappingMode::tmmSphere);
    TRenderContextInfo rci = Rci({gfCullFace, gfFog});
    Material()->SetMaterialOptions({TMaterialOption::moIgnoreFog});
    Material()->ApplyMaterial(rci);
    const Lines log = Gl.Log();
    const auto fog = std::find(log.begin(), log.end(), Call("glDisable", GL_FOG));
    const auto texture = std::find(log.begin(), log.end(), Call("glEnable", GL_TEXTURE_2D));
    ASSERT_NE(texture, log.end()) << Gl.Text();
    // If the fog call were missing, its iterator would be the end of the log, which is not less
    // than the texture position, so this check would fail too.
    EXPECT_LT(fog, texture) << "the texture comes after the fog suppression";
    EXPECT_EQ(log.back(), Call("glEnable", GL_TEXTURE_GEN_T));
    EXPECT_TRUE(TexCoordsMapped());
    EXPECT_EQ(Gl.Count("glTexImage2D") + Gl.Count("gluBuild2DMipmaps"), 0)
        << "an empty image uploads nothing";
    EXPECT_EQ(Gl.LiveTextures().size(), 1u) << "but its object is made and bound";
    Gl.ClearLog();
    Material()->UnapplyMaterial(rci);
    // Fog comes back before the coordinate generation is undone. R is disabled along with S and T,
    // although T was the last one enabled. Texturing itself stays enabled, and a later untextured
    // material turns it off.
    EXPECT_EQ(Gl.Log(), (Lines{Call("glEnable", GL_FOG), Call("glDisable", GL_TEXTURE_GEN_S),
                               Call("glDisable", GL_TEXTURE_GEN_T), Call("glDisable", GL_TEXTURE_GEN_R)}));
    // Unapplying keeps the texture object for the next frame, so it is still alive until this call
    // deletes it.
    Material()->ReleaseGLObjects();
    EXPECT_TRUE(Gl.LiveTextures().empty());
}

TEST_F(MaterialTest, ChangesReachTheNode) {
    Node.Senders.clear();
    Material()->SetBlendingMode(TBlendingMode::bmAdditive);
    Material()->SetBlendingMode(TBlendingMode::bmAdditive);
    Material()->FrontProperties()->SetShininess(20);
    Material()->Texture()->SetMagFilter(TGLMagFilter::maNearest);
    // Three notices for four calls: the second blending call sets the same value and is silent.
    // Changes to the face properties and the texture arrive with the material as sender, not the
    // inner object.
    EXPECT_EQ(Node.Senders, (std::vector<TObject*>(3, Material())));

    // Enabling the texture marks the node's compiled geometry stale instead: it must now carry
    // texture coordinates.
    TRenderContextInfo rci = Rci({});
    // Compiling the list clears the stale flag, so the flag found after enabling the texture can
    // only come from that change.
    Node.CompiledList(rci);
    ASSERT_FALSE(Node.ChangeFlags().Contains(TGLObjectChange::ListStale));
    Node.Senders.clear();
    Material()->Texture()->SetDisabled(false);
    EXPECT_TRUE(Node.ChangeFlags().Contains(TGLObjectChange::ListStale));
    // The one notice carries the node itself as sender, unlike the three before it, which came
    // from the material.
    EXPECT_EQ(Node.Senders, (std::vector<TObject*>{&Node}));

    // A material without a node owner tells nobody.
    TGLMaterial loose(nullptr);
    loose.SetBlendingMode(TBlendingMode::bmTransparency);
    loose.Texture()->SetDisabled(false);
    EXPECT_FALSE(loose.Texture()->Disabled());
}

TEST_F(MaterialTest, AssignCopiesAllButCulling) {
    TGLMaterial source(nullptr);
    // The source has no back properties until they are asked for here. Copying must therefore
    // create them in the target as well.
    source.BackProperties()->SetShininess(7);
    source.FrontProperties()->SetShininess(9);
    source.SetBlendingMode(TBlendingMode::bmTransparency);
    source.SetMaterialOptions({TMaterialOption::moIgnoreFog});
    source.SetFaceCulling(TFaceCulling::fcNoCull);
    source.Texture()->SetTextureMode(TGLTextureMode::tmReplace);
    source.SetLibMaterialName("lib");
    Node.Senders.clear();
    Material()->Assign(&source);
    EXPECT_EQ(Material()->BackProperties()->Shininess(), 7);
    EXPECT_EQ(Material()->FrontProperties()->Shininess(), 9);
    EXPECT_EQ(Material()->BlendingMode(), TBlendingMode::bmTransparency);
    EXPECT_EQ(Material()->MaterialOptions(), TMaterialOptions{TMaterialOption::moIgnoreFog});
    // The source was set to fcNoCull, so finding the default here shows that the target kept its
    // own culling setting.
    EXPECT_EQ(Material()->FaceCulling(), TFaceCulling::fcBufferDefault);
    EXPECT_EQ(Material()->Texture()->TextureMode(), TGLTextureMode::tmReplace);
    EXPECT_EQ(Material()->LibMaterialName(), "lib");
    EXPECT_FALSE(Node.Senders.empty());
    TGLMaterial plain(nullptr);
    Material()->Assign(&plain); // no back properties there: freed here
    EXPECT_FALSE(Material()->HasBackProperties());
    // A plain persistent object is not a kind the material can copy from, so the assignment raises
    // a conversion error.
    TPersistent foreign;
    EXPECT_THROW(Material()->Assign(&foreign), EConvertError);
}

TEST_F(MaterialTest, PublishedPropertiesOfTheSceneDescription) {
    // The reader hands out one prepared value per type. Each step must fill the matching field
    // before reading its path, or the property would receive what an earlier step left there.
    test::TFakePropertyReader reader;
    reader.Boolean = false;
    // Each path starts at the node and passes through nested objects, so every step also checks
    // that the objects on the way are published.
    ASSERT_TRUE(test::ReadPropertyPath(&Node, "Material.Texture.Disabled", reader));
    reader.Binary = test::PictureData("TBitmap", test::PlaceholderBmp());
    ASSERT_TRUE(test::ReadPropertyPath(&Node, "Material.Texture.Image.Picture.Data", reader));
    reader.Ident = "maNearest";
    ASSERT_TRUE(test::ReadPropertyPath(&Node, "Material.Texture.MagFilter", reader));
    reader.Ident = "bmAdditive";
    ASSERT_TRUE(test::ReadPropertyPath(&Node, "Material.BlendingMode", reader));
    reader.Ident = "fcCull";
    ASSERT_TRUE(test::ReadPropertyPath(&Node, "Material.FaceCulling", reader));
    reader.Set = {"moNoLighting", "moIgnoreFog"};
    ASSERT_TRUE(test::ReadPropertyPath(&Node, "Material.MaterialOptions", reader));
    reader.Integer = 32;
    ASSERT_TRUE(test::ReadPropertyPath(&Node, "Material.BackProperties.Shininess", reader));
    EXPECT_FALSE(Material()->Texture()->Disabled());
    // The placeholder bitmap is three rows high, so this shows that the binary data was decoded
    // and not merely accepted.
    EXPECT_EQ(Material()->Texture()->Image()->Height(), 3);
    EXPECT_EQ(Material()->Texture()->MagFilter(), TGLMagFilter::maNearest);
    EXPECT_EQ(Material()->BlendingMode(), TBlendingMode::bmAdditive);
    EXPECT_EQ(Material()->FaceCulling(), TFaceCulling::fcCull);
    EXPECT_EQ(Material()->MaterialOptions(),
              (TMaterialOptions{TMaterialOption::moNoLighting, TMaterialOption::moIgnoreFog}));
    EXPECT_EQ(Material()->BackProperties()->Shininess(), 32);
    // An identifier that is not a member of the set raises a read error instead of being skipped.
    reader.Set = {"moBogus"};
    EXPECT_THROW(test::ReadPropertyPath(&Node, "Material.MaterialOptions", reader), EReadError);
}

} // namespace
} // namespace vorlgl
