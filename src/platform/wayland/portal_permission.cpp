// The desktop portal's stored answer about screenshots, read and removed through the D-Bus layer.
#include "platform/wayland/portal_permission.h"

#include <algorithm>
#include <cstring>

namespace vorlgl {

// Decides whether the desktop's portal is one that asks about screenshots, and reads or deletes
// the stored answer over D-Bus. A read goes from the Lookup call through the reply's map of
// permissions to an enum value; a deletion names the same table and entry. Both calls take the
// store's NotFound error to mean that there is no answer and pass other D-Bus errors on to the
// caller. Nothing is cached here, so each read asks the store again.
const char* const ScreenshotPermissionTable = "screenshot";
const char* const ScreenshotPermissionId = "screenshot";

namespace {

const TDBusMethod cStoreMethod{"org.freedesktop.impl.portal.PermissionStore",
                               "/org/freedesktop/impl/portal/PermissionStore",
                               "org.freedesktop.impl.portal.PermissionStore", ""};

TDBusMethod StoreMethod(const char* AMember) {
    TDBusMethod method = cStoreMethod;
    method.Member = AMember;
    return method;
}

/// The store's answer when the table or the entry does not exist yet.
bool NotFound(const EDBusError& AError) {
    return AError.Kind() == TDBusFailure::dfErrorReply &&
           AError.ErrorName() == "org.freedesktop.portal.Error.NotFound";
}

} // namespace

bool PortalAsksBeforeScreenshots(const char* ACurrentDesktop) {
    if (!ACurrentDesktop)
        return false;
    const std::string desktops = ACurrentDesktop;
    size_t start = 0;
    while (start <= desktops.size()) {
        // Without a further colon, find gives npos, which min cuts to the string's length, so the
        // last name needs no case of its own. "ubuntu:GNOME" is compared as 0 to 6, then as 7 to
        // 12, which matches; names must match whole.
        const size_t end = std::min(desktops.find(':', start), desktops.size());
        if (desktops.compare(start, end - start, "GNOME") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

TScreenshotPermission ScreenshotPermissionOf(const TDBusValue& APermissions) {
    const TDBusValue* permissions = APermissions.Find("");
    // The order matters: the type and emptiness checks come before front(), which needs an item.
    if (!permissions || permissions->Type() != 'a' || permissions->Items().empty() ||
        permissions->Items().front().Type() != 's')
        return TScreenshotPermission::spUnset;
    const std::string& answer = permissions->Items().front().AsString();
    if (answer == "yes")
        return TScreenshotPermission::spAllowed;
    if (answer == "no")
        return TScreenshotPermission::spDenied;
    return TScreenshotPermission::spUnset;
}

TScreenshotPermission StoredScreenshotPermission(TDBusConnection& ABus, const TDBusDeadline& ADeadline) {
    try {
        const TDBusMessageData reply = ABus.Call(
            StoreMethod("Lookup"),
            {TDBusValue::String(ScreenshotPermissionTable), TDBusValue::String(ScreenshotPermissionId)},
            ADeadline);
        return ScreenshotPermissionOf(reply.Argument(0, 'a'));
    } catch (const EDBusError& e) {
        if (NotFound(e))
            return TScreenshotPermission::spUnset;
        throw;
    }
}

void ForgetScreenshotPermission(TDBusConnection& ABus, const TDBusDeadline& ADeadline) {
    try {
        ABus.Call(StoreMethod("DeletePermission"),
                  {TDBusValue::String(ScreenshotPermissionTable), TDBusValue::String(ScreenshotPermissionId),
                   TDBusValue::String("")},
                  ADeadline);
    } catch (const EDBusError& e) {
        // An entry that is already gone is the result wanted, so this can be called without a
        // lookup first.
        if (!NotFound(e))
            throw;
    }
}

} // namespace vorlgl
