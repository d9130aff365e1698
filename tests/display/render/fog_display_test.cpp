// Fog on Mesa: a scene buffer with fog enabled and its documented defaults (linear from 10 to 1000,
// black) dims a white object 60 to 80 units deep only a little, in its first context and in the one
// the viewer makes after a structural change. OpenGL's own fog (exponential, density 1) would leave
// it black.
#include <gtest/gtest.h>

#include "display/frame_readback.h"
#include "display/viewer_fixture.h"
#include "objects/sphere.h"
#include "scene/light.h"
#include "texture/color.h"
#include "texture/face_properties.h"
#include "texture/material.h"

#include <utility>

namespace vorlgl {
namespace {

constexpr int kSize = 64;

class FogDisplayTest : public testing::ViewerFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeForm(kSize, kSize));
        MakeViewer(clBlack);
        Viewer->Buffer().SetFogEnable(true);
        MakeScene();
        // A white sphere of radius 20 seen from 80 units: its visible surface is 60 to 80 deep.
        auto* sphere = new TSphere(nullptr);
        sphere->SetRadius(20);
        sphere->Material()->FrontProperties()->Emission()->SetRgba(ColorWhite);
        Scene->ObjectRoot()->AppendChild(sphere);
        auto* light = new TGLLightSource(nullptr);
        Scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetPoint3(0, 0, 80);
        Camera->Position()->SetPoint3(0, 0, 80);
        Camera->SetTargetObject(sphere);
        Viewer->PostRender() = [this](TObject*) {
            Frame = testing::ReadBackBuffer(kSize, kSize);
            ++Frames;
        };
        ShowUntil([this] { return Frames > 0; });
    }
    /// The centre (60 deep) and a point halfway to the rim must be the white dimmed by at most a tenth.
    void ExpectLightlyFogged(const char* AWhen) {
        for (const auto& [x, y] : {std::pair{kSize / 2, kSize / 2}, std::pair{kSize / 2 + 5, kSize / 2}}) {
            const testing::TPixel pixel = Frame.At(x, y);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_GE(pixel[static_cast<size_t>(channel)], 200)
                    << AWhen << ": pixel (" << x << ", " << y << ") is (" << pixel[0] << ", " << pixel[1]
                    << ", " << pixel[2] << "), expected near white";
        }
    }

    int Frames = 0;
    testing::TFrame Frame;
};

} // namespace

TEST_F(FogDisplayTest, DefaultLinearFogLeavesADeepFrameVisibleInEveryContext) {
    Viewer->Buffer().RenderFrame();
    ExpectLightlyFogged("first context");

    // A new depth precision makes the viewer recreate its window and, with it, the context.
    const TWindowHandle window = Viewer->Handle();
    Viewer->Buffer().SetDepthPrecision(TGLDepthPrecision::dp16bits);
    ASSERT_NE(Viewer->Handle(), window);
    ASSERT_NE(Viewer->Buffer().Context(), nullptr);
    Viewer->Buffer().RenderFrame();
    ExpectLightlyFogged("recreated context");
}

} // namespace vorlgl
