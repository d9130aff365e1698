/*
 * Turns WM_TIMER messages reaching a private utility window into calls of one callback. The
 * setters and the destructor change a field and then go through UpdateTimer, which stops a running
 * system timer and starts a new one only when the fields allow it. The property table feeds the
 * same setters from a reader.
 */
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
    // With the flag down, UpdateTimer can only kill the timer, not restart it. FWindow still
    // exists here because members are destroyed after this body.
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
    // Stopping first means a new interval or handler begins a full period, and FActive keeps
    // KillTimer from being called when no timer runs.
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

const TPropertyTable& TTimer::StaticProperties() {
    static const TPropertyTable table(
        {&TComponent::StaticProperties(), &DesignTimePositionProperties()},
        {Property("Enabled", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TTimer>(AObject).SetEnabled(AReader.ReadBoolean());
                  }),
         Property("Interval", TPropertyKind::Integer, "1000",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      const int64_t value = AReader.ReadInteger();
                      // Checked in 64 bits before the cast, which alone would turn 4294967301 into
                      // 5.
                      if (value < 0 || value > INT32_MAX)
                          AReader.Error("interval out of range");
                      As<TTimer>(AObject).SetInterval(static_cast<uint32_t>(value));
                  }),
         Property("OnTimer", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TTimer>(AObject).SetOnTimer(ReadEvent<TNotifyEvent>(AReader));
                  })});
    return table;
}

} // namespace vorlgl
