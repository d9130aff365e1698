#pragma once
// The libdbus-1 entry points the D-Bus layer calls, read at run time, so that a system without the
// library still runs the saver. Only the layer's own sources include this header (and with it
// libdbus's); everything else uses dbus_connection.h.
//
// libdbus rather than sd-bus or sdbus-c++: it is the reference client library and is installed on
// every desktop that has a session bus, systemd or not (sd-bus lives in libsystemd, which
// distributions without systemd lack or rename, and sdbus-c++ links it at build time), and its plain C
// entry points are easy to open with dlopen, as libEGL is.

#include <dbus/dbus.h>

#include <string>

namespace vorlgl {

#define VORLGL_DBUS_ENTRY_POINTS(X)                                                                          \
    X(dbus_error_init)                                                                                       \
    X(dbus_error_free)                                                                                       \
    X(dbus_error_is_set)                                                                                     \
    X(dbus_free)                                                                                             \
    X(dbus_connection_open_private)                                                                          \
    X(dbus_connection_set_exit_on_disconnect)                                                                \
    X(dbus_connection_close)                                                                                 \
    X(dbus_connection_unref)                                                                                 \
    X(dbus_connection_send)                                                                                  \
    X(dbus_connection_flush)                                                                                 \
    X(dbus_connection_read_write)                                                                            \
    X(dbus_connection_pop_message)                                                                           \
    X(dbus_connection_get_socket)                                                                            \
    X(dbus_connection_has_messages_to_send)                                                                  \
    X(dbus_connection_can_send_type)                                                                         \
    X(dbus_bus_set_unique_name)                                                                              \
    X(dbus_message_new_method_call)                                                                          \
    X(dbus_message_unref)                                                                                    \
    X(dbus_message_set_no_reply)                                                                             \
    X(dbus_message_get_type)                                                                                 \
    X(dbus_message_get_path)                                                                                 \
    X(dbus_message_get_interface)                                                                            \
    X(dbus_message_get_member)                                                                               \
    X(dbus_message_get_sender)                                                                               \
    X(dbus_message_get_error_name)                                                                           \
    X(dbus_message_get_reply_serial)                                                                         \
    X(dbus_message_iter_init)                                                                                \
    X(dbus_message_iter_init_append)                                                                         \
    X(dbus_message_iter_append_basic)                                                                        \
    X(dbus_message_iter_open_container)                                                                      \
    X(dbus_message_iter_close_container)                                                                     \
    X(dbus_message_iter_abandon_container)                                                                   \
    X(dbus_message_iter_get_arg_type)                                                                        \
    X(dbus_message_iter_get_basic)                                                                           \
    X(dbus_message_iter_get_signature)                                                                       \
    X(dbus_message_iter_recurse)                                                                             \
    X(dbus_message_iter_next)                                                                                \
    X(dbus_validate_path)                                                                                    \
    X(dbus_validate_bus_name)                                                                                \
    X(dbus_validate_interface)                                                                               \
    X(dbus_validate_member)                                                                                  \
    X(dbus_validate_utf8)                                                                                    \
    X(dbus_signature_validate)                                                                               \
    X(dbus_signature_validate_single)

// Each pointer is named as its function, inside namespace vorlgl.
#define VORLGL_DECLARE_DBUS_ENTRY(Name) extern decltype(&::Name) Name;
VORLGL_DBUS_ENTRY_POINTS(VORLGL_DECLARE_DBUS_ENTRY)
#undef VORLGL_DECLARE_DBUS_ENTRY

/// Name of the D-Bus client library; "libdbus-1.so.3" unless a setting changes it.
extern std::string DBusLibraryName;
/// Loads the library and reads its entry points; true when all are there. Idempotent.
bool LoadDBusLibrary();

} // namespace vorlgl
