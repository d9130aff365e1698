/*
 * Drives scenes, subscribers and an event handler through time, either when Advance is called or
 * continuously through a chain of window messages. Enabled cmASAP cadencers with a scene share one
 * list and one message handler, both made by the first enrolment and given up by the last
 * withdrawal. On a tick message the handler walks the list, calls Advance on idle cadencers and
 * posts the next tick. Advance handles waiting messages, reads the scaled clock, limits the step
 * and passes it to the scene, the subscribers and OnProgress in that order. The shared globals
 * have no lock, so all this belongs on one thread.
 */
#include "timing/cadencer.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "scene/scene.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vorlgl {

namespace {

// Raw pointers on purpose: they go with the last cadencer, never with static destruction, which
// could run after the application they talk to is gone.
std::vector<TGLCadencer*>* GASAPCadencers = nullptr;
TASAPHandler* GTickHandler = nullptr;
// The handler whose message handler is advancing the cadencers, and the same handler once it has been
// withdrawn meanwhile: it is freed when its message handler returns, never while it runs.
TASAPHandler* GDispatchingHandler = nullptr;
TASAPHandler* GRetiredHandler = nullptr;
// True during a walk. Advance handles waiting messages itself, so WndProc can be entered again
// from inside the walk; the flag makes such an inner call return without starting a second walk.
bool GDispatchActive = false;

} // namespace

TMessageId TickMessage() {
    static const TMessageId message = RegisterWindowMessage("TickGLCadencer");
    return message;
}

// --- enrolment ---------------------------------------------------------------------------------------

void Enrol(TGLCadencer* ACadencer) {
    if (!GASAPCadencers)
        GASAPCadencers = new std::vector<TGLCadencer*>;
    if (std::find(GASAPCadencers->begin(), GASAPCadencers->end(), ACadencer) == GASAPCadencers->end())
        GASAPCadencers->push_back(ACadencer);
    // One handler serves the whole list, so only the first enrolment posts a message here. After
    // that WndProc posts each successor itself; a post per cadencer would start parallel chains.
    if (!GTickHandler) {
        GTickHandler = new TASAPHandler;
        GTickHandler->Window()->App()->PostMessage(GTickHandler->Window(), TickMessage());
    }
}

void Withdraw(TGLCadencer* ACadencer) {
    if (!GASAPCadencers)
        return;
    auto it = std::find(GASAPCadencers->begin(), GASAPCadencers->end(), ACadencer);
    if (it != GASAPCadencers->end())
        GASAPCadencers->erase(it);
    if (!GASAPCadencers->empty())
        return;
    delete GASAPCadencers;
    GASAPCadencers = nullptr;
    // The global is cleared before the handler is freed or retired, so a later Enrol makes a fresh
    // handler, and WndProc can tell from it that it must not post again.
    TASAPHandler* handler = GTickHandler;
    GTickHandler = nullptr;
    // Only the dispatching handler is still running; one enrolled and withdrawn again during its
    // dispatch never ran and goes at once.
    if (handler && handler == GDispatchingHandler)
        GRetiredHandler = handler;
    else
        delete handler;
}

// Returns a copy, so the caller can loop over it while cadencers enrol or withdraw; it is empty
// when none is enrolled.
std::vector<TGLCadencer*> ASAPCadencers() {
    return GASAPCadencers ? *GASAPCadencers : std::vector<TGLCadencer*>();
}

TASAPHandler* TickHandler() {
    return GTickHandler;
}

// --- TASAPHandler ------------------------------------------------------------------------------------

TASAPHandler::TASAPHandler() {
    FWindow = std::make_unique<TUtilityWindow>([this](TMessage& AMessage) { WndProc(AMessage); });
}

TASAPHandler::~TASAPHandler() {
    if (FFallbackTimer)
        FWindow->App()->KillTimer(FWindow.get(), FFallbackTimer);
}

