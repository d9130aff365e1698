#pragma once
// An X server of a test's own: an Xvfb started on a free display number, with or without GLX, that
// the test may kill to see how a client copes.

#include <string>
#include <sys/types.h>
#include <vector>

// Xlib's display type, without Xlib's macros in every test that includes this header.
struct _XDisplay;

namespace vorlgl::testing {

/// True once some top-level window of the server on ADisplay is mapped and viewable.
bool HasViewableWindow(_XDisplay* ADisplay);

/// A display number from 140 up that no running server holds; -1 when none is free.
int FreeDisplayNumber();

/// A private Xvfb (1280 x 1024 unless told otherwise, 24 bits, no TCP), stopped on destruction if
/// still running.
class TPrivateXServer {
public:
    /// Starts the server and waits until it accepts connections; Ready() tells whether it does.
    /// AExtraArguments go to the server after the others (more screens, extensions left out).
    explicit TPrivateXServer(bool AWithGlx, int AWidth = 1280, int AHeight = 1024,
                             const std::vector<std::string>& AExtraArguments = {});
    ~TPrivateXServer();
    TPrivateXServer(const TPrivateXServer&) = delete;
    TPrivateXServer& operator=(const TPrivateXServer&) = delete;

    /// True once the server accepts connections.
    bool Ready() const { return FReady; }
    /// The display name, ":N".
    const std::string& Name() const { return FName; }
    /// Sends ASignal to the server and reaps it.
    void Kill(int ASignal);
    /// Stops the server where it is (SIGSTOP), as a frozen remote display; Resume lets it go on.
    void Freeze();
    void Resume();

private:
    pid_t FPid = -1;
    int FNumber = -1;
    std::string FName;
    bool FReady = false;
};

} // namespace vorlgl::testing
