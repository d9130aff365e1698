#include "power_pacing.h"

#include "platform/frame_rate_overlay.h"
#include "platform/scene_viewer.h"

namespace vorlgl {

TPowerPacing::TPowerPacing(const TSaverOptions& AOptions, TGLSceneViewer& AViewer,
                           TFrameRateOverlay* AOverlay, std::function<bool()> AOnBattery)
    : FOptions(AOptions), FViewer(AViewer), FOverlay(AOverlay), FAskOnBattery(std::move(AOnBattery)),
      FPoll([this](TMessage& AMessage) {
          if (AMessage.Msg == WM_TIMER)
              Update();
      }) {
    Update();
    // The kernel and UPower both read the supplies every few seconds: asking more often gains nothing.
    Application->SetTimer(&FPoll, 1, kPowerPollMs);
}

void TPowerPacing::Update() {
    FOnBattery = FAskOnBattery && FAskOnBattery();
    FViewer.FramePacer().SetDelay(FrameDelay(FOptions, FOnBattery));
    if (FOverlay)
        FOverlay->SetOnBattery(FOnBattery);
}

} // namespace vorlgl
