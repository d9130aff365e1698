// A stand-in for the desktop portal on a private test bus, with a stranger beside it: a second
// connection of the same bus that owns nothing and sends what only the portal should. It also serves
// org.vorlgl.Test on /org/vorlgl/Test for the D-Bus layer's own test.
//
// Usage: fake_portal ADDRESS [--name=NAME] [--uri=URI] [--stranger-uri=URI] [--reply-delay=MS]
//                    [--response-delay=MS] [--response=CODE]
//   Screenshot is answered with the request's path after --reply-delay ms (-1: never); the Response
//   follows --response-delay ms later (-1: never) with the code and the "uri". With --stranger-uri
//   the stranger first sends a Response of its own on the request's path, both to the caller alone
//   and to everyone, naming that URI.
//   org.vorlgl.Test: Echo(...) answers its own arguments; Fail() answers the error
//   org.vorlgl.Test.Error.Refused; Silent() is never answered; Signals(s MEMBER) makes the stranger
//   send the signal MEMBER(s "stranger") to the caller and to everyone, and the owner 100 ms later
//   MEMBER(s "owner"), then answers; Late(u MS) answers "late" MS ms later; Write(h FD, s TEXT)
//   writes TEXT to FD, closes its copy of FD and answers.
// Prints "OWNER STRANGER" (the two unique names) once the name is owned, then a line per Screenshot
// ("Screenshot TOKEN") and per Close ("Close PATH"). Runs until killed.
#include <dbus/dbus.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Defaults for options left off the command line. With both delays at 0 the reply and the Response
// go out in the same pass of the main loop as the call. A negative delay means never, and an empty
// StrangerUri keeps the stranger silent on Screenshot.
struct TOptions {
    std::string Address;
    std::string Name = "org.freedesktop.portal.Desktop";
    std::string Uri;
    std::string StrangerUri;
    int ReplyDelayMs = 0;
    int ResponseDelayMs = 0;
    unsigned Response = 0;
};

// Work put off to a moment on the steady clock, so a change of the wall clock neither hurries nor
// holds it up.
struct TEvent {
    TClock::time_point At;
    std::function<void()> Run;
};

TOptions GOptions;
DBusConnection* GOwner = nullptr;
DBusConnection* GStranger = nullptr;
std::vector<TEvent> GEvents;

// A null AError prints AWhat alone. Exits with 2, closing no connection, since the bus drops those
// of a process that ends.
[[noreturn]] void Die(const char* AWhat, const DBusError* AError = nullptr) {
    std::fprintf(stderr, "fake_portal: %s%s%s\n", AWhat, AError ? ": " : "", AError ? AError->message : "");
    std::exit(2);
}

DBusConnection* Connect() {
    DBusError error;
    dbus_error_init(&error);
    // The connection must be private: libdbus shares an ordinary one per address, and the owner
    // and the stranger would then have the same unique name.
    DBusConnection* connection = dbus_connection_open_private(GOptions.Address.c_str(), &error);
    if (!connection || !dbus_bus_register(connection, &error))
        Die("cannot connect", &error);
    // The main loop ignores what read_write returns, so it is this setting that ends the program
    // when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection, TRUE);
    return connection;
}

// Queues ARun for the main loop, which runs it no earlier than asked; nothing runs inside this
// call, even with a delay of 0. ARun must own what it uses, because the handler that queued it has
// returned by then.
void After(int AMilliseconds, std::function<void()> ARun) {
    GEvents.push_back({TClock::now() + std::chrono::milliseconds(AMilliseconds), std::move(ARun)});
}

// Takes over the caller's reference. A null message counts as out of memory, so callers can pass a
// libdbus constructor's result straight in. The flush writes the message out before returning, so
// messages leave in the order of the calls even when they use different connections.
void SendAndUnref(DBusConnection* AConnection, DBusMessage* AMessage) {
    if (!AMessage || !dbus_connection_send(AConnection, AMessage, nullptr))
        Die("out of memory");
    dbus_message_unref(AMessage);
    dbus_connection_flush(AConnection);
}

