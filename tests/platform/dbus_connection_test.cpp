// The D-Bus layer against a real dbus-daemon of the test's own, with the fake portal's test interface
// on it: typed arguments there and back, error answers, deadlines that signals do not restart, stop
// requests, and signals taken only from the owner of the name they were asked of.
#include "platform/dbus/dbus_connection.h"

#include "support/prerequisite.h"
#include "support/private_bus.h"
#include "support/scoped_variable.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

using namespace vorlgl;
using vorlgl::testing::TFakePortal;
using vorlgl::testing::TPrivateBus;
using vorlgl::testing::TScopedVariable;

namespace {

using TClock = std::chrono::steady_clock;

// Member stays empty here and is filled in by TestMethod. The destination is the name SetUp has
// the fake portal take.
const TDBusMethod cTest = {"org.vorlgl.Test", "/org/vorlgl/Test", "org.vorlgl.Test", ""};

TDBusMethod TestMethod(const char* AMember) {
    TDBusMethod method = cTest;
    method.Member = AMember;
    return method;
}

// The cast drops fractions, so 799.9 ms counts as 799 and a check for at least 800 needs the full
// time to pass. The steady clock does not jump when the system time is set.
long long MsSince(TClock::time_point AStart) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

/// A value written out with its types, to compare what went with what came back.
std::string Describe(const TDBusValue& AValue) {
    // The type code goes in front so that equal numbers of different types stay different:
    // Uint32(7) gives "u:7" and Int32(7) gives "i:7". Strings, object paths and signatures share
    // one reader and are told apart by the same prefix.
    switch (AValue.Type()) {
    case 'b':
        return AValue.AsBool() ? "b:true" : "b:false";
    case 'y':
        return "y:" + std::to_string(AValue.AsByte());
    case 'n':
        return "n:" + std::to_string(AValue.AsInt16());
    case 'q':
        return "q:" + std::to_string(AValue.AsUint16());
    case 'i':
        return "i:" + std::to_string(AValue.AsInt32());
    case 'u':
        return "u:" + std::to_string(AValue.AsUint32());
    case 'x':
        return "x:" + std::to_string(AValue.AsInt64());
    case 't':
        return "t:" + std::to_string(AValue.AsUint64());
    case 'd':
        return "d:" + std::to_string(AValue.AsDouble());
    case 's':
    case 'o':
    case 'g':
        return std::string(1, AValue.Type()) + ":'" + AValue.AsString() + "'";
    // Containers write their whole signature before their items, so an empty array still shows its
    // element type: Array("s") gives "as[]". Items are described recursively, and a struct of the
    // integers 3 and 4 gives "(ii)[i:3 i:4 ]".
    default: {
        std::string text = AValue.TypeSignature() + "[";
        for (const TDBusValue& item : AValue.Items())
            text += Describe(item) + " ";
        return text + "]";
    }
    }
}

/// A private bus with the fake portal on it, and a connection of the test's.
class DBusConnectionTest : public ::testing::Test {
protected:
    // Each step needs the one before: the portal joins the bus, and the connection opens once the
    // portal is ready, so a test can call org.vorlgl.Test at once. The five seconds bound the
    // connecting, not the later calls, which bring their own deadlines.
    void SetUp() override {
        if (Bus.Address().empty())
            VORLGL_SKIP_WITHOUT_PREREQUISITE("no private bus: " + Bus.Error());
        Portal =
            std::make_unique<TFakePortal>(Bus.Address(), std::vector<std::string>{"--name=org.vorlgl.Test"});
        ASSERT_TRUE(Portal->Ready()) << "the fake portal did not start";
        Connection = std::make_unique<TDBusConnection>(Bus.Address(), TDBusDeadline::After(5000));
    }

