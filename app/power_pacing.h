#pragma once
// The saver's frame delay kept to the machine's power: on battery the default delay doubles, and
// comes back when the power returns; a delay the user gave stays as it is.

#include "base/application.h"
#include "base/command_line.h"

#include <functional>

namespace vorlgl {

class TFrameRateOverlay;
class TGLSceneViewer;

/// Asks AOnBattery at once and every kPowerPollMs after, sets the viewer's frame delay to
/// FrameDelay of the options, and tells the overlay, when there is one, whether the machine runs on
/// battery. Owns neither the viewer nor the overlay, which must outlive it.
class TPowerPacing {
public:
    static constexpr uint32_t kPowerPollMs = 2000;

    TPowerPacing(const TSaverOptions& AOptions, TGLSceneViewer& AViewer, TFrameRateOverlay* AOverlay,
                 std::function<bool()> AOnBattery);
    /// Leaves the delay as it is.
    ~TPowerPacing() = default;
    TPowerPacing(const TPowerPacing&) = delete;
    TPowerPacing& operator=(const TPowerPacing&) = delete;

    bool OnBattery() const { return FOnBattery; }
    /// Asks again now.
    void Update();

private:
    TSaverOptions FOptions;
    TGLSceneViewer& FViewer;
    TFrameRateOverlay* FOverlay;
    std::function<bool()> FAskOnBattery;
    bool FOnBattery = false;
    TUtilityWindow FPoll;
};

} // namespace vorlgl
