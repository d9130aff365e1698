#pragma once
// Talking to the desktop's services over D-Bus (the desktop portal, idle monitors, UPower, the
// compositors' own interfaces), from either window system: a private connection to the session or
// the system bus, method calls that wait for their answer until a deadline or a stop request,
// typed arguments (TDBusValue), and signals waited for in the same way. Every answer and every signal
// is checked to come from the connection that owns the name it was asked of. libdbus-1 is loaded at
// run time: without it, or without a bus, the calls raise EDBusError (dfUnavailable) and nothing else
// changes. One thread; includes no D-Bus header.

#include "platform/dbus/dbus_value.h"

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace vorlgl {

/// The longest a wait goes without asking whether a stop was requested, in milliseconds.
constexpr int DBusStopPollMs = 50;

/// Until when a D-Bus exchange may wait, and what cuts it short before then.
struct TDBusDeadline {
    std::chrono::steady_clock::time_point At;
    /// Polled at least every DBusStopPollMs while waiting; true ends the wait (dfStopped). May be empty.
    std::function<bool()> StopRequested;

    /// AMilliseconds from now.
    static TDBusDeadline After(int AMilliseconds, std::function<bool()> AStopRequested = {});
    /// Milliseconds left, 0 once the deadline has passed.
    int RemainingMs() const;
};

/// Which bus: the user's session bus or the machine's system bus.
enum class TDBusBus { dbSession, dbSystem };

/// The address of ABus as the environment gives it (DBUS_SESSION_BUS_ADDRESS, else the "bus" socket
/// in XDG_RUNTIME_DIR; DBUS_SYSTEM_BUS_ADDRESS, else /var/run/dbus/system_bus_socket); empty when
/// there is none (no variable, and no such socket).
/// Never libdbus's autolaunch, which would start a bus of its own.
std::string DBusBusAddress(TDBusBus ABus);

/// Where a method call goes. Destination is a well-known name ("org.freedesktop.portal.Desktop"), a
/// unique name (":1.42") or the bus itself ("org.freedesktop.DBus").
struct TDBusMethod {
    std::string Destination;
    std::string Path;
    std::string Interface;
    std::string Member;
};

/// The signals to route or to take: each field that is set must be equal. Sender may be a well-known
/// name: the bus then routes what its owner of the moment sends, and WaitForSignal takes only what
/// the name's owner sends.
struct TDBusSignalMatch {
    std::string Sender;
    std::string Path;
    std::string Interface;
    std::string Member;

    /// The bus's match rule for these fields ("type='signal',sender='...',...").
    std::string Rule() const;
};

/// A private connection to a bus, registered on it (Hello); closed with the object. Messages of
/// other kinds than those waited for are dropped; signals that arrive while a call waits are kept
/// (the newest 256) for a later WaitForSignal.
class TDBusConnection {
public:
    /// Connects to the bus at AAddress and registers before ADeadline. Raises EDBusError:
    /// dfUnavailable without libdbus, dfTimedOut, dfStopped, dfDisconnected when the bus refuses.
    TDBusConnection(const std::string& AAddress, const TDBusDeadline& ADeadline);
    /// Connects to ABus (DBusBusAddress); dfUnavailable when there is none.
    TDBusConnection(TDBusBus ABus, const TDBusDeadline& ADeadline);
    ~TDBusConnection();
    TDBusConnection(const TDBusConnection&) = delete;
    TDBusConnection& operator=(const TDBusConnection&) = delete;

    /// This connection's unique name on the bus (":1.42").
    const std::string& UniqueName() const { return FUniqueName; }

    /// Calls AMethod with AArguments and waits for the answer until ADeadline. Raises EDBusError:
    /// dfErrorReply with the error's name when the called side answers with an error, dfBadAnswer when
    /// the answer does not come from the owner of the destination name (asked of the bus once it has
    /// come), dfTimedOut, dfStopped, dfDisconnected; dfBadRequest for arguments D-Bus cannot carry
    /// (a file descriptor where the connection passes none). File descriptors among AArguments stay
    /// the caller's; the message's copies are closed once it is written, before the answer comes.
    TDBusMessageData Call(const TDBusMethod& AMethod, const std::vector<TDBusValue>& AArguments,
                          const TDBusDeadline& ADeadline);
    /// Sends a call that wants no answer (it is not waited for).
    void Send(const TDBusMethod& AMethod, const std::vector<TDBusValue>& AArguments);

    /// The unique name of the connection that owns AName now (GetNameOwner); dfErrorReply
    /// ("org.freedesktop.DBus.Error.NameHasNoOwner") when none does.
    std::string NameOwner(const std::string& AName, const TDBusDeadline& ADeadline);
    /// Asks the bus to pass on the signals AMatch describes, and waits until it has taken the rule.
    void AddMatch(const TDBusSignalMatch& AMatch, const TDBusDeadline& ADeadline);
    /// The first signal that AMatch describes, kept or arriving, waited for until ADeadline; its
    /// sender must be the connection that owns AMatch.Sender (which must be set) when the wait
    /// begins. Signals from anyone else are dropped. EDBusError as Call raises.
    TDBusMessageData WaitForSignal(const TDBusSignalMatch& AMatch, const TDBusDeadline& ADeadline);

private:
    void Open(const std::string& AAddress, const TDBusDeadline& ADeadline);
    void Close();
    /// Reads and writes for one slice of the wait; raises when the deadline, a stop or the end of the
    /// connection comes first.
    void Pump(const TDBusDeadline& ADeadline, const std::string& AWhat);
    /// Keeps AMessage for a later WaitForSignal when it is a signal; drops it otherwise.
    void Keep(DBusMessage* AMessage);
    void Keep(TDBusMessageData ASignal);
    TDBusMessageData AwaitReply(uint32_t ASerial, const TDBusMethod& AMethod, const TDBusDeadline& ADeadline);

    DBusConnection* FConnection = nullptr;
    std::string FUniqueName;
    std::deque<TDBusMessageData> FSignals;
};

} // namespace vorlgl
