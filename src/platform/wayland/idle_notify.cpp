// The compositor's own idle notifications, on a connection of their own that binds only the seat and
// the idle protocol: ext-idle-notify-v1 where offered, else KDE's org_kde_kwin_idle (sway 1.7 and
// KWin). The compositor leaves out the times an idle inhibitor is held (a playing video's), so what
// it sends is all the waiter needs.
#include "base/exceptions.h"
#include "platform/idle_monitor.h"

#include <wayland-client.h>

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <poll.h>

namespace vorlgl {

namespace {

// Turns the compositor's idle and resume events into a queue that the caller empties one event at
// a time. Open connects, binds the globals and arms one notification, whose listener gets this
// object as its data and appends to FEvents. Wait takes from the front of that queue and reads the
// socket only when it is empty. Wait uses FDisplay unchecked, so Open must have returned true
// first. A failure to open is returned as text; a connection lost later is thrown.
class TWaylandIdleNotify : public TIdleMonitor {
public:
    TWaylandIdleNotify() = default;
    ~TWaylandIdleNotify() override {
        // Objects go before the globals that made them, and the connection last, since the other
        // calls still need it. The pointers are tested because Open can give up at any stage and
        // leaves the clean-up to this destructor.
        if (FNotification)
            ext_idle_notification_v1_destroy(FNotification);
        if (FTimeout)
            org_kde_kwin_idle_timeout_release(FTimeout);
        if (FNotifier)
            ext_idle_notifier_v1_destroy(FNotifier);
        if (FKdeIdle)
            org_kde_kwin_idle_destroy(FKdeIdle);
        if (FSeat)
            wl_seat_destroy(FSeat);
        if (FRegistry)
            wl_registry_destroy(FRegistry);
        if (FDisplay)
            wl_display_disconnect(FDisplay);
    }
    TWaylandIdleNotify(const TWaylandIdleNotify&) = delete;
    TWaylandIdleNotify& operator=(const TWaylandIdleNotify&) = delete;

    bool Open(int AIdleMs, std::string& AError) {
        FDisplay = wl_display_connect(nullptr);
        if (!FDisplay) {
            AError = "no Wayland compositor answers";
            return false;
        }
        FRegistry = wl_display_get_registry(FDisplay);
        wl_registry_add_listener(FRegistry, &kRegistryListener, this);
        // Globals are announced as events, so the pointers tested below are filled only once this
        // round trip has run Global for them.
        if (wl_display_roundtrip(FDisplay) < 0) {
            AError = "the Wayland compositor closed the connection";
            return false;
        }
        if (!FSeat) {
            AError = "the Wayland compositor offers no seat";
            return false;
        }
        const uint32_t timeout = static_cast<uint32_t>(AIdleMs);
        if (FNotifier) {
            FNotification = ext_idle_notifier_v1_get_idle_notification(FNotifier, timeout, FSeat);
            ext_idle_notification_v1_add_listener(FNotification, &kNotificationListener, this);
            FSource = "ext-idle-notify-v1";
        } else if (FKdeIdle) {
            FTimeout = org_kde_kwin_idle_get_idle_timeout(FKdeIdle, FSeat, timeout);
            org_kde_kwin_idle_timeout_add_listener(FTimeout, &kTimeoutListener, this);
            FSource = "org_kde_kwin_idle";
        } else {
            AError = "the Wayland compositor offers no idle protocol (neither ext-idle-notify-v1 nor "
                     "org_kde_kwin_idle)";
            return false;
        }
        // The requests are only buffered until now; without the flush the compositor would not
        // learn of the notification before the first Wait.
        wl_display_flush(FDisplay);
        return true;
    }

    const char* Source() const override { return FSource; }