void TASAPHandler::WndProc(TMessage& AMessage) {
    TApplication* app = FWindow->App();
    AMessage.Result = 0;
    if (AMessage.Msg == WM_TIMER) {
        // The timer serves once. Clearing its id here lets this WM_TIMER pass the check below and
        // act as a tick.
        app->KillTimer(FWindow.get(), FFallbackTimer);
        FFallbackTimer = 0;
    }
    // Counts messages handled within the same tick count they were posted in, which means the
    // chain is spinning faster than the clock moves. The 5001st in a row starts the timer and
    // resets the count; a message with a different time resets it earlier. If SetTimer gives 0,
    // the walk simply goes on.
    if (AMessage.Msg != WM_TIMER && AMessage.Time == app->TickCount()) {
        if (++FTooFastCount > 5000) {
            if (!FFallbackTimer)
                FFallbackTimer = app->SetTimer(FWindow.get(), 1, 1);
            FTooFastCount = 0;
        }
    } else {
        FTooFastCount = 0;
    }
    // While the fallback timer runs, the tick is consumed without a successor: its WM_TIMER restarts
    // the chain.
    if (FFallbackTimer || GDispatchActive)
        return;
    if (AMessage.Msg != TickMessage() && AMessage.Msg != WM_TIMER)
        return;
    // Cleared however the walk ends; a handler withdrawn during the walk is freed here, as the last
    // thing this message handler does.
    struct TDispatchScope {
        TASAPHandler* Handler;
        explicit TDispatchScope(TASAPHandler* AHandler) : Handler(AHandler) {
            GDispatchActive = true;
            // Lets Withdraw recognise that this handler is still on the call stack and retire it
            // instead of deleting it.
            GDispatchingHandler = AHandler;
        }
        ~TDispatchScope() {
            GDispatchActive = false;
            GDispatchingHandler = nullptr;
            if (GRetiredHandler == Handler) {
                GRetiredHandler = nullptr;
                delete Handler;
            }
        }
        TDispatchScope(const TDispatchScope&) = delete;
        TDispatchScope& operator=(const TDispatchScope&) = delete;
    } scope(this);
    // Runs from the end because a cadencer may withdraw itself in its step, which shifts only
    // entries already visited: with A, B and C, when C leaves at index 2, index 1 is still B.
    for (int i = GASAPCadencers ? static_cast<int>(GASAPCadencers->size()) - 1 : -1; i >= 0; --i) {
        // The list is read anew in each round, since a step that withdraws the last cadencer
        // deletes the vector itself.
        if (!GASAPCadencers)
            break;
        if (i >= static_cast<int>(GASAPCadencers->size()))
            continue; // the list shrank under the walk
        TGLCadencer* cadencer = (*GASAPCadencers)[static_cast<size_t>(i)];
        // A nonzero depth means this cadencer is already inside Advance, for example called
        // directly by the program and now handling messages. Advancing it again from here would
        // nest the steps.
        if (cadencer->Mode() != TGLCadencerMode::cmASAP || !cadencer->Enabled() ||
            cadencer->ProgressDepth() != 0)
            continue;
        // Disabling also withdraws the cadencer. Once the list is empty GTickHandler is null, so
        // no further tick is posted and the chain ends with the application.
        if (app->Terminated()) {
            cadencer->SetEnabled(false);
            continue;
        }
        try {
            cadencer->Advance();
        } catch (...) {
            // Whatever the step threw, only this cadencer stops.
            app->HandleCurrentException();
            // Only while it still exists: the failing step may have freed it.
            if (GASAPCadencers &&
                std::find(GASAPCadencers->begin(), GASAPCadencers->end(), cadencer) != GASAPCadencers->end())
                cadencer->SetEnabled(false);
        }
    }
    // Withdrawn during the walk: the scope frees this handler, so nothing of it is touched after.
    if (GTickHandler == this)
        app->PostMessage(FWindow.get(), TickMessage());
}

// --- TGLCadencer -------------------------------------------------------------------------------------

TGLCadencer::TGLCadencer(TComponent* AOwner) : TComponent(AOwner) {
    FTimeReference = TGLCadencerTimeReference::cmPerformanceCounter;
    // RawTime depends on FTimeReference, so that is set first. Pause time and origin start equal,
    // which makes scaled time begin near 0.
    FPausedAt = RawTime();
    FTimeOrigin = FPausedAt;
    FTimeMultiplier = 1.0;
    FSleepLength = -1;
    // Neither call enrols yet, because there is no scene; SetScene does that later.
    SetMode(TGLCadencerMode::cmASAP);
    SetEnabled(true);
}

TGLCadencer::~TGLCadencer() {
    // Comes first, so the message walk can no longer find this cadencer while it is being taken
    // apart.
    Withdraw(this);
    if (FSubscribers) {
        // Loops over a copy, so a change to the subscriber list during the calls cannot invalidate
        // the iteration.
        for (TGLCadenceAbleComponent* subscriber : std::vector<TGLCadenceAbleComponent*>(*FSubscribers))
            RemoveFreeNotification(subscriber);
        FSubscribers.reset();
    }
}

