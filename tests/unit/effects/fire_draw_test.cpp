/*
 * Checks what the fire effect sends to OpenGL when it draws its manager's particles. The fixture
 * binds one effect on a node to a configured manager; each test ticks the manager to create
 * particles, then draws while a recorder logs the GL calls. For the geometry, capture functions
 * sit in front of the recorder's and copy the vertices and colours at the moment of the draw. The
 * tests compare the order of state changes, the hexagon of each particle, and the cases with few
 * particles, no reference, no manager or two carriers.
 */
#include "base/coordinates.h"
#include "base/vector_geometry.h"
#include "effects/fire_fx.h"
#include "gl/render_context_info.h"
#include "support/fake_scene_buffer.h"
#include "support/gl_recorder.h"
#include "texture/color.h"
#include "unit/effects/effects_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vorlgl {
namespace {

using test::TRecordingNode;
using Lines = std::vector<std::string>;

// A camera at (0, 0, 80) looking down -z: the view matrix only translates.
const TFloat4x4 kView{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -80, 1}}};

class FireDraw : public testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the random particles the same on each run.
        SetEngineRandomSeed(2024);
        Buffer.ModelView = kView;
        Rci.EyeDirection = TFloat4{0, 0, -1, 0};
        // The context points at the matrix inside the fixture's buffer, so Buffer has to live as
        // long as Rci is used for drawing.
        Rci.ModelViewMatrixRef = &Buffer.ModelView;
        Fire = new TGLBFireFX(dynamic_cast<TGLObjectEffects*>(Sphere->Effects()));
        Fire->SetManager(Manager);
        // The scene's manager, born around the sphere.
        TGLCoordinates fireDir(nullptr, TCoordinatesKind::ckFree, TFloat4{0, 6, 0, 0});
        Manager->SetFireDir(&fireDir);
        Manager->SetMaxParticles(400);
        Manager->SetParticleSize(2);
        TGLColor red(nullptr);
        red.InitColor(TFloat4{1, 0, 0, 1});
        Manager->SetOuterColor(&red);
        Manager->SetFireDensity(30);
        Manager->SetFireEvaporation(2);
        Manager->SetParticleLife(1);
        Manager->SetFireRadius(30);
        Manager->SetParticleInterval(0.001f);
        Manager->SetUseInterval(false);
        Manager->SetReference(Sphere);
        Sphere->Position()->SetPoint3(0, -35, 20);
    }

    // Builds the calls expected at the start of a draw. The matrix load is part of them only while
    // the manager has a reference; the matrix is listed by columns, so the translation 0, 0, -80
    // stands in the last four values.
    Lines Opening(bool AWithMatrix) const {
        Lines lines = {"glPushAttrib(GL_ALL_ATTRIB_BITS)", "glPushMatrix()"};
        if (AWithMatrix)
            lines.push_back(Call("glLoadMatrixf", Values{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -80, 1}));
        for (const char* line :
             {"glDisable(GL_CULL_FACE)", "glDisable(GL_TEXTURE_2D)", "glDisable(GL_LIGHTING)",
              "glBlendFunc(GL_SRC_ALPHA, GL_ONE)", "glEnable(GL_BLEND)", "glDepthFunc(GL_LEQUAL)"})
            lines.emplace_back(line);
        return lines;
    }

    TComponent Form{nullptr};
    TGLFireFXManager* Manager = new TGLFireFXManager(&Form);
    TRecordingNode* Sphere = new TRecordingNode(&Form);
    TGLBFireFX* Fire = nullptr;
    test::TFakeSceneBuffer Buffer;
    TRenderContextInfo Rci{};
};

// The glow draw's arrays, read while its pointers are valid, then passed on to the recorder.
struct TCapturedGlows {
    // Both pointers refer to the effect's own arrays and are read only inside the draw call. The
    // vectors hold copies, so the test can examine them after DrawEffect has returned.
    const GLfloat* Vertices = nullptr;
    const GLfloat* Colors = nullptr;
    std::vector<TFloat3> Positions; // per index of the draw, in order
    std::vector<TFloat4> Colours;
};
// GL entry points are plain functions without a context argument, so the capture reaches its
// target through this global. It is set only while a TGlowCapture exists, and the capture
// functions must not run without one.
TCapturedGlows* GCaptured = nullptr;
decltype(glVertexPointer) GRecordVertexPointer = nullptr;
decltype(glColorPointer) GRecordColorPointer = nullptr;
decltype(glDrawElements) GRecordDrawElements = nullptr;

