// The connection waits in its own loop, in slices of at most DBusStopPollMs, instead of libdbus's
// blocking calls: those restart their whole time-out when a signal interrupts them, and cannot ask
// whether a stop was requested.
#include "platform/dbus/dbus_connection.h"

#include "platform/dbus/dbus_library.h"
#include "platform/dbus/dbus_marshal.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vorlgl {

namespace {

constexpr size_t cKeptSignals = 256;

struct TMessageUnref {
    void operator()(DBusMessage* AMessage) const { dbus_message_unref(AMessage); }
};
using TMessagePtr = std::unique_ptr<DBusMessage, TMessageUnref>;

/// A D-Bus error record freed however the call ends.
struct TDBusErrorRecord {
    DBusError Error;
    TDBusErrorRecord() { dbus_error_init(&Error); }
    ~TDBusErrorRecord() { dbus_error_free(&Error); }
    TDBusErrorRecord(const TDBusErrorRecord&) = delete;
    TDBusErrorRecord& operator=(const TDBusErrorRecord&) = delete;
    std::string Message() {
        return dbus_error_is_set(&Error) && Error.message ? Error.message : "unknown error";
    }
};

[[noreturn]] void OutOfMemory() {
    throw EDBusError(TDBusFailure::dfUnavailable, "out of memory for a D-Bus message");
}

void CheckName(bool AValid, const char* AKind, const std::string& AName) {
    if (!AValid)
        throw EDBusError(TDBusFailure::dfBadRequest, Format("'%s' is no D-Bus %s", AName.c_str(), AKind));
}

TMessagePtr NewMethodCall(const TDBusMethod& AMethod, const std::vector<TDBusValue>& AArguments) {
    // libdbus ends the process on a malformed name: each is checked first.
    CheckName(dbus_validate_bus_name(AMethod.Destination.c_str(), nullptr), "bus name", AMethod.Destination);
    CheckName(dbus_validate_path(AMethod.Path.c_str(), nullptr), "object path", AMethod.Path);
    CheckName(dbus_validate_interface(AMethod.Interface.c_str(), nullptr), "interface", AMethod.Interface);
    CheckName(dbus_validate_member(AMethod.Member.c_str(), nullptr), "member", AMethod.Member);
    TMessagePtr call(dbus_message_new_method_call(AMethod.Destination.c_str(), AMethod.Path.c_str(),
                                                  AMethod.Interface.c_str(), AMethod.Member.c_str()));
    if (!call)
        OutOfMemory();
    if (!AppendDBusArguments(call.get(), AArguments))
        OutOfMemory();
    return call;
}

TMessagePtr NewCall(DBusConnection* AConnection, const TDBusMethod& AMethod,
                    const std::vector<TDBusValue>& AArguments) {
    const bool passesDescriptors =
        std::any_of(AArguments.begin(), AArguments.end(), [](const TDBusValue& AArgument) {
            return AArgument.TypeSignature().find('h') != std::string::npos;
        });
    // A bus reached over TCP, or one that did not offer it while connecting, carries none.
    if (passesDescriptors && !dbus_connection_can_send_type(AConnection, DBUS_TYPE_UNIX_FD))
        throw EDBusError(TDBusFailure::dfBadRequest,
                         "cannot send a file descriptor: the connection to the bus carries none");
    return NewMethodCall(AMethod, AArguments);
}

/// ASignal from AMessage when it is a signal that this layer can read.
bool ReadSignal(DBusMessage* AMessage, TDBusMessageData& ASignal) {
    if (dbus_message_get_type(AMessage) != DBUS_MESSAGE_TYPE_SIGNAL)
        return false; // calls to us and answers nobody waits for any more
    try {
        ASignal = ReadDBusMessage(AMessage);
    } catch (const EDBusError&) {
        return false; // a signal this layer cannot read is nobody's signal
    }
    return true;
}

bool Matches(const TDBusSignalMatch& AMatch, const TDBusMessageData& ASignal) {
    const auto same = [](const std::string& AWanted, const std::string& AHas) {
        return AWanted.empty() || AWanted == AHas;
    };
    return AMatch.Sender == ASignal.Sender && same(AMatch.Path, ASignal.Path) &&
           same(AMatch.Interface, ASignal.Interface) && same(AMatch.Member, ASignal.Member);
}

} // namespace

TDBusDeadline TDBusDeadline::After(int AMilliseconds, std::function<bool()> AStopRequested) {
    return {std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds),
            std::move(AStopRequested)};
}

