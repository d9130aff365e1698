#pragma once
// The timer component: calls OnTimer every Interval milliseconds from the message loop.

#include "base/application.h"

#include <cstdint>
#include <memory>

namespace vorlgl {

/// Repeating timer served by the application's message loop; active while Enabled, Interval > 0
/// and OnTimer is assigned.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    VORLGL_CLASS_NAME(TTimer)

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue);
    /// Milliseconds between two OnTimer calls; 1000 by default.
    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t AValue);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent AEvent);
    /// True while a system timer runs for this component.
    bool Active() const { return FActive; }

    VORLGL_PROPERTIES

private:
    void UpdateTimer();
    void WndProc(TMessage& AMessage);

    bool FEnabled = true;
    uint32_t FInterval = 1000;
    TNotifyEvent FOnTimer;
    bool FActive = false;
    std::unique_ptr<TUtilityWindow> FWindow;
};

} // namespace vorlgl
