#include "base/vector_geometry.h"
#include "effects/fire_fx.h"
#include "scene/coordinates.h"
#include "scene/render_context_info.h"
#include "support/fake_scene_buffer.h"
#include "support/gl_recorder.h"
#include "texture/color.h"
#include "unit/effects/effects_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
        SetEngineRandomSeed(2024);
        Buffer.ModelView = kView;
        Rci.EyeDirection = TFloat4{0, 0, -1, 0};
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

TEST_F(FireDraw, EveryParticleReplaysOneHexagonFarthestFirst) {
    Manager->Tick(TTickTimes{0, 0});
    ASSERT_EQ(Manager->ParticleCount(), 400);
    TGLRecorder gl;
    Fire->DrawEffect(&Buffer, Rci);

    EXPECT_EQ(gl.Count("glGenLists"), 1);
    EXPECT_EQ(gl.Count("glNewList"), 1);
    EXPECT_EQ(gl.Count("glCallList"), 400);
    EXPECT_EQ(gl.Count("glDeleteLists"), 1);
    EXPECT_TRUE(gl.LiveLists().empty());
    EXPECT_EQ(gl.MatrixDepth(GL_MODELVIEW), 1);

    const Lines log = gl.Log();
    Lines expected = Opening(true);
    expected.emplace_back("glDepthMask(GL_FALSE)");
    expected.push_back(Call("glGetFloatv", GL_MODELVIEW_MATRIX, Ptr));
    expected.emplace_back("glGenLists(1)");
    // Half-width 2, half-height 2 * 2 on the screen; the centre keeps the colour of each particle.
    expected.emplace_back("glNewList(1, GL_COMPILE)");
    expected.emplace_back("glBegin(GL_TRIANGLE_FAN)");
    expected.push_back(Call("glVertex3fv", Values{0, 0, 0}));
    expected.emplace_back("glColor4f(1, 0, 0, 0)");
    for (const Values& v : {Values{-2, 0, 0}, Values{-1, 4, 0}, Values{1, 4, 0}, Values{2, 0, 0},
                            Values{1, -4, 0}, Values{-1, -4, 0}, Values{-2, 0, 0}})
        expected.push_back(Call("glVertex3fv", v));
    expected.emplace_back("glEnd()");
    expected.emplace_back("glEndList()");
    expected.emplace_back("glPushMatrix()");
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Lines(log.begin(), log.begin() + static_cast<long>(expected.size())), expected) << gl.Text();

    // Farthest along the view direction first (smallest z here), each translation relative to the last.
    std::vector<TFlameParticle> sorted(Manager->Particles(), Manager->Particles() + 400);
    std::stable_sort(sorted.begin(), sorted.end(), [](const TFlameParticle& a, const TFlameParticle& b) {
        return a.Location.Z < b.Location.Z;
    });
    Lines draws;
    TFloat3 previous{0, 0, 0};
    for (const TFlameParticle& p : sorted) {
        draws.push_back(Call("glTranslatef", p.Location.X - previous.X, p.Location.Y - previous.Y,
                             p.Location.Z - previous.Z));
        previous = {p.Location.X, p.Location.Y, p.Location.Z};
        const auto alpha =
            static_cast<float>(double(p.BirthDensity) * p.TimeLeft / (double(p.LifeSpan) * p.LifeSpan));
        draws.push_back(Call("glColor4fv", Values{1, 1, 0, alpha}));
        draws.emplace_back("glCallList(1)");
    }
    draws.insert(draws.end(), {"glPopMatrix()", "glDeleteLists(1, 1)", "glDepthMask(GL_TRUE)",
                               "glDepthFunc(GL_LESS)", "glPopMatrix()", "glPopAttrib()"});
    EXPECT_EQ(Lines(log.begin() + static_cast<long>(expected.size()), log.end()), draws);

    // Freshly born particles have TimeLeft = LifeSpan <= 1, so alpha = 30 / LifeSpan: handed over unclamped.
    for (const TGLCall* call : gl.CallsOf("glColor4fv"))
        EXPECT_GE(call->Args[0].Values[3], 30.0);
}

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
    EXPECT_EQ(gl.Count("glLoadMatrixf"), 0);
    EXPECT_EQ(gl.Count("glDepthMask"), 0);
    EXPECT_EQ(gl.Count("glCallList"), 2);
    const Lines log = gl.Log();
    const Lines opening = Opening(false);
    EXPECT_EQ(Lines(log.begin(), log.begin() + static_cast<long>(opening.size())), opening);
}

TEST_F(FireDraw, AnEffectWithoutManagerTouchesNothing) {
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
    Sphere->Signals.clear();
    Manager->Tick(TTickTimes{0, 0});
    EXPECT_EQ(Sphere->Signals, std::vector<TObject*>{Fire});
    EXPECT_EQ(sprite->Signals, std::vector<TObject*>{second});

    TGLRecorder gl;
    dynamic_cast<TGLObjectEffects*>(Sphere->Effects())->RenderEffectsAfter(&Buffer, Rci);
    dynamic_cast<TGLObjectEffects*>(sprite->Effects())->RenderEffectsAfter(&Buffer, Rci);
    EXPECT_EQ(gl.Count("glCallList"), 20);
    // With a reference both draws load the same camera matrix: every particle lands on the same spot.
    EXPECT_EQ(gl.Count("glLoadMatrixf"), 2);
}

} // namespace
} // namespace vorlgl