int TDBusDeadline::RemainingMs() const {
    // Rounded up: a wait never ends before its deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(At - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

std::string DBusBusAddress(TDBusBus ABus) {
    const auto socketAddress = [](const std::string& APath) {
        struct stat info {};
        return stat(APath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) ? "unix:path=" + APath
                                                                         : std::string();
    };
    if (ABus == TDBusBus::dbSystem) {
        if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); address && *address)
            return address;
        return socketAddress("/var/run/dbus/system_bus_socket");
    }
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    // As systemd and dbus-broker set the session bus up, without the variable.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return socketAddress(std::string(runtime) + "/bus");
    return {};
}

std::string TDBusSignalMatch::Rule() const {
    std::string rule = "type='signal'";
    const std::pair<const char*, const std::string*> fields[] = {
        {"sender", &Sender}, {"path", &Path}, {"interface", &Interface}, {"member", &Member}};
    for (const auto& [key, value] : fields) {
        if (value->empty())
            continue;
        // Names and paths never hold a quote; one here would end the value early.
        if (value->find('\'') != std::string::npos)
            throw EDBusError(TDBusFailure::dfBadRequest, "a match rule value with a quote: " + *value);
        rule += Format(",%s='%s'", key, value->c_str());
    }
    return rule;
}

TDBusConnection::TDBusConnection(const std::string& AAddress, const TDBusDeadline& ADeadline) {
    Open(AAddress, ADeadline);
}

TDBusConnection::TDBusConnection(TDBusBus ABus, const TDBusDeadline& ADeadline) {
    const std::string address = DBusBusAddress(ABus);
    if (address.empty())
        throw EDBusError(TDBusFailure::dfUnavailable,
                         ABus == TDBusBus::dbSession ? "no D-Bus session bus" : "no D-Bus system bus");
    Open(address, ADeadline);
}

TDBusConnection::~TDBusConnection() {
    Close();
}

void TDBusConnection::Close() {
    if (!FConnection)
        return;
    dbus_connection_close(FConnection);
    dbus_connection_unref(FConnection);
    FConnection = nullptr;
}

