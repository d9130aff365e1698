#include "platform/frame_rate_overlay.h"

#include "platform/scene_viewer.h"
#include "render/frame_rate_text.h"
#include "render/text_panel.h"
#include "timing/frame_pacer.h"

namespace vorlgl {

TFrameRateOverlay::TFrameRateOverlay(TComponent* AOwner) : TComponent(AOwner) {
}

TFrameRateOverlay::~TFrameRateOverlay() {
    Detach();
}

void TFrameRateOverlay::SetViewer(TGLSceneViewer* AViewer) {
    if (AViewer == FViewer)
        return;
    Detach();
    FViewer = AViewer;
    if (!FViewer)
        return;
    FreeNotification(FViewer);
    FChainedPostRender = FViewer->PostRender();
    FViewer->PostRender() = [this](TObject* Sender) {
        if (FChainedPostRender)
            FChainedPostRender(Sender);
        if (FViewer)
            Draw(FViewer->Buffer());
    };
    // The first period counts from here.
    FViewer->Buffer().ResetFrameRate();
    StartPeriod();
    FSampled = false;
}

void TFrameRateOverlay::Detach() {
    if (!FViewer)
        return;
    FViewer->PostRender() = FChainedPostRender;
    FChainedPostRender = nullptr;
    RemoveFreeNotification(FViewer);
    FViewer = nullptr;
}

void TFrameRateOverlay::Notification(TComponent* AComponent, TOperation AOperation) {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == TOperation::opRemove && AComponent == FViewer) {
        FViewer = nullptr;
        FChainedPostRender = nullptr;
    }
}

void TFrameRateOverlay::StartPeriod() {
    FPeriodStart = CadencerClockNanoseconds();
    FPeriodSleptStart = FViewer ? FViewer->FramePacer().SleptNanoseconds() : 0;
    FPeriodPausedStart = FViewer ? FViewer->PausedNanoseconds() : 0;
    FPeriodPauseCount = FViewer ? FViewer->PauseCount() : 0;
}

void TFrameRateOverlay::UpdateFigure(TGLSceneBuffer& ABuffer) {
    const int64_t now = CadencerClockNanoseconds();
    const int64_t elapsed = now - FPeriodStart;
    // Busy is every moment of the period not slept away by the pacer: moving the scene, drawing,
    // and waiting for the X server and the driver.
    const int64_t idle = FViewer->FramePacer().SleptNanoseconds() - FPeriodSleptStart +
                         FViewer->PausedNanoseconds() - FPeriodPausedStart;
    const double load = elapsed > 0 ? 1.0 - static_cast<double>(idle) / static_cast<double>(elapsed) : 0.0;
    const bool paused = FViewer->PauseCount() != FPeriodPauseCount;
    if (elapsed >= static_cast<int64_t>(FSamplePeriod * 1e9)) {
        // Restarting the count each period keeps the figures recent (an average since the start would
        // hardly move after a while).
        FShownRate = ABuffer.FrameRate();
        FShownLoad = load;
        FShownPaused = paused;
        ABuffer.ResetFrameRate();
        StartPeriod();
        FSampled = true;
    } else if (!FSampled || paused) {
        // The first frame after a pause shows it at once, rather than a second later.
        FShownRate = ABuffer.FrameRate();
        FShownLoad = load;
        FShownPaused = FShownPaused || paused;
    }
    FText = FrameRateText(FShownRate);
    FLoadText = LoadLineText(FShownLoad, FOnBattery, FShownPaused);
}

void TFrameRateOverlay::Draw(TGLSceneBuffer& ABuffer) {
    UpdateFigure(ABuffer);
    const TRectangle& viewport = ABuffer.ViewportRect();
    DrawTextPanel({FText, FLoadText}, viewport.Width, viewport.Height);
    ++FDrawnFrames;
}

} // namespace vorlgl
