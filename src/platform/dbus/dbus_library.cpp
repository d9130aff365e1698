/*
 * Opens libdbus with dlopen and fills one function pointer for each entry point the header lists;
 * until LoadDBusLibrary has returned true, some of those pointers may still be null.
 */
#include "platform/dbus/dbus_library.h"

#include <dlfcn.h>

namespace vorlgl {

std::string DBusLibraryName = "libdbus-1.so.3";

#define VORLGL_DEFINE_DBUS_ENTRY(Name) decltype(&::Name) Name = nullptr;
VORLGL_DBUS_ENTRY_POINTS(VORLGL_DEFINE_DBUS_ENTRY)
#undef VORLGL_DEFINE_DBUS_ENTRY

bool LoadDBusLibrary() {
    static void* library = nullptr;
    if (!library)
        // Never unloaded: libdbus keeps process-wide state that outlives every connection.
        library = dlopen(DBusLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // A failed open leaves library null, so the next call tries again with the name
    // DBusLibraryName holds then.
    if (!library)
        return false;
    bool complete = true;
#define VORLGL_LOAD_DBUS_ENTRY(Name)                                                                         \
    Name = reinterpret_cast<decltype(Name)>(dlsym(library, #Name));                                          \
    complete = complete && Name != nullptr;
    VORLGL_DBUS_ENTRY_POINTS(VORLGL_LOAD_DBUS_ENTRY)
#undef VORLGL_LOAD_DBUS_ENTRY
    return complete;
}

} // namespace vorlgl
