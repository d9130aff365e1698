#pragma once
// What the user told the desktop portal about screenshots, as its permission store keeps it. GNOME's
// portal asks the user the first time a program wants a screenshot without a dialog of its own
// ("Allow Applications to Take Screenshots?", a modal dialog of the shell, above every window) and
// keeps the answer in the store (org.freedesktop.impl.portal.PermissionStore on the session bus)
// under the table "screenshot", entry "screenshot", for the program's application id: the empty one
// for every program that is not sandboxed. Only an answer given while the portal still waits for it
// (the 25 s of a D-Bus call) is kept. Includes no D-Bus header.

#include "platform/dbus/dbus_connection.h"

#include <string>

namespace vorlgl {

/// The stored answer for programs that are not sandboxed.
enum class TScreenshotPermission {
    spUnset,   ///< never answered (or forgotten): the portal would ask
    spAllowed, ///< "yes": screenshots without asking
    spDenied,  ///< "no": refused without asking
};

/// The permission store's table and entry that hold the answer.
extern const char* const ScreenshotPermissionTable;
extern const char* const ScreenshotPermissionId;

/// Whether the desktop's portal asks the user before a screenshot that shows no dialog of its own,
/// and keeps the answer: GNOME, whatever else ACurrentDesktop (XDG_CURRENT_DESKTOP, may be null)
/// names beside it ("ubuntu:GNOME").
bool PortalAsksBeforeScreenshots(const char* ACurrentDesktop);

/// The answer for the empty application id in APermissions, the store's a{sas} of application ids
/// and their permissions: its first permission "yes" or "no", anything else unset.
TScreenshotPermission ScreenshotPermissionOf(const TDBusValue& APermissions);

/// Reads the stored answer on ABus; spUnset when the store has no such table or entry. EDBusError as
/// TDBusConnection::Call raises, for a store that is missing or does not answer before ADeadline.
TScreenshotPermission StoredScreenshotPermission(TDBusConnection& ABus, const TDBusDeadline& ADeadline);

/// Removes the stored answer for programs that are not sandboxed, so that the portal asks again.
void ForgetScreenshotPermission(TDBusConnection& ABus, const TDBusDeadline& ADeadline);

} // namespace vorlgl
