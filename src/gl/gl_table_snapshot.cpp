/*
 * Copies the OpenGL entry points, the capability flags, LastPixelFormat and LastVendor when a
 * TGLTableSnapshot is built, and writes them back when it is destroyed. The same two lists
 * generate the fields of TSaved, the saving and the restoring, so a name added to a list is
 * covered in all three.
 */
#include "gl/gl_table_snapshot.h"

#include "gl/gl_api.h"

#include <string>

namespace vorlgl {

struct TGLTableSnapshot::TSaved {
#define VORLGL_SAVED_ENTRY(Group, Name, Kinds) VORLGL_GL_TYPE_##Group(Name) E_##Name = nullptr;
    VORLGL_GL_ENTRY_POINTS(VORLGL_SAVED_ENTRY)
#undef VORLGL_SAVED_ENTRY
#define VORLGL_SAVED_FLAG(Name) bool F_##Name = false;
    VORLGL_GL_CAPABILITY_FLAGS(VORLGL_SAVED_FLAG)
#undef VORLGL_SAVED_FLAG
    int SavedLastPixelFormat = 0;
    std::string SavedLastVendor;
};

TGLTableSnapshot::TGLTableSnapshot() : FSaved(std::make_unique<TSaved>()) {
#define VORLGL_SAVE_ENTRY(Group, Name, Kinds) FSaved->E_##Name = Name;
    VORLGL_GL_ENTRY_POINTS(VORLGL_SAVE_ENTRY)
#undef VORLGL_SAVE_ENTRY
#define VORLGL_SAVE_FLAG(Name) FSaved->F_##Name = Name;
    VORLGL_GL_CAPABILITY_FLAGS(VORLGL_SAVE_FLAG)
#undef VORLGL_SAVE_FLAG
    FSaved->SavedLastPixelFormat = LastPixelFormat;
    FSaved->SavedLastVendor = LastVendor;
}

// Snapshots that overlap must end in reverse order of creation, since the last one destroyed
// decides what stays.
TGLTableSnapshot::~TGLTableSnapshot() {
#define VORLGL_RESTORE_ENTRY(Group, Name, Kinds) Name = FSaved->E_##Name;
    VORLGL_GL_ENTRY_POINTS(VORLGL_RESTORE_ENTRY)
#undef VORLGL_RESTORE_ENTRY
#define VORLGL_RESTORE_FLAG(Name) Name = FSaved->F_##Name;
    VORLGL_GL_CAPABILITY_FLAGS(VORLGL_RESTORE_FLAG)
#undef VORLGL_RESTORE_FLAG
    LastPixelFormat = FSaved->SavedLastPixelFormat;
    LastVendor = FSaved->SavedLastVendor;
}

} // namespace vorlgl
