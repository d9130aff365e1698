#include "scene_resource.h"

// The generated description is assembled straight into read-only data: no copy through a source
// file of several megabytes of hex literals.
asm(".section .rodata\n"
    ".balign 16\n"
    ".global vorlgl_scene_description_begin\n"
    ".global vorlgl_scene_description_end\n"
    "vorlgl_scene_description_begin:\n"
    ".incbin \"" VORLGL_DESCRIPTION_PATH "\"\n"
    "vorlgl_scene_description_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const char vorlgl_scene_description_begin[];
extern "C" const char vorlgl_scene_description_end[];

namespace vorlgl {

std::string_view SceneDescription() {
    return {vorlgl_scene_description_begin,
            static_cast<size_t>(vorlgl_scene_description_end - vorlgl_scene_description_begin)};
}

} // namespace vorlgl