void CaptureVertexPointer(GLint ASize, GLenum AType, GLsizei AStride, const void* APointer) {
    // Only tightly packed arrays of three floats are noted, because the draw hook steps through
    // them by 3 floats per index. The call goes on to the recorder in either case.
    if (ASize == 3 && AType == GL_FLOAT && AStride == 0)
        GCaptured->Vertices = static_cast<const GLfloat*>(APointer);
    GRecordVertexPointer(ASize, AType, AStride, APointer);
}
void CaptureColorPointer(GLint ASize, GLenum AType, GLsizei AStride, const void* APointer) {
    if (ASize == 4 && AType == GL_FLOAT && AStride == 0)
        GCaptured->Colors = static_cast<const GLfloat*>(APointer);
    GRecordColorPointer(ASize, AType, AStride, APointer);
}
void CaptureDrawElements(GLenum AMode, GLsizei ACount, GLenum AType, const void* AIndices) {
    // Copies one entry per index, so a vertex shared by several triangles appears once for each
    // use. Index 5, for example, reads position floats 15 to 17 and colour floats 20 to 23. Draws
    // with another index type, or before both arrays are known, are only passed on.
    if (AType == GL_UNSIGNED_INT && GCaptured->Vertices && GCaptured->Colors)
        for (GLsizei i = 0; i < ACount; ++i) {
            const GLuint index = static_cast<const GLuint*>(AIndices)[i];
            const GLfloat* v = GCaptured->Vertices + 3 * index;
            const GLfloat* c = GCaptured->Colors + 4 * index;
            GCaptured->Positions.push_back({v[0], v[1], v[2]});
            GCaptured->Colours.push_back({c[0], c[1], c[2], c[3]});
        }
    GRecordDrawElements(AMode, ACount, AType, AIndices);
}

// Installs the capture over the recorder's fakes for its own lifetime.
struct TGlowCapture : TCapturedGlows {
    // Has to be constructed after the recorder, since it saves whatever functions are installed at
    // that moment and forwards to them. Declared after it in the same scope, it is also destroyed
    // first and puts the recorder's functions back. The globals have room for one capture at a
    // time.
    TGlowCapture() {
        GCaptured = this;
        GRecordVertexPointer = std::exchange(glVertexPointer, &CaptureVertexPointer);
        GRecordColorPointer = std::exchange(glColorPointer, &CaptureColorPointer);
        GRecordDrawElements = std::exchange(glDrawElements, &CaptureDrawElements);
    }
    ~TGlowCapture() {
        glVertexPointer = GRecordVertexPointer;
        glColorPointer = GRecordColorPointer;
        glDrawElements = GRecordDrawElements;
        GCaptured = nullptr;
    }
};

