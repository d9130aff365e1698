// The frame-rate display over a real viewer: text in the bottom-left corner, the figure the buffer
// measured, and nothing left changed in the state the scene draws with.
#include <gtest/gtest.h>

#include "base/application.h"
#include "display/display_helpers.h"
#include "platform/forms.h"
#include "platform/frame_rate_overlay.h"
#include "platform/glx_context.h"
#include "platform/scene_viewer.h"
#include "render/frame_rate_text.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include <chrono>
#include <memory>
#include <vector>

namespace vorlgl {
namespace {

class FrameRateOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        Application->ResetTerminated();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBorderStyle(TFormBorderStyle::bsNone);
        Form->SetBounds(0, 0, 240, 120);
        Viewer = new TGLSceneViewer(Form.get());
        Viewer->SetParent(Form.get());
        Viewer->SetAlign(TAlign::alClient);
        Viewer->Buffer().SetBackgroundColor(clBlack);
        auto* scene = new TGLScene(Form.get());
        auto* camera = new TGLCamera(nullptr);
        scene->CameraRoot()->AppendChild(camera);
        Viewer->SetCamera(camera);
        // What the frame holds just before the swap, and what state the scene's drawing would meet.
        Viewer->AfterRender() = [this](TObject*) { ++Frames; };
        Form->Show();
        ASSERT_TRUE(testing::PumpUntil([&] { return Frames > 0; }));
    }
    void TearDown() override {
        Form.reset();
        EXPECT_EQ(TrackedWindowCount(), 0);
        Application->ResetTerminated();
    }

    /// Renders one frame and returns the bottom-left 120x24 pixels of the back buffer as read after
    /// everything but the swap, with the depth test and lighting flags seen at that moment.
    std::vector<GLubyte> RenderCorner(bool* ADepthTest = nullptr, bool* ALighting = nullptr) {
        std::vector<GLubyte> pixels(120 * 24 * 4);
        Viewer->Buffer().AfterRender = nullptr;
        TNotifyEvent before = Viewer->PostRender();
        Viewer->PostRender() = [&](TObject* Sender) {
            if (before)
                before(Sender);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, 120, 24, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            if (ADepthTest)
                *ADepthTest = glIsEnabled(GL_DEPTH_TEST);
            if (ALighting)
                *ALighting = glIsEnabled(GL_LIGHTING);
        };
        Viewer->Buffer().RenderFrame();
        Viewer->PostRender() = before;
        return pixels;
    }

    static int BrightPixels(const std::vector<GLubyte>& APixels) {
        int count = 0;
        for (size_t i = 0; i < APixels.size(); i += 4)
            count += APixels[i] > 200 && APixels[i + 1] > 200 && APixels[i + 2] > 200;
        return count;
    }

    std::unique_ptr<TForm> Form;
    TGLSceneViewer* Viewer = nullptr;
    int Frames = 0;
};

} // namespace

TEST_F(FrameRateOverlayTest, WritesTheFigureInTheBottomLeftCornerAndRestoresTheState) {
    EXPECT_EQ(BrightPixels(RenderCorner()), 0) << "a black frame without the overlay";
    auto* overlay = new TFrameRateOverlay(Form.get());
    overlay->SetViewer(Viewer);
    bool depthTest = false, lighting = false;
    const int bright = BrightPixels(RenderCorner(&depthTest, &lighting));
    EXPECT_EQ(overlay->DrawnFrames(), 1);
    EXPECT_GT(bright, 30) << "white text in the corner";
    EXPECT_LT(bright, 120 * 24 / 2) << "text, not a filled box";
    EXPECT_EQ(depthTest, Viewer->Buffer().DepthTest()) << "the frame's depth test comes back as it was";
    EXPECT_EQ(lighting, Viewer->Buffer().Lighting());

    delete overlay;
    EXPECT_EQ(BrightPixels(RenderCorner()), 0) << "a freed overlay draws nothing more";
}

TEST_F(FrameRateOverlayTest, ShowsTheBufferFrameRateSampledEachPeriod) {
    auto* overlay = new TFrameRateOverlay(Form.get());
    overlay->SetSamplePeriod(0.5);
    overlay->SetViewer(Viewer);
    // Frames at a steady, known pace: about 50 a second.
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1300)) {
        const auto due = start + std::chrono::milliseconds(20 * (frames + 1));
        while (std::chrono::steady_clock::now() < due)
            testing::PumpFor(1);
        Viewer->Buffer().RenderFrame();
        ++frames;
    }
    const double measured =
        frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(overlay->ShownFrameRate(), measured, measured * 0.1);
    EXPECT_EQ(overlay->Text(), FrameRateText(overlay->ShownFrameRate()));
    EXPECT_LT(Viewer->Buffer().FrameCount(), frames) << "the count restarts each period";
}

} // namespace vorlgl
