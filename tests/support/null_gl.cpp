/*
 * Fills the OpenGL function table with functions that do no drawing: by default an entry counts
 * the call and returns zero. A few entries are then replaced with ones that give the engine usable
 * answers, such as strings, limits, matrices, object names and GLU pointers. The constructor saves
 * the previous table and window-system binding before it installs its own, and the destructor puts
 * them back. The call counter and the next free name are globals, so they carry on from one
 * instance to the next.
 */
#include "support/null_gl.h"

#include "gl/gl_api.h"
#include "gl/gl_table_snapshot.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

namespace vorlgl {

namespace {

uint64_t GCalls = 0;

// Does nothing and answers zero, for any signature of the table.
template <typename TFunction>
struct TNullEntry;
// Splits the entry's pointer type into result and parameters, so that Call has exactly the
// signature the table expects. A pointer result comes out null.
template <typename TResult, typename... TArgs>
struct TNullEntry<TResult (*)(TArgs...)> {
    static TResult Call(TArgs...) {
        ++GCalls;
        if constexpr (!std::is_void_v<TResult>)
            return TResult{};
    }
};

const GLubyte* Text(const char* AText) {
    return reinterpret_cast<const GLubyte*>(AText);
}

// What Mesa's llvmpipe announces of the extensions the engine looks at, so that the engine takes the
// paths it takes on the real driver.
const GLubyte* NullGetString(GLenum AName) {
    ++GCalls;
    switch (AName) {
    case GL_VENDOR:
        return Text("vorlgl");
    case GL_RENDERER:
        return Text("Null OpenGL table");
    case GL_VERSION:
        return Text("1.4 Null");
    case GL_EXTENSIONS:
        return Text(
            "GL_ARB_multitexture GL_ARB_multisample GL_ARB_texture_compression "
            "GL_ARB_texture_cube_map GL_ARB_transpose_matrix GL_EXT_bgra GL_EXT_compiled_vertex_array "
            "GL_EXT_texture_filter_anisotropic GL_SGIS_generate_mipmap");
    default:
        return nullptr;
    }
}

const GLubyte* NullGluGetString(GLenum AName) {
    ++GCalls;
    switch (AName) {
    case GLU_VERSION:
        return Text("1.3");
    case GLU_EXTENSIONS:
        return Text("GLU_EXT_nurbs_tessellator GLU_EXT_object_space_tess");
    default:
        return nullptr;
    }
}

// Writes the answer to a query: 16 values for a matrix, 4 for the viewport, 1 otherwise (the size every
// caller provides at least).
template <typename T>
void NullGet(GLenum APname, T* AValues) {
    ++GCalls;
    switch (APname) {
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX:
    case GL_TEXTURE_MATRIX:
        // Indices 0, 5, 10 and 15 are the diagonal, so this is the identity in row or column order
        // alike.
        for (int i = 0; i < 16; ++i)
            AValues[i] = static_cast<T>(i % 5 == 0 ? 1 : 0);
        return;
    case GL_VIEWPORT:
        AValues[0] = 0;
        AValues[1] = 0;
        AValues[2] = static_cast<T>(1920);
        AValues[3] = static_cast<T>(1080);
        return;
    case GL_MAX_TEXTURE_SIZE:
        *AValues = static_cast<T>(8192);
        return;
    case GL_MAX_LIGHTS:
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
        *AValues = static_cast<T>(8);
        return;
    case GL_DEPTH_BITS:
        *AValues = static_cast<T>(24);
        return;
    // Writes a single element; in a larger array the caller's other elements keep their old
    // contents.
    default:
        *AValues = static_cast<T>(0);
    }
}

void NullGetIntegerv(GLenum APname, GLint* AValues) {
    NullGet(APname, AValues);
}
void NullGetFloatv(GLenum APname, GLfloat* AValues) {
    NullGet(APname, AValues);
}
void NullGetDoublev(GLenum APname, GLdouble* AValues) {
    NullGet(APname, AValues);
}
void NullGetBooleanv(GLenum APname, GLboolean* AValues) {
    NullGet(APname, AValues);
}

// Starts at 1 because OpenGL reserves name 0. Lists and textures draw on the same sequence, and
// names are not reused.
GLuint GNextName = 1;

GLuint NullGenLists(GLsizei ARange) {
    ++GCalls;
    const GLuint first = GNextName;
    // A negative count reserves nothing instead of wrapping to a huge unsigned step. With
    // GNextName at 5, a range of 3 returns 5 and leaves 8.
    GNextName += static_cast<GLuint>(std::max(ARange, 0));
    return first;
}

void NullGenTextures(GLsizei ACount, GLuint* ANames) {
    ++GCalls;
    for (GLsizei i = 0; i < ACount; ++i)
        ANames[i] = GNextName++;
}

// Stand-in for GLU's objects: only their addresses matter to the engine.
alignas(16) char GGluObject[64];

// The three creators return the same non-null address, so creation looks successful, but two live
// objects can't be told apart by pointer.
GLUquadric* NullNewQuadric() {
    ++GCalls;
    return reinterpret_cast<GLUquadric*>(GGluObject);
}
GLUtesselator* NullNewTess() {
    ++GCalls;
    return reinterpret_cast<GLUtesselator*>(GGluObject);
}
GLUnurbs* NullNewNurbsRenderer() {
    ++GCalls;
    return reinterpret_cast<GLUnurbs*>(GGluObject);
}

const char* NullWindowSystemExtensions() {
    ++GCalls;
    return "GLX_ARB_get_proc_address GLX_ARB_multisample GLX_EXT_swap_control GLX_MESA_swap_control";
}

} // namespace

struct TNullGL::TSaved {
    TGLTableSnapshot Table;
    const TWindowSystemBinding* Binding = nullptr;
};

// TSaved is built in the initialiser list, so its snapshot exists before the body overwrites any
// entry.
TNullGL::TNullGL() : FSaved(new TSaved) {
    // No window system behind the table: nothing may replace the entries installed here.
    static const TWindowSystemBinding binding = {nullptr, nullptr, nullptr};
    FSaved->Binding = SetWindowSystemBinding(&binding);

// Must precede the single assignments below, which it would otherwise overwrite.
#define VORLGL_NULL_ENTRY(Group, Name, Kinds) Name = &TNullEntry<VORLGL_GL_TYPE_##Group(Name)>::Call;
    VORLGL_GL_ENTRY_POINTS(VORLGL_NULL_ENTRY)
#undef VORLGL_NULL_ENTRY
    glGetString = &NullGetString;
    gluGetString = &NullGluGetString;
    glGetIntegerv = &NullGetIntegerv;
    glGetFloatv = &NullGetFloatv;
    glGetDoublev = &NullGetDoublev;
    glGetBooleanv = &NullGetBooleanv;
    glGenLists = &NullGenLists;
    glGenTextures = &NullGenTextures;
    gluNewQuadric = &NullNewQuadric;
    gluNewTess = &NullNewTess;
    gluNewNurbsRenderer = &NullNewNurbsRenderer;
    wglGetExtensionsStringARB = &NullWindowSystemExtensions;
    // Comes last so that its queries reach the entries just installed.
    ReadGLCapabilities();
}

// A running total that is not reset; subtract two readings to count the calls between them.
uint64_t TNullGL::Calls() {
    return GCalls;
}

TNullGL::~TNullGL() {
    // Each instance restores what it found, so nested instances must end in reverse order of
    // creation.
    SetWindowSystemBinding(FSaved->Binding);
    delete FSaved; // restores the table and the flags
}

} // namespace vorlgl
