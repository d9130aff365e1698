// The entry-point table and the run-time loading of the OpenGL and GLU libraries.
#include "gl/gl_api.h"

#include <cfenv>
#include <dlfcn.h>
#include <link.h>

namespace vorlgl {

#define VORLGL_DEFINE_GL_ENTRY(Group, Name, Kinds) VORLGL_GL_TYPE_##Group(Name) Name = nullptr;
VORLGL_GL_ENTRY_POINTS(VORLGL_DEFINE_GL_ENTRY)
#undef VORLGL_DEFINE_GL_ENTRY

void* OpenGLLibrary = nullptr;
void* GLULibrary = nullptr;
std::string OpenGLLibraryName = "libGL.so.1";
std::string GLULibraryName = "libGLU.so.1";
// Defined here, before the module object below, so that they outlive its finalisation.
int LastPixelFormat = 0;
std::string LastVendor;

namespace {

const TWindowSystemBinding* GWindowSystem = nullptr;

// Reads every entry of one group through ALookup (dlsym or the extension lookup).
template <typename TLookup>
void LoadGroup(TGLEntryGroup AGroup, TLookup ALookup) {
#define VORLGL_LOAD_GL_ENTRY(Group, Name, Kinds)                                                             \
    if (AGroup == TGLEntryGroup::eg##Group)                                                                  \
        Name = reinterpret_cast<decltype(Name)>(ALookup(#Name));
    VORLGL_GL_ENTRY_POINTS(VORLGL_LOAD_GL_ENTRY)
#undef VORLGL_LOAD_GL_ENTRY
}

void ClearTable() {
#define VORLGL_CLEAR_GL_ENTRY(Group, Name, Kinds) Name = nullptr;
    VORLGL_GL_ENTRY_POINTS(VORLGL_CLEAR_GL_ENTRY)
#undef VORLGL_CLEAR_GL_ENTRY
}

void* OpenLibrary(const std::string& AName) {
    // dlopen treats an empty name as the main program; that is no OpenGL library.
    if (AName.empty())
        return nullptr;
    // Released handles keep the code mapped: the driver's worker threads and exit handlers may still run
    // in it after the engine lets go, and leak reports need its symbols at exit.
    return dlopen(AName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

// The driver that libGL loads for a display, and the libraries the driver needs, are unloaded again
// when the display closes, while blocks they allocated stay referenced only from their own data: a
// leak report without a module to name, and nothing gained. Everything loaded after libGL stays for
// the life of the process, as libGL itself does.
void KeepDriverLibrariesLoaded() {
    link_map* map = nullptr;
    if (!OpenGLLibrary || dlinfo(OpenGLLibrary, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    for (const link_map* library = map->l_next; library; library = library->l_next)
        if (library->l_name && *library->l_name)
            dlopen(library->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The binding module's life: masks floating-point exceptions before any window exists, and releases the
// libraries when the program ends.
struct TBindingModule {
    TBindingModule() { MaskFloatingPointExceptions(); }
    ~TBindingModule() { UnloadGLLibraries(); }
    TBindingModule(const TBindingModule&) = delete;
    TBindingModule& operator=(const TBindingModule&) = delete;
};
TBindingModule GBindingModule;

} // namespace

void MaskFloatingPointExceptions() {
    fedisableexcept(FE_ALL_EXCEPT);
}

bool LoadGLLibraries() {
    if (OpenGLLibrary && GLULibrary)
        return true;
    return LoadGLLibrariesFrom(OpenGLLibraryName, GLULibraryName);
}

bool LoadGLLibrariesFrom(const std::string& AGLName, const std::string& AGLUName) {
    UnloadGLLibraries();
    void* gl = OpenLibrary(AGLName);
    void* glu = OpenLibrary(AGLUName);
    if (!gl || !glu) {
        if (gl)
            dlclose(gl);
        if (glu)
            dlclose(glu);
        return false;
    }
    OpenGLLibrary = gl;
    GLULibrary = glu;
    LoadGroup(TGLEntryGroup::egGL, [](const char* AName) { return dlsym(OpenGLLibrary, AName); });
    LoadGroup(TGLEntryGroup::egGLS, [](const char* AName) { return dlsym(OpenGLLibrary, AName); });
    LoadGroup(TGLEntryGroup::egGLU, [](const char* AName) { return dlsym(GLULibrary, AName); });
    if (GWindowSystem && GWindowSystem->LoadCore)
        GWindowSystem->LoadCore();
    return true;
}

void UnloadGLLibraries() {
    if (GWindowSystem && GWindowSystem->Unload)
        GWindowSystem->Unload();
    // Pointers into a released library must not survive it; the next activation reads everything anew.
    ClearTable();
    LastPixelFormat = 0;
    LastVendor.clear();
    if (GLULibrary)
        dlclose(GLULibrary);
    if (OpenGLLibrary)
        dlclose(OpenGLLibrary);
    GLULibrary = nullptr;
    OpenGLLibrary = nullptr;
}

void LoadExtensionEntryPoints() {
    // The switch to a decorated-name lookup served one old Windows software renderer; no vendor selects
    // it here, so the lookup is always glXGetProcAddressARB and the vendor string is not read.
    auto lookup = [](const char* AName) -> TGLProcAddress {
        return glXGetProcAddressARB ? glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(AName)) : nullptr;
    };
    LoadGroup(TGLEntryGroup::egEXT, lookup);
    LoadGroup(TGLEntryGroup::egEXTS, lookup);
    LoadWglEntryPoints();
}

void LoadWglEntryPoints() {
#define VORLGL_CLEAR_WSI_ENTRY(Group, Name, Kinds)                                                           \
    if (TGLEntryGroup::eg##Group == TGLEntryGroup::egWSI)                                                    \
        Name = nullptr;
    VORLGL_GL_ENTRY_POINTS(VORLGL_CLEAR_WSI_ENTRY)
#undef VORLGL_CLEAR_WSI_ENTRY
    if (GWindowSystem && GWindowSystem->LoadExtensions)
        GWindowSystem->LoadExtensions();
    // A context is current here, so the display's driver is loaded.
    KeepDriverLibrariesLoaded();
}

const TWindowSystemBinding* SetWindowSystemBinding(const TWindowSystemBinding* ABinding) {
    const TWindowSystemBinding* previous = GWindowSystem;
    GWindowSystem = ABinding;
    if (GWindowSystem && GWindowSystem->LoadCore && OpenGLLibrary)
        GWindowSystem->LoadCore();
    return previous;
}

const TWindowSystemBinding* WindowSystemBinding() {
    return GWindowSystem;
}

} // namespace vorlgl
