// The frame-rate display over a real viewer: text in the bottom-left corner, the figure the buffer
// measured, and nothing left changed in the state the scene draws with.
#include <gtest/gtest.h>

#include "display/display_helpers.h"
#include "display/fps_overlay_check.h"
#include "display/viewer_fixture.h"
#include "platform/frame_rate_overlay.h"
#include "render/frame_rate_text.h"

#include <chrono>
#include <memory>
#include <vector>

namespace vorlgl {
namespace {

class FrameRateOverlayTest : public testing::ViewerFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeForm(240, 120));
        MakeViewer(clBlack);
        MakeScene();
        // What the frame holds just before the swap, and what state the scene's drawing would meet.
        Viewer->AfterRender() = [this](TObject*) { ++Frames; };
        ShowUntil([&] { return Frames > 0; });
    }

    /// Renders one frame and returns the bottom-left AWidth x AHeight (120x24 by default) RGBA
    /// pixels of the back buffer as read after everything but the swap, with the depth test and
    /// lighting flags seen at that moment.
    std::vector<GLubyte> RenderCorner(bool* ADepthTest = nullptr, bool* ALighting = nullptr, int AWidth = 120,
                                      int AHeight = 24) {
        std::vector<GLubyte> pixels(static_cast<size_t>(AWidth * AHeight * 4));
        Viewer->Buffer().AfterRender = nullptr;
        TNotifyEvent before = Viewer->PostRender();
        Viewer->PostRender() = [&](TObject* Sender) {
            if (before)
                before(Sender);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, AWidth, AHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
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

TEST_F(FrameRateOverlayTest, APanelOf160By52InTwoLinesLegibleOverAnyPicture) {
    auto* overlay = new TFrameRateOverlay(Form.get());
    overlay->SetViewer(Viewer);
    const struct {
        const char* Name;
        TColor Background;
        bool Bright; // the dark panel shows against it
    } pictures[] = {{"black", clBlack, false},
                    {"white", 0xFFFFFF, true},
                    {"flame orange", 0x0090FF, true},
                    {"pale yellow", 0x80FFFF, true}};
    for (const auto& picture : pictures) {
        Viewer->Buffer().SetBackgroundColor(picture.Background);
        const int width = 240, height = 100;
        const std::vector<GLubyte> pixels = RenderCorner(nullptr, nullptr, width, height);
        const testing::TFpsOverlayMeasure measure = testing::MeasureFpsOverlay(
            [&](int AX, int AY, int ARgb[3]) {
                const size_t i = static_cast<size_t>(AY * width + AX) * 4;
                ARgb[0] = pixels[i], ARgb[1] = pixels[i + 1], ARgb[2] = pixels[i + 2];
            },
            width, height);
        EXPECT_TRUE(testing::FpsOverlayLegible(measure)) << picture.Name;
        if (picture.Bright) {
            EXPECT_EQ(measure.PanelWidth, 160) << picture.Name << ": " << measure.Describe();
            EXPECT_EQ(measure.PanelHeight, 52) << picture.Name << ": " << measure.Describe();
            EXPECT_LT(measure.BackingLuma, 70) << picture.Name << ": the backing dims the picture";
        }
    }
    EXPECT_EQ(overlay->Text(), FrameRateText(overlay->ShownFrameRate()));
    EXPECT_EQ(overlay->LoadLine(), LoadText(overlay->ShownLoad()))
        << "on mains, never paused: the load alone";
}

TEST_F(FrameRateOverlayTest, TheLoadIsTheShareOfTimeNotSleptByThePacer) {
    auto* overlay = new TFrameRateOverlay(Form.get());
    overlay->SetSamplePeriod(0.5);
    overlay->SetViewer(Viewer);
    // Paced at 25 ms a frame, the frames take a few milliseconds here: most of the time is slept.
    Viewer->FramePacer().SetDelay(25000);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1200)) {
        Viewer->Invalidate();
        testing::PumpFor(1);
    }
    EXPECT_GT(overlay->ShownLoad(), 0.0);
    EXPECT_LT(overlay->ShownLoad(), 0.6) << "a paced viewer idles most of the time";
    // Unpaced, it never sleeps: the whole period is spent making frames or waiting for them.
    Viewer->FramePacer().SetDelay(0);
    const auto unpaced = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - unpaced < std::chrono::milliseconds(1200)) {
        Viewer->Invalidate();
        Application->ProcessMessages();
    }
    EXPECT_GT(overlay->ShownLoad(), 0.95);
}

// A viewer nobody sees draws nothing; the frames after it name the pause, a battery names itself,
// and the time paused counts as idle.
TEST_F(FrameRateOverlayTest, TheLoadLineNamesAPauseAndTheBatteryAndAPauseIsIdle) {
    auto* overlay = new TFrameRateOverlay(Form.get());
    overlay->SetSamplePeriod(0.5);
    overlay->SetViewer(Viewer);
    Viewer->Buffer().RenderFrame();
    EXPECT_EQ(overlay->LoadLine(), LoadText(overlay->ShownLoad()));

    Viewer->ReportUnseen(TUnseenReason::urObscured, true);
    EXPECT_TRUE(Viewer->Unseen());
    const int before = Frames;
    Viewer->Invalidate();
    testing::PumpFor(300);
    EXPECT_EQ(Frames, before) << "a paint request while unseen draws nothing";
    Viewer->ReportUnseen(TUnseenReason::urUnmapped, true);
    Viewer->ReportUnseen(TUnseenReason::urObscured, false);
    EXPECT_TRUE(Viewer->Unseen()) << "seen again only once no reason holds";
    testing::PumpFor(300);
    EXPECT_EQ(Frames, before);
    Viewer->ReportUnseen(TUnseenReason::urUnmapped, false);
    EXPECT_EQ(Viewer->PauseCount(), 1);
    EXPECT_GE(Viewer->PausedNanoseconds(), 550 * int64_t{1000000});
    ASSERT_TRUE(testing::PumpUntil([&] { return Frames > before; })) << "seen again: a frame at once";
    EXPECT_EQ(overlay->LoadLine(), LoadLineText(overlay->ShownLoad(), false, true));
    EXPECT_LT(overlay->ShownLoad(), 0.5) << "the time paused is idle";

    overlay->SetOnBattery(true);
    Viewer->Buffer().RenderFrame();
    EXPECT_EQ(overlay->LoadLine(), LoadLineText(overlay->ShownLoad(), true, true));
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
