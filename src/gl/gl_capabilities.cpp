// Capability flags: what the driver of the current rendering context supports.
#include "gl/gl_api.h"

#include <cctype>
#include <cstring>

namespace vorlgl {

// Turns the strings the current driver reports into the process-wide capability flags.
// ReadGLCapabilities parses the OpenGL and GLU versions into number pairs, tests the extension
// lists by name, then lets ReadWglCapabilities do the window-system flags. It needs a current
// context and a loaded entry-point table, since glGetString is called through that table. The
// flags are plain globals that keep their values until the next read or ClearGLCapabilities, so
// they describe the driver last read.
#define VORLGL_DEFINE_GL_FLAG(Name) bool Name = false;
VORLGL_GL_CAPABILITY_FLAGS(VORLGL_DEFINE_GL_FLAG)
#undef VORLGL_DEFINE_GL_FLAG

namespace {

// A plain range test does not depend on the locale and accepts negative char values, which
// std::isdigit does not.
bool IsDigit(char AChar) {
    return AChar >= '0' && AChar <= '9';
}

// Decimal digits to int; false when the value does not fit.
bool ReadNumber(const std::string& AText, size_t AFrom, size_t ATo, int& AValue) {
    // The range is half-open and must hold digits only, because nothing here checks them. Testing
    // the limit after each digit keeps the long long far from overflowing: 2147483647 passes,
    // 2147483648 fails.
    long long value = 0;
    for (size_t i = AFrom; i < ATo; ++i) {
        value = value * 10 + (AText[i] - '0');
        if (value > 0x7FFFFFFF)
            return false;
    }
    AValue = static_cast<int>(value);
    return true;
}

// A null result becomes an empty string, which later parses as version (0, 0) and contains no
// extension.
std::string GLString(GLenum AName) {
    const GLubyte* s = glGetString(AName);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// Calls through the table without a check, so callers test gluGetString for null first.
std::string GLUString(GLenum AName) {
    const GLubyte* s = gluGetString(AName);
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool AtLeast(TGLVersion AVersion, int AMajor, int AMinor) {
    // The minor number counts only when the majors are equal: 2.0 satisfies 1.2, while 1.1 does
    // not.
    return AVersion.Major > AMajor || (AVersion.Major == AMajor && AVersion.Minor >= AMinor);
}

bool Contains(const std::string& AText, const char* AName) {
    return AText.find(AName) != std::string::npos;
}

} // namespace

TGLVersion ParseGLVersion(const std::string& AVersion) {
    const size_t dot = AVersion.find('.');
    // Requires a digit on both sides of the first dot, which also keeps both index reads inside
    // the string.
    if (dot == std::string::npos || dot == 0 || dot + 1 >= AVersion.size() || !IsDigit(AVersion[dot - 1]) ||
        !IsDigit(AVersion[dot + 1]))
        return {0, 0};
    // Widens from the dot in both directions, so surrounding text is ignored: "4.6.0 Core" gives
    // (4, 6), and "1.10" gives minor 10, not 1.
    size_t first = dot - 1;
    while (first > 0 && IsDigit(AVersion[first - 1]))
        --first;
    size_t last = dot + 1;
    while (last < AVersion.size() && IsDigit(AVersion[last]))
        ++last;
    TGLVersion result{0, 0};
    if (!ReadNumber(AVersion, first, dot, result.Major) || !ReadNumber(AVersion, dot + 1, last, result.Minor))
        return {0, 0};
    return result;
}

bool HasExtension(const std::string& AName, const std::string& AList) {
    // find would report an empty name at position 0, so it is refused beforehand.
    if (AName.empty())
        return false;
    const size_t at = AList.find(AName);
    if (at == std::string::npos)
        return false;
    const size_t end = at + AName.size();
    return end == AList.size() || AList[end] == ' ';
}

bool HasExtensionWord(const char* AList, const char* AName) {
    if (!AList || !AName || !*AName)
        return false;
    const size_t length = std::strlen(AName);
    // Goes on past hits inside longer words: "GLX_EXT_swap" in "GLX_EXT_swap_control GLX_EXT_swap"
    // fails at the first hit, where '_' follows, and matches at the second. Testing p == AList
    // first keeps p[-1] from reading before the string.
    for (const char* p = AList; (p = std::strstr(p, AName)) != nullptr; p += length)
        if ((p == AList || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' '))
            return true;
    return false;
}

void ReadGLCapabilities() {
    // An unreadable version gives (0, 0), leaving only GL_VERSION_1_0 true.
    const TGLVersion version = ParseGLVersion(GLString(GL_VERSION));
    GL_VERSION_1_0 = true;
    GL_VERSION_1_1 = AtLeast(version, 1, 1);
    GL_VERSION_1_2 = AtLeast(version, 1, 2);

    if (gluGetString) {
        const TGLVersion gluVersion = ParseGLVersion(GLUString(GLU_VERSION));
        GLU_VERSION_1_1 = AtLeast(gluVersion, 1, 1);
        GLU_VERSION_1_2 = AtLeast(gluVersion, 1, 2);
        GLU_VERSION_1_3 = AtLeast(gluVersion, 1, 3);
    } else {
        // Assigned explicitly so that values from a previously read driver do not linger.
        GLU_VERSION_1_1 = GLU_VERSION_1_2 = GLU_VERSION_1_3 = false;
    }

    const std::string extensions = GLString(GL_EXTENSIONS);
    // Only this name is searched with a blank in front of it.
    GL_ARB_multisample = HasExtension(" GL_ARB_multisample", extensions);
    GL_NV_multisample_filter_hint = HasExtension("GL_NV_multisample_filter_hint", extensions);
    GL_ARB_multitexture = HasExtension("GL_ARB_multitexture", extensions);
    GL_ARB_texture_compression = HasExtension("GL_ARB_texture_compression", extensions);
    GL_ARB_texture_cube_map = HasExtension("GL_ARB_texture_cube_map", extensions);
    GL_ARB_transpose_matrix = HasExtension("GL_ARB_transpose_matrix", extensions);
    GL_EXT_texture_filter_anisotropic = HasExtension("GL_EXT_texture_filter_anisotropic", extensions);
    GL_SGIS_generate_mipmap = HasExtension("GL_SGIS_generate_mipmap", extensions);
    GL_NV_fog_distance = HasExtension("GL_NV_fog_distance", extensions);
    GL_EXT_compiled_vertex_array = HasExtension("GL_EXT_compiled_vertex_array", extensions);

    const std::string gluExtensions = gluGetString ? GLUString(GLU_EXTENSIONS) : std::string();
    GLU_EXT_object_space_tess = HasExtension("GLU_EXT_object_space_tess", gluExtensions);
    GLU_EXT_nurbs_tessellator = HasExtension("GLU_EXT_nurbs_tessellator", gluExtensions);

    ReadWglCapabilities();
}

void ReadWglCapabilities() {
    // A null slot or null result becomes an empty string, in which every search below fails.
    const char* raw = wglGetExtensionsStringARB ? wglGetExtensionsStringARB() : nullptr;
    const std::string s = raw ? raw : "";
    // Each flag also answers to the GLX extension that plays its part on X: the GLX string is what the
    // platform's slot returns. Plain substring search, as for the WGL names.
    WGL_ARB_multisample = Contains(s, "WGL_ARB_multisample") || Contains(s, "GLX_ARB_multisample");
    WGL_EXT_swap_control = Contains(s, "WGL_EXT_swap_control") || Contains(s, "GLX_EXT_swap_control") ||
                           Contains(s, "GLX_MESA_swap_control");
    WGL_ARB_buffer_region = Contains(s, "WGL_ARB_buffer_region");
    WGL_ARB_extensions_string =
        Contains(s, "WGL_ARB_extensions_string") || Contains(s, "GLX_ARB_get_proc_address");
    WGL_ARB_pbuffer = Contains(s, "WGL_ARB_pbuffer ") || Contains(s, "GLX_SGIX_pbuffer ");
    WGL_ARB_pixel_format = Contains(s, "WGL_ARB_pixel_format") || Contains(s, "GLX_SGIX_fbconfig");
}

void ClearGLCapabilities() {
// Expands the same list that defines the flags, so a flag added there is cleared here too, but its
// reading must be added by hand.
#define VORLGL_CLEAR_GL_FLAG(Name) Name = false;
    VORLGL_GL_CAPABILITY_FLAGS(VORLGL_CLEAR_GL_FLAG)
#undef VORLGL_CLEAR_GL_FLAG
}

} // namespace vorlgl