// Gives unscaled time in seconds. A date-time counts days, so 0.5 becomes 43200; a counter at
// 3000000 with frequency 1500000 gives 2.
double TGLCadencer::RawTime() const {
    const TCadencerClock& clock = CadencerClock();
    switch (FTimeReference) {
    case TGLCadencerTimeReference::cmRTC:
        return clock.LocalDateTime() * 86400.0;
    case TGLCadencerTimeReference::cmPerformanceCounter:
        // Without a counter there is no time at all: it stands still at 0.
        return clock.Frequency > 0
                   ? static_cast<double>(clock.Counter()) / static_cast<double>(clock.Frequency)
                   : 0.0;
    case TGLCadencerTimeReference::cmExternal:
        // No clock is read here. ScaledTime writes its result back to this same field, so the
        // value passes through unchanged with origin 0 and multiplier 1.
        return FLatestTime;
    }
    VORLGL_ASSERT_MSG(false, "Unknown time reference");
    return 0;
}

// Also stores the result in FLatestTime. With raw time 110, origin 100 and multiplier 2 it gives
// 20.
double TGLCadencer::ScaledTime() {
    FLatestTime = (RawTime() - FTimeOrigin) * FTimeMultiplier;
    return FLatestTime;
}

void TGLCadencer::SetScene(TGLScene* AValue) {
    if (AValue == FScene)
        return;
    if (FScene)
        RemoveFreeNotification(FScene);
    FScene = AValue;
    // The notification is what clears FScene when the scene is freed first; without it the pointer
    // would dangle.
    if (FScene)
        FreeNotification(FScene);
    UpdateEnrolment();
}

void TGLCadencer::SetEnabled(bool AValue) {
    if (AValue == FEnabled)
        return;
    FEnabled = AValue;
    if (Designing())
        return;
    // Moves the origin by the length of the pause, so scaled time resumes where it stopped. With
    // origin 100, a pause at 130 and a restart at 150, the origin becomes 120 and the elapsed time
    // is still 30.
    if (FEnabled)
        FTimeOrigin += RawTime() - FPausedAt;
    else
        FPausedAt = RawTime();
    UpdateEnrolment();
}

void TGLCadencer::SetMode(TGLCadencerMode AValue) {
    if (AValue == FMode)
        return;
    FMode = AValue;
    UpdateEnrolment();
}

void TGLCadencer::UpdateEnrolment() {
    // While loading, the properties are only partly set, so the decision waits for Loaded.
    if (ComponentState().Contains(TComponentStateItem::csLoading))
        return;
    if (FMode == TGLCadencerMode::cmASAP && !Designing() && FScene && FEnabled)
        Enrol(this);
    else
        Withdraw(this);
}

void TGLCadencer::Loaded() {
    // The inherited call goes first, since UpdateEnrolment does nothing while csLoading is set.
    TComponent::Loaded();
    UpdateEnrolment();
}

void TGLCadencer::Advance() {
    if (FProgressDepth < 0)
        return; // this cadencer's scene is being ticked
    // The depth counts nested calls and is negated while the scene ticks: 0, 1, -1, 1, 0 for a
    // plain step. The guard takes the count back on every way out, exceptions included.
    ++FProgressDepth;
    struct TDepthGuard {
        int32_t& Depth;
        ~TDepthGuard() { --Depth; }
    } guard{FProgressDepth};
    if (!FEnabled)
        return;
    // A negative length means no sleep at all.
    if (FSleepLength >= 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(FSleepLength));
    // Frames are rendered and input handled here, before the scene moves on.
    if (FProgressDepth == 1 && FMode == TGLCadencerMode::cmASAP)
        Application->ProcessMessages();
    // Asked again because a message handled just above may have disabled the cadencer.
    if (!FEnabled)
        return;
    double newTime = ScaledTime();
    double deltaTime = newTime - FLastTickTime;
    // Cuts a long step and moves the origin so that the excess is dropped, not caught up later.
    // With multiplier 2, origin 100, last tick 10 and raw time 110, the new time is 20 and the
    // step 10. A limit of 4 moves the origin by 6 / 2 to 103 and the new time to 14, which is also
    // what the clock now gives: (110 - 103) * 2. A limit of 0 or less means none.
    if (FMaxDeltaTime > 0 && deltaTime > FMaxDeltaTime) {
        FTimeOrigin += (deltaTime - FMaxDeltaTime) / FTimeMultiplier;
        deltaTime = FMaxDeltaTime;
        newTime = FLastTickTime + deltaTime;
    }
    // A step of 0, as from a clock standing still, skips the scene, yet subscribers and OnProgress
    // are still called.
    if (FScene && deltaTime != 0) {
        FProgressDepth = -FProgressDepth;
        try {
            FScene->Tick(deltaTime, newTime);
        } catch (...) {
            // The sign must be restored before the guard decrements; otherwise the depth would
            // stay negative and every later Advance would return at once. The tick time moves on
            // too, so the failed step is not repeated.
            FProgressDepth = -FProgressDepth;
            FLastTickTime = newTime;
            throw;
        }
        FProgressDepth = -FProgressDepth;
        FLastTickTime = newTime;
    }
    const TTickTimes times{deltaTime, newTime};
    if (FSubscribers) {
        // The count is fixed beforehand, so subscribers added during the loop wait for the next
        // step, while the size check covers removals.
        const size_t count = FSubscribers->size();
        for (size_t i = 0; i < count && FSubscribers && i < FSubscribers->size(); ++i)
            (*FSubscribers)[i]->Tick(times);
    }
    // The depth is positive again here, so a handler may call Advance; that inner call does not
    // handle messages a second time.
    if (OnProgress && !Designing())
        OnProgress(this, deltaTime, newTime);
}