void TDBusConnection::Open(const std::string& AAddress, const TDBusDeadline& ADeadline) {
    if (!LoadDBusLibrary())
        throw EDBusError(TDBusFailure::dfUnavailable, "cannot load " + DBusLibraryName);
    {
        TDBusErrorRecord error;
        FConnection = dbus_connection_open_private(AAddress.c_str(), &error.Error);
        if (!FConnection)
            throw EDBusError(TDBusFailure::dfDisconnected, "cannot reach the D-Bus bus: " + error.Message());
    }
    // The default ends the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(FConnection, FALSE);
    try {
        // Hello by hand: dbus_bus_register waits up to 25 s on a bus that does not answer, and
        // cannot be stopped.
        const TDBusMessageData hello =
            Call({DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"}, {}, ADeadline);
        FUniqueName = hello.Argument(0, 's').AsString();
        if (!dbus_bus_set_unique_name(FConnection, FUniqueName.c_str()))
            OutOfMemory();
    } catch (...) {
        Close();
        throw;
    }
}

void TDBusConnection::Pump(const TDBusDeadline& ADeadline, const std::string& AWhat) {
    if (ADeadline.StopRequested && ADeadline.StopRequested())
        throw EDBusError(TDBusFailure::dfStopped, "stopped while waiting for " + AWhat);
    const int left = ADeadline.RemainingMs();
    if (left <= 0)
        throw EDBusError(TDBusFailure::dfTimedOut, "no " + AWhat + " in time");
    // Our own poll, which a signal ends early, and libdbus's I/O without waiting: libdbus's own
    // poll restarts its whole time-out after each interruption and could wait forever.
    const int slice = std::min(left, DBusStopPollMs);
    int fd = -1;
    int blockMs = 0;
    if (dbus_connection_get_socket(FConnection, &fd) && fd >= 0) {
        pollfd poller{
            fd,
            static_cast<short>(POLLIN | (dbus_connection_has_messages_to_send(FConnection) ? POLLOUT : 0)),
            0};
        poll(&poller, 1, slice);
    } else {
        blockMs = slice; // no socket to watch (a transport of another kind): libdbus waits the slice
    }
    if (!dbus_connection_read_write(FConnection, blockMs))
        throw EDBusError(TDBusFailure::dfDisconnected, "the D-Bus bus closed the connection");
}

void TDBusConnection::Keep(DBusMessage* AMessage) {
    TDBusMessageData signal;
    if (ReadSignal(AMessage, signal))
        Keep(std::move(signal));
}

void TDBusConnection::Keep(TDBusMessageData ASignal) {
    FSignals.push_back(std::move(ASignal));
    if (FSignals.size() > cKeptSignals)
        FSignals.pop_front();
}

TDBusMessageData TDBusConnection::AwaitReply(uint32_t ASerial, const TDBusMethod& AMethod,
                                             const TDBusDeadline& ADeadline) {
    const std::string what = "the answer to " + AMethod.Member;
    for (;;) {
        while (DBusMessage* received = dbus_connection_pop_message(FConnection)) {
            TMessagePtr message(received);
            const int type = dbus_message_get_type(received);
            if ((type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) ||
                dbus_message_get_reply_serial(received) != ASerial) {
                Keep(received);
                continue;
            }
            if (type == DBUS_MESSAGE_TYPE_ERROR) {
                const char* name = dbus_message_get_error_name(received);
                std::string text = name ? name : "an error";
                DBusMessageIter args;
                const char* detail = nullptr;
                if (dbus_message_iter_init(received, &args) &&
                    dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING)
                    dbus_message_iter_get_basic(&args, &detail);
                if (detail && *detail)
                    text += std::string(": ") + detail;
                throw EDBusError(TDBusFailure::dfErrorReply, AMethod.Member + " failed: " + text,
                                 name ? name : "");
            }
            return ReadDBusMessage(received);
        }
        Pump(ADeadline, what);
    }
}

TDBusMessageData TDBusConnection::Call(const TDBusMethod& AMethod, const std::vector<TDBusValue>& AArguments,
                                       const TDBusDeadline& ADeadline) {
    TMessagePtr call = NewCall(FConnection, AMethod, AArguments);
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(FConnection, call.get(), &serial))
        OutOfMemory();
    // The connection holds the message until it is written; then its copies of any descriptors
    // close, so that the called side's are the only ones left besides the caller's.
    call.reset();
    TDBusMessageData reply = AwaitReply(serial, AMethod, ADeadline);
    // The bus passes an answer only from the connection a call went to; that connection must also
    // be the one that owns the name now, not one that held it a moment ago.
    std::string expected = AMethod.Destination;
    if (expected != DBUS_SERVICE_DBUS && expected[0] != ':')
        expected = NameOwner(expected, ADeadline);
    if (reply.Sender != expected)
        throw EDBusError(TDBusFailure::dfBadAnswer,
                         Format("the answer to %s came from %s, not from %s, the owner of %s",
                                AMethod.Member.c_str(), reply.Sender.c_str(), expected.c_str(),
                                AMethod.Destination.c_str()));
    return reply;
}

void TDBusConnection::Send(const TDBusMethod& AMethod, const std::vector<TDBusValue>& AArguments) {
    TMessagePtr call = NewCall(FConnection, AMethod, AArguments);
    dbus_message_set_no_reply(call.get(), TRUE);
    if (!dbus_connection_send(FConnection, call.get(), nullptr))
        OutOfMemory();
    dbus_connection_flush(FConnection);
}

std::string TDBusConnection::NameOwner(const std::string& AName, const TDBusDeadline& ADeadline) {
    const TDBusMessageData reply =
        Call({DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner"},
             {TDBusValue::String(AName)}, ADeadline);
    return reply.Argument(0, 's').AsString();
}

void TDBusConnection::AddMatch(const TDBusSignalMatch& AMatch, const TDBusDeadline& ADeadline) {
    Call({DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch"},
         {TDBusValue::String(AMatch.Rule())}, ADeadline);
}

TDBusMessageData TDBusConnection::WaitForSignal(const TDBusSignalMatch& AMatch,
                                                const TDBusDeadline& ADeadline) {
    if (AMatch.Sender.empty())
        throw EDBusError(TDBusFailure::dfBadRequest, "a signal waited for without naming its sender");
    TDBusSignalMatch match = AMatch;
    if (match.Sender != DBUS_SERVICE_DBUS && match.Sender[0] != ':')
        match.Sender = NameOwner(match.Sender, ADeadline);
    const std::string what = (match.Member.empty() ? std::string("a signal") : match.Member) + " from " +
                             (AMatch.Sender == match.Sender ? match.Sender : AMatch.Sender);
    const auto kept =
        std::find_if(FSignals.begin(), FSignals.end(),
                     [&match](const TDBusMessageData& ASignal) { return Matches(match, ASignal); });
    if (kept != FSignals.end()) {
        TDBusMessageData signal = std::move(*kept);
        FSignals.erase(kept);
        return signal;
    }
    for (;;) {
        while (DBusMessage* received = dbus_connection_pop_message(FConnection)) {
            TMessagePtr message(received);
            TDBusMessageData signal;
            if (!ReadSignal(received, signal))
                continue;
            if (Matches(match, signal))
                return signal;
            Keep(std::move(signal));
        }
        Pump(ADeadline, what);
    }
}

} // namespace vorlgl
