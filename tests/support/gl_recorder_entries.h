#pragma once
// The recording table's view of the entry-point list: each entry by its index, with its name, its
// parameters' kind letters and its group.

#include "gl/gl_api.h"

#include <string>

namespace vorlgl::recording {

/// The index of each entry point: id_glEnable, id_gluLookAt, ...
enum TEntryId : int {
#define VORLGL_ENTRY_ID(Group, Name, Kinds) id_##Name,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_ID)
#undef VORLGL_ENTRY_ID
        cEntryCount
};

/// "glEnable", by index.
inline constexpr const char* cNames[] = {
#define VORLGL_ENTRY_NAME(Group, Name, Kinds) #Name,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_NAME)
#undef VORLGL_ENTRY_NAME
};

/// The parameters' kind letters (see gl_entry_points.h), by index.
inline constexpr const char* cKinds[] = {
#define VORLGL_ENTRY_KINDS(Group, Name, Kinds) Kinds,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_KINDS)
#undef VORLGL_ENTRY_KINDS
};

/// The group (core, extension, window system, ...), by index.
inline constexpr TGLEntryGroup cGroups[] = {
#define VORLGL_ENTRY_GROUP(Group, Name, Kinds) TGLEntryGroup::eg##Group,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_GROUP)
#undef VORLGL_ENTRY_GROUP
};

/// The index of the entry named AName, or -1.
int EntryIndex(const std::string& AName);

} // namespace vorlgl::recording
