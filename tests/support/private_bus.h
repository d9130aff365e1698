#pragma once
// A D-Bus bus of a test's own, started from Debian's dbus-daemon, and the fake portal
// (tests/dbus/fake_portal.cpp) connected to it. Both are ended with their objects.

#include <string>
#include <sys/types.h>
#include <vector>

namespace vorlgl::testing {

/// A dbus-daemon on a socket in a private folder, with no services to start; ended on destruction.
class TPrivateBus {
public:
    /// Starts the bus and waits until it listens; Address() is empty and Error() says why when it
    /// cannot (dbus-daemon is missing, say).
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    const std::string& Address() const { return FAddress; }
    const std::string& Error() const { return FError; }
    /// The private folder, for the test's own files.
    const std::string& Folder() const { return FFolder; }

private:
    pid_t FPid = -1;
    std::string FFolder;
    std::string FAddress;
    std::string FError;
};

/// The fake portal on ABusAddress with AOptions (see fake_portal.cpp); killed on destruction.
class TFakePortal {
public:
    TFakePortal(const std::string& ABusAddress, const std::vector<std::string>& AOptions);
    ~TFakePortal();
    TFakePortal(const TFakePortal&) = delete;
    TFakePortal& operator=(const TFakePortal&) = delete;

    /// True once it owns its name; Owner() and Stranger() are then its two connections' unique names.
    bool Ready() const { return !FOwner.empty(); }
    const std::string& Owner() const { return FOwner; }
    const std::string& Stranger() const { return FStranger; }
    /// The lines it has printed after the first (Screenshot and Close), as far as they have come.
    std::vector<std::string> Lines();

private:
    std::string ReadLine(int ATimeoutMs);

    pid_t FPid = -1;
    int FOutput = -1;
    std::string FPending;
    std::vector<std::string> FLines;
    std::string FOwner;
    std::string FStranger;
};

} // namespace vorlgl::testing
