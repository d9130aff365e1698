#pragma once
// The application loop's view of the Wayland connection: the events the backend posts while it
// reads the compositor's messages (configures, input, close requests) are queued in order and handed
// to the loop one at a time. Reading the connection happens here too, and its loss is posted as the
// end of the loop. Owns the queue; borrows the display from the connection.

#include "base/application.h"

#include <deque>
#include <functional>

struct wl_display;

namespace vorlgl {

class TWaylandConnection;

/// The posted-event queue and the reading of the connection behind it.
class TWaylandEventSource : public TEventSource {
public:
    /// AConnection outlives the source.
    explicit TWaylandEventSource(const TWaylandConnection& AConnection) : FConnection(AConnection) {}

    /// Queues AEvent to run from the loop after those posted before it.
    void Post(std::function<void()> AEvent) { FQueue.push_back(std::move(AEvent)); }

    // TEventSource
    bool EventsPending() override;
    void DispatchEvent() override;
    void WaitForEvents(int ATimeoutMs) override;

private:
    /// Reads what the compositor sent, waiting up to ATimeoutMs; the connection's loss ends the loop.
    void ReadEvents(int ATimeoutMs);
    void ConnectionLost();

    const TWaylandConnection& FConnection;
    std::deque<std::function<void()>> FQueue;
    bool FLost = false;
};

} // namespace vorlgl
