// Fire on Mesa: the particles of a manager drawn by the effects of carrier nodes, read back from the
// frame buffer. GoogleTest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "base/coordinates.h"
#include "base/vector_geometry.h"
#include "display/frame_readback.h"
#include "display/glx_test_window.h"
#include "effects/effects_module.h"
#include "effects/fire_fx.h"
#include "gl/render_context_info.h"
#include "platform/x11/connection.h"
#include "scene/scene_object.h"
#include "support/fake_scene_buffer.h"
#include "texture/color.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

constexpr int kSize = 128;
// A camera at (0, 0, 80) looking down -z at the origin.
const TFloat4x4 kView{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -80, 1}}};

using testing::TFrame;
using testing::TPixel;

class FireDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeEffects();
        ASSERT_TRUE(LoadGLLibraries());
        std::string error;
        ASSERT_TRUE(OpenX11Display(error)) << error;
        // The platform's one connection, open for the whole run as in the program.
        ASSERT_TRUE(GLWindow.Open(XDisplay(), kSize, kSize));

        Buffer.ModelView = kView;
        Rci.EyeDirection = TFloat4{0, 0, -1, 0};
        Rci.ModelViewMatrixRef = &Buffer.ModelView;
        TGLCoordinates fireDir(nullptr, TCoordinatesKind::ckFree, TFloat4{0, 6, 0, 0});
        Manager->SetFireDir(&fireDir);
        TGLColor red(nullptr);
        red.InitColor(TFloat4{1, 0, 0, 1});
        Manager->SetOuterColor(&red);
        Manager->SetFireEvaporation(2);
        Manager->SetParticleLife(1);
        Manager->SetUseInterval(false);
        Manager->SetParticleInterval(0.001f);
        Manager->SetReference(Reference);
    }

    void TearDown() override { GLWindow.Close(); }

    TGLBFireFX* AddCarrier(float AX, float AY, float AZ) {
        auto* node = new TGLBaseSceneObject(&Form);
        node->Position()->SetPoint3(AX, AY, AZ);
        auto* fire = new TGLBFireFX(dynamic_cast<TGLObjectEffects*>(node->Effects()));
        fire->SetManager(Manager);
        Carriers.push_back(node);
        return fire;
    }

    // One frame as the node traversal draws it: each carrier in its own frame, its effects after it.
    TFrame Frame(bool ADrawSphere) {
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40, 1, 1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(kView.Data());
        if (ADrawSphere) {
            // A dark, unlit sphere of radius 2 at the reference.
            const TFloat4 centre = Reference->WorldPosition();
            glPushMatrix();
            glTranslatef(centre.X, centre.Y, centre.Z);
            glColor3f(0.1f, 0.1f, 0.1f);
            GLUquadric* quadric = gluNewQuadric();
            gluSphere(quadric, 2, 16, 16);
            gluDeleteQuadric(quadric);
            glPopMatrix();
        }
        for (TGLBaseSceneObject* carrier : Carriers) {
            glPushMatrix();
            glMultMatrixf(carrier->WorldMatrix().Data());
            carrier->Effects()->RenderEffectsAfter(&Buffer, Rci);
            glPopMatrix();
        }
        glFinish();
        TFrame frame = testing::ReadBackBuffer(kSize, kSize);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return frame;
    }

    // Window coordinates of a world point, through the frame's camera.
    static std::array<int, 2> Project(const TFloat4& APoint) {
        const double f = 1 / std::tan(20 * 3.14159265358979323846 / 180);
        const double z = 80 - APoint.Z;
        return {static_cast<int>((APoint.X * f / z + 1) * kSize / 2),
                static_cast<int>((APoint.Y * f / z + 1) * kSize / 2)};
    }

    testing::TGLXTestWindow GLWindow;

    TComponent Form{nullptr};
    TGLFireFXManager* Manager = new TGLFireFXManager(&Form);
    TGLBaseSceneObject* Reference = new TGLBaseSceneObject(&Form);
    std::vector<TGLBaseSceneObject*> Carriers;
    test::TFakeSceneBuffer Buffer;
    TRenderContextInfo Rci{};
};

