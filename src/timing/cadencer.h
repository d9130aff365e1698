#pragma once
// The cadencer: measures time, advances a scene and its subscribers, and in as-soon-as-possible mode
// drives itself through one self-reposting tick message handled by a hidden message target.

#include "base/application.h"
#include "base/clock.h"
#include "base/component.h"
#include "base/notification.h"
#include "stream/class_registry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorlgl {

class TGLScene;

enum class TGLCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };
enum class TGLCadencerMode { cmManual, cmASAP };

/// The message number registered under "TickGLCadencer".
TMessageId TickMessage();

/// Measures time and advances a scene, its subscribers and its progress event.
class TGLCadencer : public TComponent {
public:
    explicit TGLCadencer(TComponent* AOwner);
    /// Withdraws from as-soon-as-possible ticking (the tick handler goes with the last cadencer).
    ~TGLCadencer() override;
    VORLGL_CLASS_NAME(TGLCadencer)

    TGLScene* Scene() const { return FScene; }
    void SetScene(TGLScene* AValue);
    bool Enabled() const { return FEnabled; }
    /// Disabling stops the time; enabling again leaves out the time spent disabled.
    void SetEnabled(bool AValue);
    TGLCadencerTimeReference TimeReference() const { return FTimeReference; }
    /// Stores only: the origin is not re-based, so the time may jump.
    void SetTimeReference(TGLCadencerTimeReference AValue) { FTimeReference = AValue; }
    double TimeMultiplier() const { return FTimeMultiplier; }
    void SetTimeMultiplier(double AValue) { FTimeMultiplier = AValue; }
    /// Upper bound of one step's time difference; 0: no bound.
    double MaxDeltaTime() const { return FMaxDeltaTime; }
    void SetMaxDeltaTime(double AValue) { FMaxDeltaTime = AValue; }
    TGLCadencerMode Mode() const { return FMode; }
    void SetMode(TGLCadencerMode AValue);
    /// Milliseconds slept at the start of each step; negative: no sleep.
    int32_t SleepLength() const { return FSleepLength; }
    void SetSleepLength(int32_t AValue) { FSleepLength = AValue; }
    /// Called at the end of each step with deltaTime and newTime.
    TGLProgressEvent OnProgress;

    /// One progress step (see the class description); re-entrant calls return at once.
    void Advance();
    /// Source time in seconds by TimeReference.
    double RawTime() const;
    /// (RawTime - origin) * TimeMultiplier; remembered as the latest time.
    double ScaledTime();
    /// newTime of the last step that ticked the scene; 0 at start.
    double LastTickTime() const { return FLastTickTime; }
    int32_t ProgressDepth() const { return FProgressDepth; }

    /// Ticks AComponent after the scene in every step, in subscription order.
    void AddSubscriber(TGLCadenceAbleComponent* AComponent);
    void RemoveSubscriber(TGLCadenceAbleComponent* AComponent);
    int SubscriberCount() const { return FSubscribers ? static_cast<int>(FSubscribers->size()) : 0; }

    void Loaded() override;
    VORLGL_PROPERTIES

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void UpdateEnrolment();
    bool Designing() const { return ComponentState().Contains(TComponentStateItem::csDesigning); }

    TGLScene* FScene = nullptr;
    bool FEnabled = false;
    TGLCadencerTimeReference FTimeReference = TGLCadencerTimeReference::cmPerformanceCounter;
    double FTimeMultiplier = 1.0;
    double FMaxDeltaTime = 0;
    TGLCadencerMode FMode = TGLCadencerMode::cmManual;
    int32_t FSleepLength = -1;
    double FTimeOrigin = 0;
    double FPausedAt = 0;
    double FLastTickTime = 0;
    double FLatestTime = 0;
    int32_t FProgressDepth = 0;
    std::unique_ptr<std::vector<TGLCadenceAbleComponent*>> FSubscribers;
};

/// Keeps one tick message in flight for the enrolled cadencers; exists while any cadencer is enrolled.
class TASAPHandler {
public:
    TASAPHandler();
    ~TASAPHandler();
    TASAPHandler(const TASAPHandler&) = delete;
    TASAPHandler& operator=(const TASAPHandler&) = delete;

    /// The hidden message target the tick messages are posted to.
    TMessageTarget* Window() const { return FWindow.get(); }
    int32_t TooFastCount() const { return FTooFastCount; }
    /// Id of the pending 1 ms fallback timer, 0 when none.
    uintptr_t FallbackTimer() const { return FFallbackTimer; }

private:
    void WndProc(TMessage& AMessage);

    std::unique_ptr<TUtilityWindow> FWindow;
    int32_t FTooFastCount = 0;
    uintptr_t FFallbackTimer = 0;
};

/// Adds ACadencer to as-soon-as-possible ticking; the first enrolment creates the handler and posts
/// the first tick.
void Enrol(TGLCadencer* ACadencer);
/// Removes ACadencer; the last withdrawal frees the list and the handler.
void Withdraw(TGLCadencer* ACadencer);
/// The enrolled cadencers in enrolment order (empty when none).
std::vector<TGLCadencer*> ASAPCadencers();
/// The tick handler, or null while no cadencer is enrolled.
TASAPHandler* TickHandler();

/// Registers the timing layer's component class (TGLCadencer) with ARegistry; the one place it is
/// registered.
void RegisterTimingClasses(TClassRegistry& ARegistry = GlobalClassRegistry());

} // namespace vorlgl