    TIdleEvent Wait(int AMaxWaitMs) override {
        if (FEvents.empty()) {
            ReadEvents(AMaxWaitMs);
        }
        // Time ran out, a signal came, or the socket brought something other than an idle event,
        // so ieNone can come before AMaxWaitMs is over.
        if (FEvents.empty())
            return TIdleEvent::ieNone;
        const TIdleEvent event = FEvents.front();
        FEvents.pop_front();
        return event;
    }

private:
    void ReadEvents(int AMaxWaitMs) {
        // Preparing fails while undispatched events are queued, so they are dispatched until it
        // succeeds. From then on each path must end in either a read or a cancel.
        while (wl_display_prepare_read(FDisplay) != 0)
            if (wl_display_dispatch_pending(FDisplay) < 0)
                Lost();
        // The dispatch above may have queued an idle event; polling now would hold it back for up
        // to AMaxWaitMs.
        if (!FEvents.empty()) {
            wl_display_cancel_read(FDisplay);
            return;
        }
        wl_display_flush(FDisplay);
        pollfd fd{wl_display_get_fd(FDisplay), POLLIN, 0};
        const int ready = poll(&fd, 1, AMaxWaitMs);
        if (ready <= 0) { // nothing yet, or a signal for the caller to look at
            wl_display_cancel_read(FDisplay);
            if (ready < 0 && errno != EINTR)
                Lost();
            return;
        }
        // Reading only moves data into libwayland's queue; dispatching runs the listeners that
        // fill FEvents. A closed connection also wakes poll and fails here.
        if (wl_display_read_events(FDisplay) < 0 || wl_display_dispatch_pending(FDisplay) < 0)
            Lost();
    }

    [[noreturn]] void Lost() {
        throw EOSError("the Wayland compositor closed the connection (" +
                       std::string(std::strerror(wl_display_get_error(FDisplay))) + ")");
    }

    static void Global(void* AData, wl_registry* ARegistry, uint32_t AName, const char* AInterface,
                       uint32_t) {
        auto* self = static_cast<TWaylandIdleNotify*>(AData);
        // The first global of each interface is kept, so a second seat is ignored.
        if (std::strcmp(AInterface, wl_seat_interface.name) == 0 && !self->FSeat)
            self->FSeat = static_cast<wl_seat*>(wl_registry_bind(ARegistry, AName, &wl_seat_interface, 1));
        else if (std::strcmp(AInterface, ext_idle_notifier_v1_interface.name) == 0 && !self->FNotifier)
            self->FNotifier = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(ARegistry, AName, &ext_idle_notifier_v1_interface, 1));
        else if (std::strcmp(AInterface, org_kde_kwin_idle_interface.name) == 0 && !self->FKdeIdle)
            self->FKdeIdle = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(ARegistry, AName, &org_kde_kwin_idle_interface, 1));
    }
    // Empty but needed: libwayland aborts on an event whose listener entry is null.
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static void Idled(void* AData, ext_idle_notification_v1*) {
        static_cast<TWaylandIdleNotify*>(AData)->FEvents.push_back(TIdleEvent::ieIdle);
    }
    static void Resumed(void* AData, ext_idle_notification_v1*) {
        static_cast<TWaylandIdleNotify*>(AData)->FEvents.push_back(TIdleEvent::ieActive);
    }
    static void KdeIdle(void* AData, org_kde_kwin_idle_timeout*) {
        static_cast<TWaylandIdleNotify*>(AData)->FEvents.push_back(TIdleEvent::ieIdle);
    }
    static void KdeResumed(void* AData, org_kde_kwin_idle_timeout*) {
        static_cast<TWaylandIdleNotify*>(AData)->FEvents.push_back(TIdleEvent::ieActive);
    }

    // libwayland keeps the pointer, not a copy, so the tables are static; their entries follow the
    // protocol's event order.
    static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};
    static constexpr ext_idle_notification_v1_listener kNotificationListener = {Idled, Resumed};
    static constexpr org_kde_kwin_idle_timeout_listener kTimeoutListener = {KdeIdle, KdeResumed};

    wl_display* FDisplay = nullptr;
    wl_registry* FRegistry = nullptr;
    wl_seat* FSeat = nullptr;
    ext_idle_notifier_v1* FNotifier = nullptr;
    org_kde_kwin_idle* FKdeIdle = nullptr;
    ext_idle_notification_v1* FNotification = nullptr;
    org_kde_kwin_idle_timeout* FTimeout = nullptr;
    const char* FSource = "";
    // Oldest first. If one dispatch adds ieIdle and then ieActive, two calls of Wait return them
    // in that order.
    std::deque<TIdleEvent> FEvents;
};

} // namespace

std::unique_ptr<TIdleMonitor> OpenWaylandIdleMonitor(int AIdleMs, std::string& AError) {
    auto monitor = std::make_unique<TWaylandIdleNotify>();
    // On failure the monitor's destructor releases whatever Open had already acquired, and AError
    // holds the reason.
    if (!monitor->Open(AIdleMs, AError))
        return nullptr;
    return monitor;
}

} // namespace vorlgl