void TGLCadencer::AddSubscriber(TGLCadenceAbleComponent* AComponent) {
    if (!AComponent)
        return;
    if (!FSubscribers)
        FSubscribers = std::make_unique<std::vector<TGLCadenceAbleComponent*>>();
    if (std::find(FSubscribers->begin(), FSubscribers->end(), AComponent) == FSubscribers->end()) {
        FSubscribers->push_back(AComponent);
        // Lets Notification drop the subscriber when it is freed; the list does not own its
        // entries.
        FreeNotification(AComponent);
    }
}

void TGLCadencer::RemoveSubscriber(TGLCadenceAbleComponent* AComponent) {
    if (!FSubscribers)
        return;
    auto it = std::find(FSubscribers->begin(), FSubscribers->end(), AComponent);
    if (it == FSubscribers->end())
        return;
    FSubscribers->erase(it);
    // The scene relies on the same notification, so it is kept when the component is also the
    // scene.
    if (AComponent != FScene)
        RemoveFreeNotification(AComponent);
}

void TGLCadencer::Notification(TComponent* AComponent, TOperation AOperation) {
    if (AOperation == TOperation::opRemove) {
        if (AComponent == FScene)
            FScene = nullptr; // enrolment stays as it is
        // Checked separately from the scene, because one component may fill both roles.
        if (FSubscribers) {
            auto it = std::find(FSubscribers->begin(), FSubscribers->end(), AComponent);
            if (it != FSubscribers->end())
                FSubscribers->erase(it);
        }
    }
    TComponent::Notification(AComponent, AOperation);
}

const TPropertyTable& TGLCadencer::StaticProperties() {
    static const TPropertyTable table(
        {&TComponent::StaticProperties(), &DesignTimePositionProperties()},
        {Property("Scene", TPropertyKind::Reference, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TGLCadencer& self = As<TGLCadencer>(AObject);
                      // The scene is set from the callback, which receives the component referred
                      // to. Null clears the scene, and a component of another class raises
                      // EReadError with its name.
                      AReader.ReadReference([&self](TComponent* AComponent) {
                          auto* scene = dynamic_cast<TGLScene*>(AComponent);
                          if (AComponent && !scene)
                              throw EReadError("Scene: " + AComponent->Name() + " is not a scene");
                          self.SetScene(scene);
                      });
                  }),
         Property("Enabled", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Going through the setters keeps the origin and the enrolment in step with
                      // the values read; enrolment itself waits for Loaded.
                      As<TGLCadencer>(AObject).SetEnabled(AReader.ReadBoolean());
                  }),
         Property("TimeReference", TPropertyKind::Enum, "cmPerformanceCounter",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCadencer>(AObject).SetTimeReference(ReadEnum<TGLCadencerTimeReference>(
                          AReader, {{"cmRTC", TGLCadencerTimeReference::cmRTC},
                                    {"cmPerformanceCounter", TGLCadencerTimeReference::cmPerformanceCounter},
                                    {"cmExternal", TGLCadencerTimeReference::cmExternal}}));
                  }),
         Property("TimeMultiplier", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCadencer>(AObject).SetTimeMultiplier(AReader.ReadFloat());
                  }),
         Property("MaxDeltaTime", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCadencer>(AObject).SetMaxDeltaTime(AReader.ReadFloat());
                  }),
         Property("Mode", TPropertyKind::Enum, "cmManual",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCadencer>(AObject).SetMode(
                          ReadEnum<TGLCadencerMode>(AReader, {{"cmManual", TGLCadencerMode::cmManual},
                                                              {"cmASAP", TGLCadencerMode::cmASAP}}));
                  }),
         Property("SleepLength", TPropertyKind::Integer, "-1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCadencer>(AObject).SetSleepLength(ReadInt32(AReader));
                  }),
         Property("OnProgress", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCadencer>(AObject).OnProgress = ReadEvent<TGLProgressEvent>(AReader);
                  })});
    return table;
}

void RegisterTimingClasses(TClassRegistry& ARegistry) {
    ARegistry.RegisterComponentClass<TGLCadencer>("TGLCadencer");
}

} // namespace vorlgl
