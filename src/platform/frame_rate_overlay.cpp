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
}

void TFrameRateOverlay::UpdateFigure(TGLSceneBuffer& ABuffer) {
    const int64_t now = CadencerClockNanoseconds();
    const int64_t elapsed = now - FPeriodStart;
    // Busy is every moment of the period not slept away by the pacer: moving the scene, drawing,
    // and waiting for the window system and the driver.
    const int64_t slept = FViewer->FramePacer().SleptNanoseconds() - FPeriodSleptStart;
    const double load = elapsed > 0 ? 1.0 - static_cast<double>(slept) / static_cast<double>(elapsed) : 0.0;
    if (elapsed >= static_cast<int64_t>(FSamplePeriod * 1e9)) {
        // Restarting the count each period keeps the figures recent (an average since the start would
        // hardly move after a while).
        FShownRate = ABuffer.FrameRate();
        FShownLoad = load;
        ABuffer.ResetFrameRate();
        StartPeriod();
        FSampled = true;
    } else if (!FSampled) {
        FShownRate = ABuffer.FrameRate();
        FShownLoad = load;
    }
    FText = FrameRateText(FShownRate);
    FLoadText = LoadText(FShownLoad);
}

void TFrameRateOverlay::Draw(TGLSceneBuffer& ABuffer) {
    UpdateFigure(ABuffer);
    const TRectangle& viewport = ABuffer.ViewportRect();
    DrawTextPanel({FText, FLoadText}, viewport.Width, viewport.Height);
    ++FDrawnFrames;
}

} // namespace vorlgl