TEST_F(FireDisplay, CarrierShowsAdditiveRedToYellowGlowAroundTheSphere) {
    Reference->Position()->SetPoint3(0, -10, 0);
    Manager->SetMaxParticles(400);
    Manager->SetParticleSize(2);
    Manager->SetFireDensity(30);
    Manager->SetFireRadius(8);
    SetEngineRandomSeed(99);
    Manager->Tick(TTickTimes{0, 0});
    ASSERT_EQ(Manager->ParticleCount(), 400);
    AddCarrier(0, -10, 0);
    const TFrame frame = Frame(true);

    // Outside the cloud: black.
    for (const auto& corner : {std::array<int, 2>{2, 2}, std::array<int, 2>{kSize - 3, kSize - 3}})
        EXPECT_EQ(frame.At(corner[0], corner[1]), (TPixel{0, 0, 0})) << corner[0] << ", " << corner[1];

    // Every pixel of the glow runs from red to yellow: red at least green, no blue.
    int lit = 0, yellow = 0, red = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const TPixel p = frame.At(x, y);
            if (p[0] + p[1] + p[2] <= 3 * 26) // the dark sphere and the background
                continue;
            ++lit;
            EXPECT_GE(p[0], p[1]) << x << ", " << y;
            EXPECT_LE(p[2], 26) << x << ", " << y;
            if (p[0] >= 250 && p[1] >= 250)
                ++yellow;
            if (p[0] >= 128 && p[1] <= p[0] / 2)
                ++red;
        }
    EXPECT_GT(lit, 400) << "the cloud covers the sphere's surroundings";
    EXPECT_GT(yellow, 50) << "overlapping glows add up to yellow";
    EXPECT_GT(red, 10) << "glow rims are red";
    // The glow surrounds the sphere: lit pixels to its left, right and above.
    const auto centre = Project(TFloat4{0, -10, 0, 1});
    int sides = 0;
    for (const auto& offset :
         {std::array<int, 2>{-12, 0}, std::array<int, 2>{12, 0}, std::array<int, 2>{0, 12}}) {
        const TPixel p = frame.At(centre[0] + offset[0], centre[1] + offset[1]);
        sides += p[0] > 100 ? 1 : 0;
    }
    EXPECT_EQ(sides, 3);
}

TEST_F(FireDisplay, TwoCarriersWithAReferenceDoubleTheBrightness) {
    // Two faint particles exactly at the reference: no saturation, so light adds up measurably.
    Reference->Position()->SetPoint3(10, 0, 0);
    Manager->SetMaxParticles(2);
    Manager->SetParticleSize(3);
    Manager->SetFireDensity(0.08f);
    Manager->SetFireRadius(0);
    SetEngineRandomSeed(5);
    Manager->Tick(TTickTimes{0, 0});
    ASSERT_EQ(Manager->ParticleCount(), 2);

    AddCarrier(0, 0, 0);
    const TFrame once = Frame(false);
    // A carrier somewhere else draws the same particles at the same world place.
    AddCarrier(0, 0, -26);
    const TFrame twice = Frame(false);

    const auto spot = Project(TFloat4{10, 0, 0, 1});
    const TPixel single = once.At(spot[0], spot[1]);
    const TPixel doubled = twice.At(spot[0], spot[1]);
    ASSERT_GT(single[0], 20) << "the particles are drawn at the reference";
    ASSERT_LT(single[0], 120);
    EXPECT_NEAR(doubled[0], 2 * single[0], 3) << "single " << single[0] << ", doubled " << doubled[0];
    EXPECT_NEAR(doubled[1], 2 * single[1], 3);
    EXPECT_EQ(doubled[2], 0);
    // Only there: the rest of the frame stays black.
    EXPECT_EQ(twice.At(5, 5), (TPixel{0, 0, 0}));
}

} // namespace
} // namespace vorlgl