TEST_F(FireDraw, EveryParticleIsOneHexagonFarthestFirstInOneDraw) {
    Manager->Tick(TTickTimes{0, 0});
    ASSERT_EQ(Manager->ParticleCount(), 400);
    TGLRecorder gl;
    TGlowCapture glows;
    Fire->DrawEffect(&Buffer, Rci);

    // Depth writes are switched off before the glows are drawn and on again before the saved state
    // is popped, and all particles go out in one draw: 6 triangles of 3 corners make 18 indices
    // each, 7200 in all.
    Lines expected = Opening(true);
    expected.emplace_back("glDepthMask(GL_FALSE)");
    expected.push_back(Call("glGetFloatv", GL_MODELVIEW_MATRIX, Ptr));
    expected.insert(
        expected.end(),
        {Call("glPushClientAttrib", GL_CLIENT_VERTEX_ARRAY_BIT), Call("glEnableClientState", GL_VERTEX_ARRAY),
         Call("glEnableClientState", GL_COLOR_ARRAY), Call("glVertexPointer", 3, GL_FLOAT, 0, Ptr),
         Call("glColorPointer", 4, GL_FLOAT, 0, Ptr),
         Call("glDrawElements", GL_TRIANGLES, 400 * 18, GL_UNSIGNED_INT, Ptr), "glPopClientAttrib()",
         "glDepthMask(GL_TRUE)", "glDepthFunc(GL_LESS)", "glPopMatrix()", "glPopAttrib()"});
    EXPECT_EQ(gl.Log(), expected);
    // The modelview stack must be back at its starting depth, so pushes and pops balance.
    EXPECT_EQ(gl.MatrixDepth(GL_MODELVIEW), 1);

    // Farthest along the view direction first (smallest z here). Each hexagon is the fan's six triangles
    // around the particle: half-width 2 and half-height 2 * 2 on the screen, the centre in the inner
    // colour with the particle's alpha, the rim in the outer colour with alpha 0.
    std::vector<TFlameParticle> sorted(Manager->Particles(), Manager->Particles() + 400);
    // The camera looks down -z, so a smaller Z is farther away. The stable sort keeps particles of
    // equal depth in the manager's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TFlameParticle& a, const TFlameParticle& b) {
        return a.Location.Z < b.Location.Z;
    });
    // Neighbouring entries are neighbouring corners, so triangle k uses rim k and k + 1, and the
    // modulo closes the last triangle with the first corner. The offsets need no Z because the
    // view only translates, which leaves the screen axes parallel to world x and y.
    const TFloat3 rim[] = {{-2, 0, 0}, {-1, 4, 0}, {1, 4, 0}, {2, 0, 0}, {1, -4, 0}, {-1, -4, 0}};
    const TFloat4 rimColour{1, 0, 0, 0};
    ASSERT_EQ(glows.Positions.size(), 400u * 18);
    // Runs through the copied vertices in step with the loops: corner c of triangle k of the i-th
    // sorted particle is entry 18 * i + 3 * k + c.
    size_t at = 0;
    for (const TFlameParticle& p : sorted) {
        const TFloat3 centre{p.Location.X, p.Location.Y, p.Location.Z};
        // At birth TimeLeft equals LifeSpan, so a density of 30 and a life of 0.5 give 30 * 0.5 /
        // 0.25 = 60. The value is worked out in double and narrowed once at the end, because the
        // comparison below is exact.
        const auto alpha =
            static_cast<float>(double(p.BirthDensity) * p.TimeLeft / (double(p.LifeSpan) * p.LifeSpan));
        // Freshly born particles have TimeLeft = LifeSpan <= 1, so alpha = 30 / LifeSpan: handed over
        // unclamped.
        EXPECT_GE(alpha, 30.0f);
        for (int k = 0; k < 6; ++k) {
            const TFloat3 corners[3] = {centre,
                                        {centre.X + rim[k].X, centre.Y + rim[k].Y, centre.Z + rim[k].Z},
                                        {centre.X + rim[(k + 1) % 6].X, centre.Y + rim[(k + 1) % 6].Y,
                                         centre.Z + rim[(k + 1) % 6].Z}};
            for (int corner = 0; corner < 3; ++corner, ++at) {
                const TFloat3& v = glows.Positions[at];
                EXPECT_TRUE(v.X == corners[corner].X && v.Y == corners[corner].Y && v.Z == corners[corner].Z)
                    << "vertex " << at << ": (" << v.X << ", " << v.Y << ", " << v.Z << ")";
                const TFloat4 colour = corner == 0 ? TFloat4{1, 1, 0, alpha} : rimColour;
                const TFloat4& c = glows.Colours[at];
                EXPECT_TRUE(c.X == colour.X && c.Y == colour.Y && c.Z == colour.Z && c.W == colour.W)
                    << "colour " << at << ": (" << c.X << ", " << c.Y << ", " << c.Z << ", " << c.W << ")";
            }
        }
        // Stops after the first particle with a mismatch, since a systematic error would otherwise
        // be reported for thousands of vertices.
        if (HasFailure())
            break;
    }
}

