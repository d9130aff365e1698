#pragma once
// The process-wide OpenGL, GLU and window-system entry-point table, the libraries it is read from, the
// capability flags of the current driver, and the OpenGL error helpers.
//
// Engine code inside namespace vorlgl calls OpenGL unqualified, `glEnable(GL_TEXTURE_2D)`: the name finds
// the table's pointer vorlgl::glEnable, which hides the library's own ::glEnable. Nothing links against
// libGL; the headers only lend their types, constants and prototypes (each pointer is typed by its
// prototype, so a call through the table is checked like a direct call).

#if defined(__gl_glext_h_) || defined(__glext_h_)
#error "gl/gl_api.h must be included before any other OpenGL header"
#endif
#ifndef GL_GLEXT_LEGACY
#define GL_GLEXT_LEGACY 1
#endif
#include <GL/gl.h>
#include <GL/glu.h>
// glext.h would define macros under the exact names of our capability flags: keep it out for good.
#define __gl_glext_h_ 1

// gl.h and glu.h announce what they declare with macros named like the capability flags below.
#undef GL_VERSION_1_1
#undef GL_VERSION_1_2
#undef GL_VERSION_1_3
#undef GL_ARB_imaging
#undef GL_ARB_multitexture
#undef GL_MESA_packed_depth_stencil
#undef GL_ATI_blend_equation_separate
#undef GL_OES_EGL_image
#undef GLU_VERSION_1_1
#undef GLU_VERSION_1_2
#undef GLU_VERSION_1_3
#undef GLU_EXT_object_space_tess
#undef GLU_EXT_nurbs_tessellator

// Extension constants the engine uses, under their extension names.
#ifndef GL_TEXTURE_CUBE_MAP
#define GL_TEXTURE_CUBE_MAP 0x8513
#endif
#define GL_NORMAL_MAP_ARB 0x8511
#define GL_REFLECTION_MAP_ARB 0x8512
#define GL_TEXTURE_CUBE_MAP_ARB 0x8513
#define GL_TEXTURE_BINDING_CUBE_MAP_ARB 0x8514
#define GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB 0x8515
#define GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB 0x8516
#define GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB 0x8517
#define GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB 0x8518
#define GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB 0x8519
#define GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB 0x851A
#define GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB 0x851C
#define GL_GENERATE_MIPMAP_SGIS 0x8191
#define GL_GENERATE_MIPMAP_HINT_SGIS 0x8192
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#define GL_MULTISAMPLE_ARB 0x809D
#define GL_SAMPLE_ALPHA_TO_COVERAGE_ARB 0x809E
#define GL_SAMPLE_ALPHA_TO_ONE_ARB 0x809F
#define GL_SAMPLE_COVERAGE_ARB 0x80A0
#define GL_SAMPLE_BUFFERS_ARB 0x80A8
#define GL_SAMPLES_ARB 0x80A9
#define GL_MULTISAMPLE_FILTER_HINT_NV 0x8534
#define GL_FOG_DISTANCE_MODE_NV 0x855A
#define GL_EYE_RADIAL_NV 0x855B
#define GL_EYE_PLANE_ABSOLUTE_NV 0x855C
#define GL_COMPRESSED_ALPHA_ARB 0x84E9
#define GL_COMPRESSED_LUMINANCE_ARB 0x84EA
#define GL_COMPRESSED_LUMINANCE_ALPHA_ARB 0x84EB
#define GL_COMPRESSED_INTENSITY_ARB 0x84EC
#define GL_COMPRESSED_RGB_ARB 0x84ED
#define GL_COMPRESSED_RGBA_ARB 0x84EE
#define GL_TEXTURE_COMPRESSION_HINT_ARB 0x84EF
#define GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB 0x86A0
#define GL_TEXTURE_COMPRESSED_ARB 0x86A1
#define GL_TRANSPOSE_MODELVIEW_MATRIX_ARB 0x84E3
#define GL_TRANSPOSE_PROJECTION_MATRIX_ARB 0x84E4
#define GL_TRANSPOSE_TEXTURE_MATRIX_ARB 0x84E5
#define GL_TRANSPOSE_COLOR_MATRIX_ARB 0x84E6
#define GL_BGR_EXT 0x80E0
#define GL_BGRA_EXT 0x80E1
#define GL_POINT_SIZE_MIN_EXT 0x8126
#define GL_POINT_SIZE_MAX_EXT 0x8127
#define GL_POINT_FADE_THRESHOLD_SIZE_EXT 0x8128
#define GL_DISTANCE_ATTENUATION_EXT 0x8129
#define GL_FOG_COORDINATE_SOURCE_EXT 0x8450
#define GL_FOG_COORDINATE_EXT 0x8451
#define GL_FRAGMENT_DEPTH_EXT 0x8452
#define GL_COLOR_SUM_EXT 0x8458
#define GL_ARRAY_ELEMENT_LOCK_FIRST_EXT 0x81A8
#define GL_ARRAY_ELEMENT_LOCK_COUNT_EXT 0x81A9