    /// The failure a call raises, after checking it raised one.
    static EDBusError Failure(const std::function<void()>& ACall) {
        // Only EDBusError is caught; any other exception leaves the helper and fails the test
        // through GoogleTest.
        try {
            ACall();
        } catch (const EDBusError& e) {
            return e;
        }
        // ADD_FAILURE is used because the fatal macros need a function returning void. The error
        // returned after it lets the caller's remaining checks run, and its kind is one that no
        // caller of this helper expects.
        ADD_FAILURE() << "no EDBusError";
        return EDBusError(TDBusFailure::dfUnavailable, "none");
    }

    // Declared in order of dependence: members are destroyed in reverse, so the connection goes
    // before the portal and the portal before the bus.
    TPrivateBus Bus;
    std::unique_ptr<TFakePortal> Portal;
    std::unique_ptr<TDBusConnection> Connection;
};

// Echo answers with what it was given, so comparing descriptions shows whether writing and reading
// agree on type and value. The integers are chosen to lie outside a neighbouring type: 65000 does
// not fit a signed 16-bit integer, 4000000000 a signed 32-bit one, nor -5000000000 any 32-bit one.
// A wrong width or sign would therefore change the number.
TEST_F(DBusConnectionTest, TypedArgumentsGoThereAndBack) {
    const std::vector<TDBusValue> arguments = {
        TDBusValue::Byte(200),
        TDBusValue::Bool(true),
        TDBusValue::Int16(-300),
        TDBusValue::Uint16(65000),
        TDBusValue::Int32(-70000),
        TDBusValue::Uint32(4000000000u),
        TDBusValue::Int64(-5000000000LL),
        TDBusValue::Uint64(18000000000000000000ULL),
        TDBusValue::Double(0.25),
        TDBusValue::String("Grüße"),
        TDBusValue::ObjectPath("/org/vorlgl/a_b"),
        TDBusValue::Signature("a{sv}"),
        TDBusValue::VariantDict({{"handle_token", TDBusValue::String("t")},
                                 {"interactive", TDBusValue::Bool(false)},
                                 {"size", TDBusValue::Struct({TDBusValue::Int32(3), TDBusValue::Int32(4)})}}),
        TDBusValue::Array("s"),
        TDBusValue::Array("(su)", {TDBusValue::Struct({TDBusValue::String("a"), TDBusValue::Uint32(1)}),
                                   TDBusValue::Struct({TDBusValue::String("b"), TDBusValue::Uint32(2)})}),
        TDBusValue::Variant(TDBusValue::Variant(TDBusValue::Array("y", {TDBusValue::Byte(1)}))),
    };
    const TDBusMessageData reply =
        Connection->Call(TestMethod("Echo"), arguments, TDBusDeadline::After(5000));
    // Fatal, because the loop below indexes the reply by the size of the request and would run
    // past the end of a shorter one.
    ASSERT_EQ(reply.Arguments.size(), arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(Describe(reply.Arguments[i]), Describe(arguments[i])) << "argument " << i;
    // The bus stamps each message with its sender's unique connection name, not with the
    // well-known name the call was addressed to.
    EXPECT_EQ(reply.Sender, Portal->Owner());
    // Index 12 is the dictionary in the list above, so an argument inserted before it shifts this
    // number. Find gives the value inside the entry's variant, here the struct (3, 4), whose
    // second item is 4. A missing key gives null.
    const TDBusValue* size = reply.Argument(12, 'a').Find("size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->Items().at(1).AsInt32(), 4);
    EXPECT_EQ(reply.Argument(12, 'a').Find("absent"), nullptr);
}

// The first error is the portal's own answer, the second the bus daemon's for a name nobody owns.
// Both are replies and so have the same kind; the error name tells them apart.
TEST_F(DBusConnectionTest, ErrorAnswersAndUnknownNamesRaiseWithTheErrorsName) {
    struct TCase {
        TDBusMethod Method;
        const char* ErrorName;
        const char* InMessage;
    } cases[] = {
        {TestMethod("Fail"), "org.vorlgl.Test.Error.Refused", "refused as asked"},
        {{"org.vorlgl.Nobody", "/", "org.vorlgl.Nobody", "Call"},
         "org.freedesktop.DBus.Error.ServiceUnknown",
         "Call failed"},
    };
    for (const TCase& c : cases) {
        const EDBusError failure =
            Failure([&] { Connection->Call(c.Method, {}, TDBusDeadline::After(5000)); });
        EXPECT_EQ(failure.Kind(), TDBusFailure::dfErrorReply) << c.Method.Member;
        EXPECT_EQ(failure.ErrorName(), c.ErrorName);
        EXPECT_NE(failure.Message().find(c.InMessage), std::string::npos) << failure.Message();
    }
    EXPECT_EQ(Connection->NameOwner("org.vorlgl.Test", TDBusDeadline::After(5000)), Portal->Owner());
    // Asking who owns an unowned name raises too, but with NameHasNoOwner, where calling that name
    // gave ServiceUnknown.
    EXPECT_EQ(
        Failure([&] { Connection->NameOwner("org.vorlgl.Nobody", TDBusDeadline::After(5000)); }).ErrorName(),
        "org.freedesktop.DBus.Error.NameHasNoOwner");
}

// Each interruption of the wait by a signal handler must not give the call its whole time again.
volatile sig_atomic_t GInterruptions = 0;
// A signal handler may do very little, so it only counts, in a volatile sig_atomic_t that the test
// reads afterwards.
void CountInterruption(int) {
    GInterruptions = GInterruptions + 1;
}

// A second thread signals this one about every 30 ms while two calls wait, one for its deadline
// and one for its stop function. If every interruption restarted the 800 ms, they would never run
// out and the call would end with the answer at 3 s instead of a timeout. No fatal check may stand
// between the start of the thread and its join, since destroying a joinable std::thread terminates
// the process.
TEST_F(DBusConnectionTest, TheDeadlineHoldsThroughInterruptionsAndAStopEndsTheWaitAtOnce) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = CountInterruption; // no SA_RESTART: poll returns EINTR
    sigemptyset(&action.sa_mask);
    // The handler must be in place before the thread starts: the default action of SIGUSR1 ends
    // the process.
    sigaction(SIGUSR1, &action, &previous);
    std::atomic<bool> done{false};
    // Taken here because pthread_self inside the lambda would name the signalling thread.
    const pthread_t waiter = pthread_self();
    std::thread interrupter([&] {
        while (!done) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    // Reset after the thread has started, so that signals arriving before the timed call are not
    // counted for it.
    GInterruptions = 0;
    TClock::time_point start = TClock::now();
    // Answered after 3 s: the 800 ms deadline comes first, however often the wait is interrupted.
    const EDBusError late = Failure(
        [&] { Connection->Call(TestMethod("Late"), {TDBusValue::Uint32(3000)}, TDBusDeadline::After(800)); });
    const long long lateMs = MsSince(start);
    // Copied now, before the second wait adds its own interruptions to the count.
    const int interruptions = GInterruptions;

    start = TClock::now();
    // The 20 s deadline is far off, so only the stop function can end this wait in time. It turns
    // true once more than 300 ms have passed, hence the bounds of 300 and 1000 ms below.
    const EDBusError stopped = Failure([&] {
        Connection->Call(TestMethod("Silent"), {},
                         TDBusDeadline::After(20000, [start] { return MsSince(start) > 300; }));
    });
    const long long stoppedMs = MsSince(start);
    // The order matters: the thread has to be finished before the old action returns, or a late
    // SIGUSR1 could meet the default action and end the process.
    done = true;
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(late.Kind(), TDBusFailure::dfTimedOut) << late.Message();
    EXPECT_GE(lateMs, 800);
    EXPECT_LT(lateMs, 1500) << "after " << interruptions << " interruptions";
    // About 26 signals fit into 800 ms at one every 30 ms; more than five is enough to show that
    // the wait really was interrupted, even on a slow machine.
    EXPECT_GT(interruptions, 5);
    EXPECT_EQ(stopped.Kind(), TDBusFailure::dfStopped) << stopped.Message();
    EXPECT_GE(stoppedMs, 300);
    EXPECT_LT(stoppedMs, 1000);
    // The connection still works, and the late answer that came meanwhile is nobody's.
    EXPECT_EQ(Connection->Call(TestMethod("Late"), {TDBusValue::Uint32(0)}, TDBusDeadline::After(5000))
                  .Argument(0, 's')
                  .AsString(),
              "late");
}

// The rule given to the bus is wide and the wait is narrow. Signals carry the unique name of their
// sender while the match names org.vorlgl.Test, so the connection has to compare them with that
// name's owner.
TEST_F(DBusConnectionTest, SignalsAreTakenOnlyFromTheOwnerOfTheName) {
    TDBusSignalMatch changed = {"org.vorlgl.Test", "/org/vorlgl/Test", "org.vorlgl.Test", "Changed"};
    // Routed from anyone: the check of the sender is the connection's own.
    TDBusSignalMatch fromAnyone = changed;
    fromAnyone.Sender.clear();
    Connection->AddMatch(fromAnyone, TDBusDeadline::After(5000));
    // The stranger's two signals (to this connection alone, and to everyone) come before the owner's.
    Connection->Call(TestMethod("Signals"), {TDBusValue::String("Changed")}, TDBusDeadline::After(5000));
    // The owner's signal is asked for first although it came last, so the wait has to pass over
    // the stranger's two without dropping them.
    const TDBusMessageData signal = Connection->WaitForSignal(changed, TDBusDeadline::After(5000));
    EXPECT_EQ(signal.Sender, Portal->Owner());
    EXPECT_EQ(signal.Argument(0, 's').AsString(), "owner");
    // The stranger's were received and kept, but never taken for the owner's.
    TDBusSignalMatch fromStranger = changed;
    fromStranger.Sender = Portal->Stranger();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            Connection->WaitForSignal(fromStranger, TDBusDeadline::After(1000)).Argument(0, 's').AsString(),
            "stranger");
    // Nothing more comes: the wait ends at its deadline.
    const TClock::time_point start = TClock::now();
    // The first wait used up the owner's only signal. Had it stayed queued, this wait would return
    // at once instead of timing out.
    EXPECT_EQ(Failure([&] { Connection->WaitForSignal(changed, TDBusDeadline::After(300)); }).Kind(),
              TDBusFailure::dfTimedOut);
    EXPECT_GE(MsSince(start), 300);
}

// Each case breaks one rule of D-Bus types or names and must raise dfBadRequest. libdbus takes
// invalid arguments for programming errors and may abort the process, so the check has to come
// before it.
TEST_F(DBusConnectionTest, WhatDBusCannotCarryIsRefusedBeforeLibdbusSeesIt) {
    struct TCase {
        const char* Name;
        TDBusMethod Method;
        std::vector<TDBusValue> Arguments;
    };
    // The string with a NUL is built with its length, because the constructor without one would
    // stop at the NUL and pass a valid "a". The array with element type "{" has no items, so the
    // element signature itself must be checked. An interface name needs a dot and a member name
    // may not have one.
    const TCase cases[] = {
        {"string not UTF-8", TestMethod("Echo"), {TDBusValue::String("\xff\xfe")}},
        {"string with NUL", TestMethod("Echo"), {TDBusValue::String(std::string("a\0b", 3))}},
        {"object path", TestMethod("Echo"), {TDBusValue::ObjectPath("not/a/path")}},
        {"signature", TestMethod("Echo"), {TDBusValue::Signature("a{")}},
        {"array item", TestMethod("Echo"), {TDBusValue::Array("s", {TDBusValue::Uint32(1)})}},
        {"array element", TestMethod("Echo"), {TDBusValue::Array("{", {})}},
        {"loose dict entry",
         TestMethod("Echo"),
         {TDBusValue::DictEntry(TDBusValue::String("k"), TDBusValue::Bool(true))}},
        {"empty struct", TestMethod("Echo"), {TDBusValue::Struct({})}},
        {"destination", {"no name", "/", "org.vorlgl.Test", "Echo"}, {}},
        {"path", {"org.vorlgl.Test", "", "org.vorlgl.Test", "Echo"}, {}},
        {"interface", {"org.vorlgl.Test", "/", "noDots", "Echo"}, {}},
        {"member", {"org.vorlgl.Test", "/", "org.vorlgl.Test", "Echo.Me"}, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(
            Failure([&] { Connection->Call(c.Method, c.Arguments, TDBusDeadline::After(1000)); }).Kind(),
            TDBusFailure::dfBadRequest)
            << c.Name;
    // Values in a match rule stand between apostrophes, so the one in a'b would end the value
    // early. Rule() refuses it without a connection.
    EXPECT_EQ(Failure([&] {
                  TDBusSignalMatch{"a'b", "", "", ""}.Rule();
              }).Kind(),
              TDBusFailure::dfBadRequest);
    // Still connected and answering.
    EXPECT_EQ(Connection->Call(TestMethod("Echo"), {TDBusValue::Uint32(7)}, TDBusDeadline::After(5000))
                  .Argument(0, 'u')
                  .AsUint32(),
              7u);
}

/// How many descriptors this process has open.
size_t OpenDescriptors() {
    // Listing the folder opens a descriptor that is counted as well. It adds the same to each
    // count, so compare two results rather than reading one as exact.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

/// Everything AFd gives until its end, or "(still open)" when nothing ends it within ATimeoutMs.
std::string ReadToEnd(int AFd, int ATimeoutMs) {
    std::string text;
    for (;;) {
        // The timeout applies to each wait for data and starts again after every chunk, so the
        // whole reading may take longer than ATimeoutMs.
        pollfd poller{AFd, POLLIN, 0};
        // Zero is a timeout and -1 a failed poll; both are reported as still open. A closed pipe
        // does wake poll, with POLLHUP, although only POLLIN was asked for.
        if (poll(&poller, 1, ATimeoutMs) != 1)
            return text + "(still open)";
        char chunk[256];
        const ssize_t got = read(AFd, chunk, sizeof chunk);
        // A read of zero bytes means that the last write end is closed. A read error ends the text
        // in the same way.
        if (got <= 0)
            return text;
        text.append(chunk, static_cast<size_t>(got));
    }
}

TEST_F(DBusConnectionTest, AFileDescriptorGoesInACallAndStaysTheCallers) {
    const size_t openBefore = OpenDescriptors();
    int ends[2];
    // O_CLOEXEC keeps programs started from this process from inheriting the write end, which
    // would hold the pipe open.
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    // The 16 bytes fit into the pipe's buffer, so the portal can write them although nobody reads
    // until the call is over.
    Connection->Call(TestMethod("Write"),
                     {TDBusValue::UnixFd(ends[1]), TDBusValue::String("through the pipe")},
                     TDBusDeadline::After(5000));
    // Still the caller's after the call; once it closes it, the pipe ends: nobody else holds a copy,
    // neither the message nor the called side.
    EXPECT_NE(fcntl(ends[1], F_GETFD), -1) << "the layer closed the caller's descriptor";
    close(ends[1]);
    EXPECT_EQ(ReadToEnd(ends[0], 2000), "through the pipe");

    // A descriptor that is not open is refused before libdbus sees it; one that comes back in an
    // answer is refused too, and closed with the answer.
    EXPECT_EQ(Failure([&] {
                  // ends[1] still holds the number closed above. Nothing in this test opens a
                  // descriptor in between, which could take the number over and make it valid
                  // again.
                  Connection->Call(TestMethod("Write"),
                                   {TDBusValue::UnixFd(ends[1]), TDBusValue::String("x")},
                                   TDBusDeadline::After(1000));
              }).Kind(),
              TDBusFailure::dfBadRequest);
    EXPECT_EQ(Failure([&] {
                  Connection->Call(TestMethod("Echo"), {TDBusValue::UnixFd(ends[0])},
                                   TDBusDeadline::After(5000));
              }).Kind(),
              TDBusFailure::dfBadAnswer);
    close(ends[0]);
    // Both pipe ends are closed by now, so the counts agree only if every duplicate made for
    // sending or receiving has been closed too.
    EXPECT_EQ(OpenDescriptors(), openBefore) << "a copy of a descriptor was left open";
    EXPECT_EQ(TDBusValue::UnixFd(7).TypeSignature(), "h");
    EXPECT_EQ(TDBusValue::UnixFd(7).AsUnixFd(), 7);
    EXPECT_EQ(Connection->Call(TestMethod("Echo"), {TDBusValue::Uint32(7)}, TDBusDeadline::After(5000))
                  .Argument(0, 'u')
                  .AsUint32(),
              7u);
}

// A socket that connects but stays silent gives dfTimedOut; a missing socket and an unreadable
// address give dfDisconnected. The 1000 ms bound leaves room beyond the 400 ms deadline.
TEST(DBusConnection, BusesThatAreMissingOrMuteFailWithinTheDeadline) {
    // A listener that accepts and never speaks: the Hello waits until the deadline.
    char folder[] = "/tmp/vorlgl-mute-bus-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why folder is an array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socketPath = std::string(folder) + "/bus";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening is enough: the kernel completes connections into the backlog without accept being
    // called, so the client gets through and then waits for an answer.
    ASSERT_EQ(listen(listener, 4), 0);
    struct TCase {
        const char* Name;
        std::string Address;
        TDBusFailure Kind;
    } cases[] = {
        {"mute", "unix:path=" + socketPath, TDBusFailure::dfTimedOut},
        {"no socket", "unix:path=" + std::string(folder) + "/none", TDBusFailure::dfDisconnected},
        {"malformed address", "nonsense", TDBusFailure::dfDisconnected},
    };
    for (const TCase& c : cases) {
        const TClock::time_point start = TClock::now();
        try {
            TDBusConnection connection(c.Address, TDBusDeadline::After(400));
            ADD_FAILURE() << c.Name << ": connected";
        } catch (const EDBusError& e) {
            EXPECT_EQ(e.Kind(), c.Kind) << c.Name << ": " << e.Message();
        }
        EXPECT_LT(MsSince(start), 1000) << c.Name;
    }
    close(listener);
    // The socket file outlives its descriptor and must be removed first, since rmdir only takes an
    // empty folder.
    unlink(socketPath.c_str());
    rmdir(folder);
}

TEST(DBusConnection, TheBusAddressComesFromTheEnvironmentAndNeverFromAutolaunch) {
    char folder[] = "/tmp/vorlgl-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string withSocket = std::string(folder) + "/with";
    const std::string withoutSocket = std::string(folder) + "/without";
    ASSERT_EQ(mkdir(withSocket.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(withoutSocket.c_str(), 0700), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/bus", withSocket.c_str());
    // bind alone creates the socket file. Nothing listens on it, because the cases for this folder
    // look up the address without connecting.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A plain file where the socket would be is no bus.
    std::fclose(std::fopen((withoutSocket + "/bus").c_str(), "w"));
    // SessionAddress is handed on as it is, so null and "" are separate cases, while an empty
    // RuntimeDir is handed on as null. The first case has a socket in its runtime folder as well,
    // which shows that the variable wins.
    struct TCase {
        const char* Name;
        const char* SessionAddress;
        std::string RuntimeDir;
        std::string Expected;
    } cases[] = {
        {"the variable", "unix:path=/run/user/1000/bus", withSocket, "unix:path=/run/user/1000/bus"},
        {"the runtime folder's socket", nullptr, withSocket, "unix:path=" + withSocket + "/bus"},
        {"a file that is no socket", nullptr, withoutSocket, ""},
        {"an empty variable", "", "", ""},
    };
    for (const TCase& c : cases) {
        // Both objects live until the end of the iteration, so the connection attempt below runs
        // under the same environment as the lookup.
        const TScopedVariable session("DBUS_SESSION_BUS_ADDRESS", c.SessionAddress);
        const TScopedVariable runtime("XDG_RUNTIME_DIR",
                                      c.RuntimeDir.empty() ? nullptr : c.RuntimeDir.c_str());
        EXPECT_EQ(DBusBusAddress(TDBusBus::dbSession), c.Expected) << c.Name;
        // Without an address the constructor must raise dfUnavailable instead of letting libdbus
        // launch a bus. That kind differs from dfDisconnected, which stands for an address that
        // leads nowhere.
        if (c.Expected.empty()) {
            try {
                TDBusConnection connection(TDBusBus::dbSession, TDBusDeadline::After(1000));
                ADD_FAILURE() << c.Name << ": connected";
            } catch (const EDBusError& e) {
                EXPECT_EQ(e.Kind(), TDBusFailure::dfUnavailable) << c.Name;
                EXPECT_STREQ(e.what(), "no D-Bus session bus") << c.Name;
            }
        }
    }
    // The system bus variable comes back unchanged; the lookup does not ask whether the path
    // exists.
    const TScopedVariable system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/elsewhere");
    EXPECT_EQ(DBusBusAddress(TDBusBus::dbSystem), "unix:path=/elsewhere");
    close(listener);
    std::filesystem::remove_all(folder);
}

TEST(DBusValue, SignaturesLookupsAndTypeChecks) {
    const TDBusValue options = TDBusValue::VariantDict({{"uri", TDBusValue::String("file:///x")}});
    EXPECT_EQ(options.TypeSignature(), "a{sv}");
    EXPECT_EQ(TDBusValue::Struct({TDBusValue::String("a"), TDBusValue::ObjectPath("/")}).TypeSignature(),
              "(so)");
    // Array takes the signature of its elements and puts an "a" in front, so "a{ss}" becomes
    // "aa{ss}".
    EXPECT_EQ(TDBusValue::Array("a{ss}").TypeSignature(), "aa{ss}");
    ASSERT_NE(options.Find("uri"), nullptr);
    EXPECT_EQ(options.Find("uri")->AsString(), "file:///x");
    // Find looks up keys of dictionaries only: a plain array that contains the string "uri" gives
    // null, and so does a value that is no container.
    EXPECT_EQ(TDBusValue::Array("s", {TDBusValue::String("uri")}).Find("uri"), nullptr);
    EXPECT_EQ(TDBusValue::Uint32(1).Find("uri"), nullptr);
    // Reading a value as another type raises instead of converting, and the message names both the
    // type found and the type wanted.
    try {
        options.Find("uri")->AsUint32();
        ADD_FAILURE() << "a string read as an integer";
    } catch (const EDBusError& e) {
        EXPECT_EQ(e.Kind(), TDBusFailure::dfBadAnswer);
        EXPECT_STREQ(e.what(), "a string ('s') where an integer ('u') was expected");
    }
    // Argument checks the position as well as the type. With one uint32 in the message, position 0
    // asked for as 'a' has the wrong type and position 1 is past the end; both raise.
    const TDBusMessageData answer{":1.1", "", "", "", {TDBusValue::Uint32(0)}};
    EXPECT_EQ(answer.Argument(0, 'u').AsUint32(), 0u);
    EXPECT_THROW(answer.Argument(0, 'a'), EDBusError);
    EXPECT_THROW(answer.Argument(1, 'a'), EDBusError);
}

} // namespace
