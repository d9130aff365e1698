#pragma once
// Between TDBusValue and libdbus's messages: a call's arguments written into a message, a received
// message read into TDBusMessageData. Used by the connection only.

#include "platform/dbus/dbus_library.h"
#include "platform/dbus/dbus_value.h"

#include <vector>

namespace vorlgl {

/// Raises EDBusError (dfBadRequest) for a value D-Bus cannot carry: a string that is not UTF-8 or
/// holds a NUL, a malformed object path or signature, an array item or an empty array whose type is
/// not the array's element signature, a dict entry with a container as key, a file descriptor that
/// is not open.
void CheckDBusValue(const TDBusValue& AValue);

/// Appends AArguments to AMessage (each checked first); false only when memory runs out. A file
/// descriptor among them is duplicated into the message, which closes its copy when it is freed.
bool AppendDBusArguments(DBusMessage* AMessage, const std::vector<TDBusValue>& AArguments);

/// The sender, path, interface, member and arguments of AMessage. Raises EDBusError (dfBadAnswer) for
/// a file descriptor among the arguments: this layer passes descriptors but takes them from nobody
/// (the message closes what it carried when it is freed).
TDBusMessageData ReadDBusMessage(DBusMessage* AMessage);

} // namespace vorlgl