/// The Response signal of a portal request: its code and {"uri": AUri}. Unicast when ADestination.
DBusMessage* Response(const std::string& APath, unsigned ACode, const std::string& AUri,
                      const char* ADestination) {
    DBusMessage* signal =
        dbus_message_new_signal(APath.c_str(), "org.freedesktop.portal.Request", "Response");
    // Without a destination the signal is a broadcast, which the bus hands to connections whose
    // match rules fit it.
    if (ADestination)
        dbus_message_set_destination(signal, ADestination);
    // The body is a code and an a{sv}, built as args, dict, entry, variant. Each container must be
    // closed before its parent is written to again, hence the reversed order at the end.
    DBusMessageIter args, dict, entry, variant;
    const dbus_uint32_t code = ACode;
    // libdbus takes the address of the value, which for a string is the address of a char pointer,
    // so both strings need a pointer variable.
    const char* key = "uri";
    const char* uri = AUri.c_str();
    dbus_message_iter_init_append(signal, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
    // An array is opened with the signature of its element, without the leading "a"; a dict entry
    // takes a null signature.
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &uri);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
    dbus_message_iter_close_container(&args, &dict);
    return signal;
}

DBusMessage* StringSignal(const char* AMember, const char* AText, const char* ADestination) {
    DBusMessage* signal = dbus_message_new_signal("/org/vorlgl/Test", "org.vorlgl.Test", AMember);
    if (ADestination)
        dbus_message_set_destination(signal, ADestination);
    dbus_message_append_args(signal, DBUS_TYPE_STRING, &AText, DBUS_TYPE_INVALID);
    return signal;
}

// Builds the path that the portal convention derives from caller and token, so a client can listen
// on it before it calls: ":1.42" with token "t" gives
// /org/freedesktop/portal/desktop/request/1_42/t. Neither ":" nor "." may stand in an object path.
std::string RequestPath(const char* ASender, const std::string& AToken) {
    std::string sender = ASender[0] == ':' ? ASender + 1 : ASender;
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + AToken;
}