// With a single particle the effect still sets and restores its GL state, but it neither reads the
// matrix nor touches the arrays. Two particles are enough for a draw, as the next test shows.
TEST_F(FireDraw, OneLiveParticleChangesTheStateButDrawsNothing) {
    Manager->SetMaxParticles(1);
    Manager->Tick(TTickTimes{0, 0});
    ASSERT_EQ(Manager->ParticleCount(), 1);
    TGLRecorder gl;
    Fire->DrawEffect(&Buffer, Rci);
    Lines expected = Opening(true);
    expected.insert(expected.end(), {"glDepthMask(GL_FALSE)", "glDepthMask(GL_TRUE)", "glDepthFunc(GL_LESS)",
                                     "glPopMatrix()", "glPopAttrib()"});
    EXPECT_EQ(gl.Log(), expected);
}

TEST_F(FireDraw, WithoutReferenceOrDepthMaskTheCarrierFrameIsKeptAndDepthUntouched) {
    Manager->SetReference(nullptr);
    Manager->SetNoZWrite(false);
    Manager->SetMaxParticles(2);
    Manager->Tick(TTickTimes{0, 0});
    TGLRecorder gl;
    Fire->DrawEffect(&Buffer, Rci);
    // Without a reference no matrix is loaded, so the glows are placed by the one already current.
    // With NoZWrite off the depth mask is not touched at any point.
    EXPECT_EQ(gl.Count("glLoadMatrixf"), 0);
    EXPECT_EQ(gl.Count("glDepthMask"), 0);
    EXPECT_EQ(gl.Log("glDrawElements"),
              (Lines{Call("glDrawElements", GL_TRIANGLES, 2 * 18, GL_UNSIGNED_INT, Ptr)}));
    const Lines log = gl.Log();
    const Lines opening = Opening(false);
    EXPECT_EQ(Lines(log.begin(), log.begin() + static_cast<long>(opening.size())), opening);
}

TEST_F(FireDraw, AnEffectWithoutManagerTouchesNothing) {
    // The particles are created before the effect is detached, so the empty log comes from the
    // missing manager and not from a lack of particles.
    Manager->Tick(TTickTimes{0, 0});
    Fire->SetManager(nullptr);
    TGLRecorder gl;
    Fire->DrawEffect(&Buffer, Rci);
    EXPECT_TRUE(gl.Log().empty()) << gl.Text();
}

TEST_F(FireDraw, TwoCarriersOfOneManagerEachDrawEveryParticle) {
    auto* sprite = new TRecordingNode(&Form);
    auto* second = new TGLBFireFX(dynamic_cast<TGLObjectEffects*>(sprite->Effects()));
    second->SetManager(Manager);
    Manager->SetMaxParticles(10);
    // Drops whatever the node recorded during the setup, so that only the notices from the tick
    // count.
    Sphere->Signals.clear();
    Manager->Tick(TTickTimes{0, 0});
    // One tick signals the node of each attached effect once, with that node's own effect as the
    // sender.
    EXPECT_EQ(Sphere->Signals, std::vector<TObject*>{Fire});
    EXPECT_EQ(sprite->Signals, std::vector<TObject*>{second});

    // Drawing goes through each node's effects collection here, and each carrier sends the
    // manager's full set, 10 * 18 = 180 indices, instead of a share of it.
    TGLRecorder gl;
    dynamic_cast<TGLObjectEffects*>(Sphere->Effects())->RenderEffectsAfter(&Buffer, Rci);
    dynamic_cast<TGLObjectEffects*>(sprite->Effects())->RenderEffectsAfter(&Buffer, Rci);
    EXPECT_EQ(gl.Log("glDrawElements"),
              Lines(2, Call("glDrawElements", GL_TRIANGLES, 10 * 18, GL_UNSIGNED_INT, Ptr)));
    // With a reference both draws load the same camera matrix: every particle lands on the same spot.
    EXPECT_EQ(gl.Count("glLoadMatrixf"), 2);
}

} // namespace
} // namespace vorlgl
