#include "base/timer.h"

#include "base/property_reader.h"

namespace vorlgl {

namespace {
constexpr uintptr_t TimerId = 1;
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    FWindow = std::make_unique<TUtilityWindow>([this](TMessage& AMessage) { WndProc(AMessage); });
}

TTimer::~TTimer() {
    FEnabled = false;
    UpdateTimer();
}

void TTimer::SetEnabled(bool AValue) {
    if (AValue == FEnabled)
        return;
    FEnabled = AValue;
    UpdateTimer();
}

void TTimer::SetInterval(uint32_t AValue) {
    if (AValue == FInterval)
        return;
    FInterval = AValue;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent AEvent) {
    FOnTimer = std::move(AEvent);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (FActive) {
        FWindow->App()->KillTimer(FWindow.get(), TimerId);
        FActive = false;
    }
    if (FEnabled && FInterval != 0 && FOnTimer)
        FActive = FWindow->App()->SetTimer(FWindow.get(), TimerId, FInterval) != 0;
}

void TTimer::WndProc(TMessage& AMessage) {
    if (AMessage.Msg == WM_TIMER && FOnTimer)
        FOnTimer(this);
}

bool TTimer::ReadProperty(const std::string& AName, TPropertyReader& AReader) {
    if (AName == "Enabled")
        SetEnabled(AReader.ReadBoolean());
    else if (AName == "Interval") {
        const int64_t value = AReader.ReadInteger();
        if (value < 0 || value > INT32_MAX)
            AReader.Error("interval out of range");
        SetInterval(static_cast<uint32_t>(value));
    } else if (AName == "OnTimer")
        SetOnTimer(ReadEvent<TNotifyEvent>(AReader));
    else if (AName == "Left" || AName == "Top")
        AReader.ReadInteger(); // design-time icon position, no effect at run time
    else
        return TComponent::ReadProperty(AName, AReader);
    return true;
}

} // namespace vorlgl