// Looks through the options, the call's second argument, for a string "handle_token". Missing
// arguments, a second argument that is no array, or no such entry give "t".
std::string HandleToken(DBusMessage* ACall) {
    DBusMessageIter args, dict;
    if (!dbus_message_iter_init(ACall, &args) || !dbus_message_iter_next(&args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
        return "t";
    for (dbus_message_iter_recurse(&args, &dict);
         dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
        DBusMessageIter entry, variant;
        const char* key = nullptr;
        dbus_message_iter_recurse(&dict, &entry);
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        // A handle_token of another type is passed over, since reading it as a string pointer
        // would be wrong.
        if (std::strcmp(key, "handle_token") == 0 &&
            dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
            const char* token = nullptr;
            dbus_message_iter_get_basic(&variant, &token);
            // The pointer leads into the message; the returned std::string is a copy that outlives
            // it.
            return token;
        }
    }
    return "t";
}

// Appends what is left at AFrom's level to ATo, calling itself for each container, so nested
// values keep their types. AFrom ends up past the last value.
void Copy(DBusMessageIter* AFrom, DBusMessageIter* ATo) {
    for (; dbus_message_iter_get_arg_type(AFrom) != DBUS_TYPE_INVALID; dbus_message_iter_next(AFrom)) {
        const int type = dbus_message_iter_get_arg_type(AFrom);
        if (dbus_type_is_basic(type)) {
            DBusBasicValue value;
            dbus_message_iter_get_basic(AFrom, &value);
            dbus_message_iter_append_basic(ATo, type, &value);
            // Reading a descriptor hands out a duplicate that the reader must close, or each
            // echoed one would stay open here.
            if (type == DBUS_TYPE_UNIX_FD)
                close(value.fd); // the answer carries a copy of its own
            continue;
        }
        DBusMessageIter from, to;
        dbus_message_iter_recurse(AFrom, &from);
        char* signature = nullptr;
        // A variant needs the signature of its content, an array that of its element: for "a{sv}"
        // the "a" is skipped, leaving "{sv}". Asking the array itself, not its first element, also
        // serves empty arrays. Structs and dict entries are opened with null.
        if (type == DBUS_TYPE_VARIANT || type == DBUS_TYPE_ARRAY)
            signature = dbus_message_iter_get_signature(type == DBUS_TYPE_VARIANT ? &from : AFrom);
        const char* inner = signature ? (type == DBUS_TYPE_ARRAY ? signature + 1 : signature) : nullptr;
        dbus_message_iter_open_container(ATo, type, inner, &to);
        Copy(&from, &to);
        dbus_message_iter_close_container(ATo, &to);
        // Freed last because inner points into it; null is accepted.
        dbus_free(signature);
    }
}

// Logs the call at once and leaves the answer to a queued event, which in turn queues the
// Response.
void Screenshot(DBusMessage* ACall) {
    const std::string token = HandleToken(ACall);
    const std::string caller = dbus_message_get_sender(ACall);
    const std::string path = RequestPath(caller.c_str(), token);
    std::printf("Screenshot %s\n", token.c_str());
    // Output to a pipe is buffered in blocks, so without the flush a waiting test would not see
    // the line.
    std::fflush(stdout);
    // The Response is queued by the reply's event, so without a reply there is no Response either.
    if (GOptions.ReplyDelayMs < 0)
        return;
    // The main loop drops its reference as soon as Handle returns; this one keeps the call alive
    // until the event has answered it.
    dbus_message_ref(ACall);
    After(GOptions.ReplyDelayMs, [ACall, caller, path] {
        // Sent ahead of the real reply, with the success code 0 and the same path, interface and
        // member as the portal's own signal. A client can tell them apart by the sender.
        if (!GOptions.StrangerUri.empty()) {
            SendAndUnref(GStranger, Response(path, 0, GOptions.StrangerUri, caller.c_str()));
            SendAndUnref(GStranger, Response(path, 0, GOptions.StrangerUri, nullptr));
        }
        DBusMessage* reply = dbus_message_new_method_return(ACall);
        const char* handle = path.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
        SendAndUnref(GOwner, reply);
        dbus_message_unref(ACall);
        // Counted from the reply, not from the call: --reply-delay=100 with --response-delay=50
        // puts the Response about 150 ms after the call.
        if (GOptions.ResponseDelayMs >= 0)
            After(GOptions.ResponseDelayMs,
                  [path] { SendAndUnref(GOwner, Response(path, GOptions.Response, GOptions.Uri, nullptr)); });
    });
}

// Answers as the owner. A member that matches no branch is treated like Silent.
void Test(DBusMessage* ACall, const char* AMember) {
    const std::string caller = dbus_message_get_sender(ACall);
    if (std::strcmp(AMember, "Echo") == 0) {
        DBusMessage* reply = dbus_message_new_method_return(ACall);
        DBusMessageIter from, to;
        dbus_message_iter_init_append(reply, &to);
        // A call without arguments fails here and gets an empty reply.
        if (dbus_message_iter_init(ACall, &from))
            Copy(&from, &to);
        SendAndUnref(GOwner, reply);
    } else if (std::strcmp(AMember, "Fail") == 0) {
        SendAndUnref(GOwner,
                     dbus_message_new_error(ACall, "org.vorlgl.Test.Error.Refused", "refused as asked"));
    } else if (std::strcmp(AMember, "Signals") == 0) {
        // Stays in use when the call carries no string.
        const char* member = "Changed";
        dbus_message_get_args(ACall, nullptr, DBUS_TYPE_STRING, &member, DBUS_TYPE_INVALID);
        // A copy, because member points into the message, which is gone when the delayed signal is
        // sent.
        const std::string name = member;
        SendAndUnref(GStranger, StringSignal(name.c_str(), "stranger", caller.c_str()));
        SendAndUnref(GStranger, StringSignal(name.c_str(), "stranger", nullptr));
        // Merely queued here: the empty reply below leaves first, and the owner's signal follows
        // about 100 ms after it.
        After(100, [name] { SendAndUnref(GOwner, StringSignal(name.c_str(), "owner", nullptr)); });
        SendAndUnref(GOwner, dbus_message_new_method_return(ACall));
    } else if (std::strcmp(AMember, "Late") == 0) {
        dbus_uint32_t delay = 0;
        dbus_message_get_args(ACall, nullptr, DBUS_TYPE_UINT32, &delay, DBUS_TYPE_INVALID);
        // Held for the event, which releases it after answering, as in Screenshot.
        dbus_message_ref(ACall);
        After(static_cast<int>(delay), [ACall] {
            DBusMessage* reply = dbus_message_new_method_return(ACall);
            const char* text = "late";
            dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            SendAndUnref(GOwner, reply);
            dbus_message_unref(ACall);
        });
    } else if (std::strcmp(AMember, "Write") == 0) {
        int fd = -1;
        const char* text = "";
        if (!dbus_message_get_args(ACall, nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_STRING, &text,
                                   DBUS_TYPE_INVALID))
            return SendAndUnref(
                GOwner, dbus_message_new_error(ACall, "org.vorlgl.Test.Error.Arguments", "Write takes (hs)"));
        // A partial write counts as a failure and is not continued.
        const bool written = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
        // Closes the duplicate that get_args handed out; the message keeps its own until it is
        // freed.
        close(fd);
        SendAndUnref(GOwner, written ? dbus_message_new_method_return(ACall)
                                     : dbus_message_new_error(ACall, "org.vorlgl.Test.Error.Write",
                                                              "cannot write to the descriptor"));
    } // Silent: never answered
}

// Routes method calls by interface and member and drops other messages, such as the bus's own
// signals. A call that fits no branch gets no answer. The message still belongs to the main loop,
// so a handler that needs it later must take a reference.
void Handle(DBusMessage* AMessage) {
    if (dbus_message_get_type(AMessage) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return;
    const char* interface = dbus_message_get_interface(AMessage);
    const char* member = dbus_message_get_member(AMessage);
    if (!interface || !member)
        return;
    if (std::strcmp(interface, "org.freedesktop.portal.Screenshot") == 0 &&
        std::strcmp(member, "Screenshot") == 0)
        Screenshot(AMessage);
    else if (std::strcmp(interface, "org.freedesktop.portal.Request") == 0 &&
             std::strcmp(member, "Close") == 0) {
        // Close is logged but not answered, and it does not cancel a Response already queued.
        std::printf("Close %s\n", dbus_message_get_path(AMessage));
        std::fflush(stdout);
    } else if (std::strcmp(interface, "org.vorlgl.Test") == 0)
        Test(AMessage, member);
}

} // namespace

// One thread does everything: read the options, connect twice, take the name, then alternate
// between bus traffic and due events.
int main(int argc, char** argv) {
    if (argc < 2)
        Die("usage: fake_portal ADDRESS [--name=NAME] [--uri=URI] [--stranger-uri=URI] [--reply-delay=MS] "
            "[--response-delay=MS] [--response=CODE]");
    GOptions.Address = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const size_t equals = option.find('=');
        const std::string key = option.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
        if (key == "--name")
            GOptions.Name = value;
        else if (key == "--uri")
            GOptions.Uri = value;
        else if (key == "--stranger-uri")
            GOptions.StrangerUri = value;
        else if (key == "--reply-delay")
            GOptions.ReplyDelayMs = std::atoi(value.c_str());
        else if (key == "--response-delay")
            GOptions.ResponseDelayMs = std::atoi(value.c_str());
        else if (key == "--response")
            GOptions.Response = static_cast<unsigned>(std::atoi(value.c_str()));
        else
            Die(("unknown option " + option).c_str());
    }
    // Connect reads GOptions.Address, so the options must be parsed by now.
    GOwner = Connect();
    GStranger = Connect();
    DBusError error;
    dbus_error_init(&error);
    // Without queueing, a name that is already taken fails at once instead of leaving the program
    // waiting in line. That outcome sets no error, hence the check before passing it to Die.
    if (dbus_bus_request_name(GOwner, GOptions.Name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        Die("cannot own the name", dbus_error_is_set(&error) ? &error : nullptr);
    std::printf("%s %s\n", dbus_bus_get_unique_name(GOwner), dbus_bus_get_unique_name(GStranger));
    std::fflush(stdout);
    for (;;) {
        // Waits up to 5 ms for traffic, which is also about how late an event may run on a quiet
        // bus. The stranger's turn does not wait.
        dbus_connection_read_write(GOwner, 5);
        dbus_connection_read_write(GStranger, 0);
        while (DBusMessage* message = dbus_connection_pop_message(GOwner)) {
            Handle(message);
            dbus_message_unref(message);
        }
        // The stranger answers nothing; its queue is emptied so that it does not grow.
        while (DBusMessage* message = dbus_connection_pop_message(GStranger))
            dbus_message_unref(message);
        // Events may add events: run those due, one at a time.
        for (bool ran = true; ran;) {
            ran = false;
            for (size_t i = 0; i < GEvents.size(); ++i)
                if (GEvents[i].At <= TClock::now()) {
                    // Moved out and erased before it runs, because an event may call After, and a
                    // push_back can move the vector's elements.
                    std::function<void()> run = std::move(GEvents[i].Run);
                    GEvents.erase(GEvents.begin() + static_cast<long>(i));
                    run();
                    ran = true;
                    // The indexes may no longer hold, so the scan starts over and also finds an
                    // event just added with delay 0. Among due events the one queued first runs
                    // first, whatever their times.
                    break;
                }
        }
    }
}