#include "gl/gl_entry_points.h"

#include <string>

// Type of each pointer, by group: the prototype of a header (GL, GLU, EXT) or of glsig (GLS, EXTS, WSI).
#define VORLGL_GL_TYPE_GL(Name) decltype(&::Name)
#define VORLGL_GL_TYPE_GLU(Name) decltype(&::Name)
#define VORLGL_GL_TYPE_EXT(Name) decltype(&::Name)
#define VORLGL_GL_TYPE_GLS(Name) decltype(&::vorlgl::glsig::Name)
#define VORLGL_GL_TYPE_EXTS(Name) decltype(&::vorlgl::glsig::Name)
#define VORLGL_GL_TYPE_WSI(Name) decltype(&::vorlgl::glsig::Name)

namespace vorlgl {

// The table: one pointer per entry point, named as the function; null while not loaded or not exported.
#define VORLGL_DECLARE_GL_ENTRY(Group, Name, Kinds) extern VORLGL_GL_TYPE_##Group(Name) Name;
VORLGL_GL_ENTRY_POINTS(VORLGL_DECLARE_GL_ENTRY)
#undef VORLGL_DECLARE_GL_ENTRY

/// Where an entry point is read from: a library export (GL, GLS from libGL; GLU from libGLU), the
/// extension lookup (EXT, EXTS) or the platform's window-system binding (WSI).
enum class TGLEntryGroup { egGL, egGLS, egGLU, egEXT, egEXTS, egWSI };

/// Library handles (dlopen); both null while not loaded. They are loaded and released together.
extern void* OpenGLLibrary;
/// See OpenGLLibrary.
extern void* GLULibrary;
/// Names LoadGLLibraries loads; settings, "libGL.so.1" and "libGLU.so.1" by default.
extern std::string OpenGLLibraryName;
/// See OpenGLLibraryName.
extern std::string GLULibraryName;

/// True at once when both libraries are loaded; otherwise LoadGLLibrariesFrom the two library names.
bool LoadGLLibraries();
/// Releases the libraries, loads both and reads the GL, GLS and GLU entries; false (both handles null)
/// when either library cannot be loaded. A missing export leaves its pointer null.
bool LoadGLLibrariesFrom(const std::string& AGLName, const std::string& AGLUName);
/// Releases both libraries, clears both handles and every pointer of the table.
void UnloadGLLibraries();
/// Reads the extension entries through glXGetProcAddressARB, then LoadWglEntryPoints (context current).
void LoadExtensionEntryPoints();
/// Fills the window-system slots (WSI group) through the installed window-system binding.
void LoadWglEntryPoints();

/// The platform part of the binding: the platform layer (GLX) supplies it, the recording table replaces it.
struct TWindowSystemBinding {
    void (*LoadCore)();       ///< after both libraries loaded: read the window-system functions of libGL
    void (*Unload)();         ///< before the libraries are released: forget them
    void (*LoadExtensions)(); ///< fill the WSI slots (wglGetExtensionsStringARB, swap interval)
};
/// Installs the window-system binding (null removes it) and returns the previous one. Installing it while
/// the libraries are loaded runs its LoadCore at once.
const TWindowSystemBinding* SetWindowSystemBinding(const TWindowSystemBinding* ABinding);
/// The installed window-system binding, or null.
const TWindowSystemBinding* WindowSystemBinding();

/// Major and minor numbers of a version string; (0, 0) when unreadable.
struct TGLVersion {
    int Major;
    int Minor;
    bool operator==(const TGLVersion& AOther) const { return Major == AOther.Major && Minor == AOther.Minor; }
};
/// Reads "major.minor" around the first dot of a GL_VERSION-style string; (0, 0) on any failure.
TGLVersion ParseGLVersion(const std::string& AVersion);
/// True when the first occurrence of AName in AList ends the list or is followed by a blank. Only that
/// occurrence is examined, and what precedes it is not (callers pass " name" to require a blank before).
bool HasExtension(const std::string& AName, const std::string& AList);
/// True when AName is one of the blank-separated words of AList (null: an empty list): the test the
/// window systems' extension and client-API strings take.
bool HasExtensionWord(const char* AList, const char* AName);

/// Reads the version and extension flags of the current context, then ReadWglCapabilities.
void ReadGLCapabilities();
/// Reads the window-system flags from the wglGetExtensionsStringARB slot (all false when it is null).
void ReadWglCapabilities();
/// Sets every capability flag false (their state at start).
void ClearGLCapabilities();

// Capability flags of the driver last read, all false at start, named as the capability.
#define VORLGL_GL_CAPABILITY_FLAGS(X)                                                                        \
    X(GL_VERSION_1_0)                                                                                        \
    X(GL_VERSION_1_1)                                                                                        \
    X(GL_VERSION_1_2)                                                                                        \
    X(GLU_VERSION_1_1)                                                                                       \
    X(GLU_VERSION_1_2)                                                                                       \
    X(GLU_VERSION_1_3)                                                                                       \
    X(GLU_EXT_object_space_tess)                                                                             \
    X(GLU_EXT_nurbs_tessellator)                                                                             \
    X(GL_ARB_multisample)                                                                                    \
    X(GL_NV_multisample_filter_hint)                                                                         \
    X(GL_ARB_multitexture)                                                                                   \
    X(GL_ARB_texture_compression)                                                                            \
    X(GL_ARB_texture_cube_map)                                                                               \
    X(GL_ARB_transpose_matrix)                                                                               \
    X(GL_EXT_texture_filter_anisotropic)                                                                     \
    X(GL_SGIS_generate_mipmap)                                                                               \
    X(GL_NV_fog_distance)                                                                                    \
    X(GL_EXT_compiled_vertex_array)                                                                          \
    X(WGL_ARB_multisample)                                                                                   \
    X(WGL_EXT_swap_control)                                                                                  \
    X(WGL_ARB_buffer_region)                                                                                 \
    X(WGL_ARB_extensions_string)                                                                             \
    X(WGL_ARB_pbuffer)                                                                                       \
    X(WGL_ARB_pixel_format)

#define VORLGL_DECLARE_GL_FLAG(Name) extern bool Name;
VORLGL_GL_CAPABILITY_FLAGS(VORLGL_DECLARE_GL_FLAG)
#undef VORLGL_DECLARE_GL_FLAG

/// Pixel format (FBConfig id) for which the flags were last read; 0 at start.
extern int LastPixelFormat;
/// GL_VENDOR string for which the flags were last read; empty at start.
extern std::string LastVendor;

/// Raises EOpenGLError with the text of the first pending OpenGL error, after draining up to 7 more.
void CheckGLError();
/// Calls glGetError until it returns GL_NO_ERROR or AMaxReads calls have been made.
void ClearGLErrors(int AMaxReads);

/// Masks every floating-point exception for the process (division by zero gives an infinity, an invalid
/// operation a NaN). Runs when the binding module initialises; callable again, e.g. after a library
/// changed the setting.
void MaskFloatingPointExceptions();

} // namespace vorlgl
