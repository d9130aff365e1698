// GNOME's idle monitor over the session bus: an idle watch for the idle time, and after each time it
// fires a one-shot watch for the user's return, both answered by WatchFired. The idle monitor
// counts input only; the session manager knows the inhibitors (a video player's, and Wayland
// idle-inhibit ones, which Mutter hands on to it), so it is asked before the saver starts.
#include "platform/dbus/dbus_connection.h"
#include "platform/idle_monitor.h"

#include <cstdio>

namespace vorlgl {

namespace {

constexpr const char* kIdleMonitorName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kCorePath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kSessionManagerName = "org.gnome.SessionManager";
// GNOME's services answer from memory: longer is a bus that hangs.
constexpr int kCallDeadlineMs = 2000;
// GsmInhibitorFlag: inhibit the session being marked idle.
constexpr uint32_t kInhibitIdle = 8;

TDBusMethod IdleMonitorMethod(const char* AMember) {
    return {kIdleMonitorName, kCorePath, kIdleMonitorName, AMember};
}

class TMutterIdleMonitor : public TIdleMonitor {
public:
    TMutterIdleMonitor(std::unique_ptr<TDBusConnection> ABus, int AIdleMs,
                       std::function<bool()> AStopRequested)
        : FBus(std::move(ABus)), FStopRequested(std::move(AStopRequested)) {
        FBus->AddMatch(kWatchFired, Deadline());
        FIdleWatch = FBus->Call(IdleMonitorMethod("AddIdleWatch"),
                                {TDBusValue::Uint64(static_cast<uint64_t>(AIdleMs))}, Deadline())
                         .Argument(0, 'u')
                         .AsUint32();
    }

    const char* Source() const override { return kIdleMonitorName; }

    TIdleEvent Wait(int AMaxWaitMs) override {
        TDBusMessageData fired;
        try {
            fired = FBus->WaitForSignal(kWatchFired, TDBusDeadline::After(AMaxWaitMs, FStopRequested));
        } catch (const EDBusError& e) {
            if (e.Kind() == TDBusFailure::dfTimedOut || e.Kind() == TDBusFailure::dfStopped)
                return TIdleEvent::ieNone;
            throw;
        }
        const uint32_t id = fired.Argument(0, 'u').AsUint32();
        if (id == FIdleWatch) {
            // One-shot: made again after each idle time.
            FActiveWatch = FBus->Call(IdleMonitorMethod("AddUserActiveWatch"), {}, Deadline())
                               .Argument(0, 'u')
                               .AsUint32();
            return TIdleEvent::ieIdle;
        }
        if (FActiveWatch != 0 && id == FActiveWatch) {
            FActiveWatch = 0;
            return TIdleEvent::ieActive;
        }
        return TIdleEvent::ieNone; // someone else's watch
    }

    std::string HeldBackBy() override {
        try {
            const bool inhibited = FBus->Call({kSessionManagerName, "/org/gnome/SessionManager",
                                               kSessionManagerName, "IsInhibited"},
                                              {TDBusValue::Uint32(kInhibitIdle)}, Deadline())
                                       .Argument(0, 'b')
                                       .AsBool();
            return inhibited ? "an idle inhibitor of GNOME's session manager" : "";
        } catch (const EDBusError& e) {
            if (e.Kind() != TDBusFailure::dfErrorReply)
                throw;
            // A GNOME shell without gnome-session (started by hand, or headless) has no session manager;
            // then only the input counts.
            if (!FToldNoSessionManager)
                std::fprintf(stderr, "vorlgl: %s does not answer (%s): idle inhibitors are not seen\n",
                             kSessionManagerName, e.what());
            FToldNoSessionManager = true;
            return "";
        }
    }

private:
    TDBusDeadline Deadline() const { return TDBusDeadline::After(kCallDeadlineMs, FStopRequested); }

    const TDBusSignalMatch kWatchFired{kIdleMonitorName, kCorePath, kIdleMonitorName, "WatchFired"};
    std::unique_ptr<TDBusConnection> FBus;
    std::function<bool()> FStopRequested;
    uint32_t FIdleWatch = 0;
    uint32_t FActiveWatch = 0;
    bool FToldNoSessionManager = false;
};

} // namespace

std::unique_ptr<TIdleMonitor> OpenMutterIdleMonitor(int AIdleMs, std::function<bool()> AStopRequested,
                                                    std::string& AError) {
    try {
        auto bus = std::make_unique<TDBusConnection>(TDBusBus::dbSession,
                                                     TDBusDeadline::After(kCallDeadlineMs, AStopRequested));
        bus->NameOwner(kIdleMonitorName, TDBusDeadline::After(kCallDeadlineMs, AStopRequested));
        return std::make_unique<TMutterIdleMonitor>(std::move(bus), AIdleMs, std::move(AStopRequested));
    } catch (const EDBusError& e) {
        AError = std::string(kIdleMonitorName) + " is not on the session bus (" + e.what() + ")";
        return nullptr;
    }
}

} // namespace vorlgl
