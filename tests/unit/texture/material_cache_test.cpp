/*
 * These tests pin down which OpenGL calls the material and polygon mode caches let through. A
 * recorder logs each call, and the tests compare that log with the exact list expected, so a
 * redundant call fails as surely as a missing one. Values enter through the free functions or
 * through a face properties object, and both routes share the same cached state. That state
 * outlives a single test, so the fixture resets it first, and tests clear the log between steps to
 * look at one step alone.
 */
#include "texture/face_properties.h"
#include "texture/material_cache.h"

#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlgl {
namespace {

using Lines = std::vector<std::string>;

// Turns a colour into the four-number list the recorder logs, so expected calls can be written
// with the same constants that were passed in.
Values V(const TFloat4& AColor) {
    return Values{AColor.X, AColor.Y, AColor.Z, AColor.W};
}

// Every test starts from the state a frame starts from: OpenGL's initial material, nothing cached.
class MaterialCache : public testing::Test {
protected:
    // The log is cleared last because resetting the materials itself sends calls, which would
    // otherwise head every expected list.
    void SetUp() override {
        ResetFaceMaterials();
        ResetPolygonModes();
        GL.ClearLog();
    }
    TGLRecorder GL;
};

// The emission red of 0.1 differs from OpenGL's initial 0, while the other three colours equal the
// initial values. They can therefore show that a colour is sent after a reset even if OpenGL
// already holds it.
const TFloat4 Emission{0.1f, 0, 0, 1}, Ambient{0.2f, 0.2f, 0.2f, 1}, Diffuse{0.8f, 0.8f, 0.8f, 1},
    Specular{0, 0, 0, 1};

TEST_F(MaterialCache, ResetSendsOpenGLInitialMaterial) {
    ResetFaceMaterials();
    EXPECT_EQ(GL.Log(),
              (Lines{Call("glMaterialfv", GL_FRONT_AND_BACK, GL_AMBIENT, Values{0.2f, 0.2f, 0.2f, 1}),
                     Call("glMaterialfv", GL_FRONT_AND_BACK, GL_DIFFUSE, Values{0.8f, 0.8f, 0.8f, 1}),
                     Call("glMaterialfv", GL_FRONT_AND_BACK, GL_SPECULAR, Values{0, 0, 0, 1}),
                     Call("glMaterialfv", GL_FRONT_AND_BACK, GL_EMISSION, Values{0, 0, 0, 1}),
                     Call("glMateriali", GL_FRONT_AND_BACK, GL_SHININESS, 0)}));
}

TEST_F(MaterialCache, AfterResetEveryColourIsSentOnceInOrder) {
    // OpenGL's initial values too: the reset leaves no colour cached. Shininess 0 is already known.
    SetFaceMaterial(GL_FRONT, Emission, Ambient, Diffuse, Specular, 0);
    EXPECT_EQ(GL.Log(), (Lines{Call("glMaterialfv", GL_FRONT, GL_EMISSION, V(Emission)),
                               Call("glMaterialfv", GL_FRONT, GL_AMBIENT, V(Ambient)),
                               Call("glMaterialfv", GL_FRONT, GL_DIFFUSE, V(Diffuse)),
                               Call("glMaterialfv", GL_FRONT, GL_SPECULAR, V(Specular))}))
        << GL.Text();
    GL.ClearLog();
    // An identical second call finds all four colours and the shininess in the front record, so
    // nothing is sent.
    SetFaceMaterial(GL_FRONT, Emission, Ambient, Diffuse, Specular, 0);
    EXPECT_EQ(GL.Log(), Lines{});

    // The back record is separate: the same material for GL_BACK is still sent, with its shininess first.
    SetFaceMaterial(GL_BACK, Emission, Ambient, Diffuse, Specular, 20);
    // The log was last cleared before the repeated front call, which sent nothing, so these four
    // colours all belong to the back face. Shininess goes out too, because 20 differs from the 0
    // known since the reset.
    EXPECT_EQ(GL.Count("glMaterialfv"), 4);
    EXPECT_EQ(GL.Log().front(), Call("glMateriali", GL_BACK, GL_SHININESS, 20));
}

TEST_F(MaterialCache, OnlyDiffuseAlphaCounts) {
    SetFaceMaterial(GL_FRONT, Emission, Ambient, Diffuse, Specular, 0);
    GL.ClearLog();
    // Same red, green and blue as the cached colours, with alpha changed from 1 to 0.5. For these
    // three colours that must not count as a change.
    const TFloat4 e{Emission.X, Emission.Y, Emission.Z, 0.5f}, a{Ambient.X, Ambient.Y, Ambient.Z, 0.5f},
        s{Specular.X, Specular.Y, Specular.Z, 0.5f};
    SetFaceMaterial(GL_FRONT, e, a, Diffuse, s, 0);
    EXPECT_EQ(GL.Log(), Lines{});
    const TFloat4 d{Diffuse.X, Diffuse.Y, Diffuse.Z, 0.5f};
    SetFaceMaterial(GL_FRONT, e, a, d, s, 0);
    // Only diffuse compares its alpha, so the step from 1 to 0.5 sends this one call although its
    // red, green and blue are unchanged.
    EXPECT_EQ(GL.Log(), (Lines{Call("glMaterialfv", GL_FRONT, GL_DIFFUSE, V(d))}));

    // Bit patterns decide: -0 is a different red.
    GL.ClearLog();
    // A numeric comparison would treat -0 and 0 as equal and send nothing. The alpha of 1 plays no
    // part here, since specular alpha is ignored.
    SetFaceMaterial(GL_FRONT, e, a, d, TFloat4{-0.0f, 0, 0, 1}, 0);
    EXPECT_EQ(GL.Count("glMaterialfv"), 1);
}

TEST_F(MaterialCache, DiffuseAlphaResendsCachedColour) {
    SetFaceMaterial(GL_FRONT, Emission, Ambient, TFloat4{1, 0.5f, 0.25f, 1}, Specular, 0);
    GL.ClearLog();
    SetFaceDiffuseAlpha(GL_FRONT, 0.3f);
    SetFaceDiffuseAlpha(GL_FRONT, 0.3f);
    // The call supplies only an alpha, so 1, 0.5 and 0.25 must come from the cached diffuse
    // colour. The second call with 0.3 matches the cache and adds nothing.
    EXPECT_EQ(GL.Log(), (Lines{Call("glMaterialfv", GL_FRONT, GL_DIFFUSE, Values{1, 0.5f, 0.25f, 0.3f})}));
    // The cache now holds that alpha: the full colour with alpha 1 differs again.
    GL.ClearLog();
    SetFaceMaterial(GL_FRONT, Emission, Ambient, TFloat4{1, 0.5f, 0.25f, 1}, Specular, 0);
    EXPECT_EQ(GL.Count("glMaterialfv"), 1);
}

TEST_F(MaterialCache, PolygonModesReachOpenGLOnlyWhenChanged) {
    SetFacePolygonMode(GL_FRONT, GL_FILL);
    SetFacePolygonMode(GL_FRONT, GL_FILL);
    SetFacePolygonMode(GL_BACK, GL_LINE);
    // Front is at fill and back at line, so one differing side is enough to send a single call for
    // both faces. That call updates both records, which is why the next two calls send nothing.
    SetFacePolygonMode(GL_FRONT_AND_BACK, GL_LINE); // front differs
    SetFacePolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    SetFacePolygonMode(GL_BACK, GL_LINE);
    SetFacePolygonMode(GL_LEFT, GL_POINT); // not a face: ignored
    // Forgets the modes without sending anything. The back face was already at line, yet the next
    // call must reach OpenGL again.
    ResetPolygonModes();
    SetFacePolygonMode(GL_BACK, GL_LINE);
    EXPECT_EQ(
        GL.Log(),
        (Lines{Call("glPolygonMode", GL_FRONT, GL_FILL), Call("glPolygonMode", GL_BACK, GL_LINE),
               Call("glPolygonMode", GL_FRONT_AND_BACK, GL_LINE), Call("glPolygonMode", GL_BACK, GL_LINE)}));
}

TEST_F(MaterialCache, ApplyFaceLitGoesThroughTheCache) {
    TGLFaceProperties face(nullptr);
    // The remaining properties keep their defaults, which appear in the expected list as black,
    // 20% gray and 80% gray.
    face.SetShininess(64);
    face.SetPolygonMode(TPolygonMode::pmPoints);
    GL.ClearLog();
    face.ApplyFace(GL_BACK, true);
    EXPECT_EQ(GL.Log(), (Lines{Call("glMateriali", GL_BACK, GL_SHININESS, 64),
                               Call("glMaterialfv", GL_BACK, GL_EMISSION, V(ColorBlack)),
                               Call("glMaterialfv", GL_BACK, GL_AMBIENT, V(ColorGray20)),
                               Call("glMaterialfv", GL_BACK, GL_DIFFUSE, V(ColorGray80)),
                               Call("glMaterialfv", GL_BACK, GL_SPECULAR, V(ColorBlack)),
                               Call("glPolygonMode", GL_BACK, GL_POINT)}))
        << GL.Text();
    GL.ClearLog();
    face.ApplyFace(GL_BACK, true); // a second node with the same material costs nothing
    EXPECT_EQ(GL.Log(), Lines{});
}

TEST_F(MaterialCache, ApplyFaceUnlitSendsOnlyDiffuseAndLeavesCacheAlone) {
    TGLFaceProperties face(nullptr);
    // Fills the front record with the default lit material, so the last step can show whether the
    // unlit call disturbed it.
    face.ApplyFace(GL_FRONT, true);
    GL.ClearLog();

    TGLFaceProperties unlit(nullptr);
    unlit.Diffuse()->SetRgba({0, 1, 0, 0.5f});
    unlit.SetPolygonMode(TPolygonMode::pmLines);
    unlit.ApplyFace(GL_FRONT, false);
    EXPECT_EQ(GL.Log(),
              (Lines{Call("glColor4fv", Values{0, 1, 0, 0.5f}), Call("glPolygonMode", GL_FRONT, GL_LINE)}));

    // The material cache still holds the first face's material.
    GL.ClearLog();
    face.ApplyFace(GL_FRONT, true);
    // No colour is sent again, because the unlit call went through glColor4fv and left the
    // material record as it was. The polygon mode record is shared by both paths, so the change
    // from line back to fill is sent.
    EXPECT_EQ(GL.Log(), (Lines{Call("glPolygonMode", GL_FRONT, GL_FILL)}));
}

} // namespace
} // namespace vorlgl
