#pragma once
// The test compositor (tests/wayland/fake_compositor.cpp) as a child process with a socket in a
// private folder, and a connection of ours to it: for the faults a real compositor cannot be made to
// show. Ends the compositor and removes the folder when it goes.

#include "platform/wayland/connection.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

/// A running test compositor with the given settings ("capture=mute", ...).
class TFakeCompositorProcess {
public:
    explicit TFakeCompositorProcess(const std::vector<std::string>& ASettings);
    ~TFakeCompositorProcess();
    TFakeCompositorProcess(const TFakeCompositorProcess&) = delete;
    TFakeCompositorProcess& operator=(const TFakeCompositorProcess&) = delete;

    /// Whether it started and listens; Problem() says why not.
    bool Listening() const { return !FSocket.empty(); }
    const std::string& Problem() const { return FProblem; }
    /// Opens a connection to it (through WAYLAND_DISPLAY, restored afterwards); null with the reason
    /// in AError when it cannot. The connection must go before the compositor does.
    std::unique_ptr<TWaylandConnection> Connect(std::string& AError) const;

private:
    std::string FFolder;
    std::string FSocket; ///< the socket's full path
    std::string FProblem;
    pid_t FPid = -1;
    int FOutput = -1; ///< its standard output
};

} // namespace vorlgl
