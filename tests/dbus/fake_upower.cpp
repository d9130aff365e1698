// A stand-in for UPower on a test's private system bus: it owns org.freedesktop.UPower and answers
// org.freedesktop.DBus.Properties.Get of "OnBattery" on /org/freedesktop/UPower with what the state
// file holds at that moment ("1": on battery, anything else: not), so a test switches the power by
// rewriting the file. Any other call gets org.freedesktop.DBus.Error.UnknownMethod.
//
// Usage: fake_upower ADDRESS STATE-FILE
// Prints "ready" once the name is owned, then a line "Get" per answered Get. Runs until killed.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

[[noreturn]] void Die(const char* AWhat, const DBusError* AError = nullptr) {
    std::fprintf(stderr, "fake_upower: %s%s%s\n", AWhat, AError ? ": " : "", AError ? AError->message : "");
    std::exit(2);
}

bool OnBattery(const char* AStateFile) {
    std::ifstream file(AStateFile);
    std::string state;
    std::getline(file, state);
    return state == "1";
}

void Answer(DBusConnection* AConnection, DBusMessage* ACall, const char* AStateFile) {
    const char* interface = nullptr;
    const char* property = nullptr;
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(ACall, "org.freedesktop.DBus.Properties", "Get") &&
        std::strcmp(dbus_message_get_path(ACall), "/org/freedesktop/UPower") == 0 &&
        dbus_message_get_args(ACall, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                              DBUS_TYPE_INVALID) &&
        std::strcmp(interface, "org.freedesktop.UPower") == 0 && std::strcmp(property, "OnBattery") == 0) {
        reply = dbus_message_new_method_return(ACall);
        DBusMessageIter args, variant;
        dbus_message_iter_init_append(reply, &args);
        dbus_bool_t value = OnBattery(AStateFile) ? TRUE : FALSE;
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
        dbus_message_iter_close_container(&args, &variant);
        std::printf("Get\n");
        std::fflush(stdout);
    } else if (dbus_message_get_type(ACall) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        reply = dbus_message_new_error(ACall, "org.freedesktop.DBus.Error.UnknownMethod", "not faked");
    }
    if (!reply)
        return;
    if (!dbus_connection_send(AConnection, reply, nullptr))
        Die("out of memory");
    dbus_message_unref(reply);
    dbus_connection_flush(AConnection);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        Die("usage: fake_upower ADDRESS STATE-FILE");
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(argv[1], &error);
    if (!connection || !dbus_bus_register(connection, &error))
        Die("cannot connect", &error);
    dbus_connection_set_exit_on_disconnect(connection, TRUE);
    if (dbus_bus_request_name(connection, "org.freedesktop.UPower", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        Die("cannot own the name", dbus_error_is_set(&error) ? &error : nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    while (dbus_connection_read_write(connection, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            Answer(connection, message, argv[2]);
            dbus_message_unref(message);
        }
    }
    return 0;
}
