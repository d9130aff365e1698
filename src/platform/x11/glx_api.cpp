// GLX entry points and the window-system slots they fill.
#include "platform/x11/glx_api.h"

#include <dlfcn.h>

namespace vorlgl {

#define VORLGL_DEFINE_GLX_ENTRY(Name) decltype(&::Name) Name = nullptr;
VORLGL_GLX_ENTRY_POINTS(VORLGL_DEFINE_GLX_ENTRY)
#undef VORLGL_DEFINE_GLX_ENTRY

decltype(&glxsig::glXSwapIntervalEXT) glXSwapIntervalEXT = nullptr;
decltype(&::glXSwapIntervalMESA) glXSwapIntervalMESA = nullptr;
decltype(&::glXGetSwapIntervalMESA) glXGetSwapIntervalMESA = nullptr;

namespace {

template <typename T>
void LookUpExtension(T& APointer, const char* AName) {
    APointer = glXGetProcAddressARB
                   ? reinterpret_cast<T>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(AName)))
                   : nullptr;
}

void LoadGlxCore() {
#define VORLGL_LOAD_GLX_ENTRY(Name) Name = reinterpret_cast<decltype(Name)>(dlsym(OpenGLLibrary, #Name));
    VORLGL_GLX_ENTRY_POINTS(VORLGL_LOAD_GLX_ENTRY)
#undef VORLGL_LOAD_GLX_ENTRY
    LookUpExtension(glXSwapIntervalEXT, "glXSwapIntervalEXT");
    LookUpExtension(glXSwapIntervalMESA, "glXSwapIntervalMESA");
    LookUpExtension(glXGetSwapIntervalMESA, "glXGetSwapIntervalMESA");
}

void UnloadGlx() {
#define VORLGL_CLEAR_GLX_ENTRY(Name) Name = nullptr;
    VORLGL_GLX_ENTRY_POINTS(VORLGL_CLEAR_GLX_ENTRY)
#undef VORLGL_CLEAR_GLX_ENTRY
    glXSwapIntervalEXT = nullptr;
    glXSwapIntervalMESA = nullptr;
    glXGetSwapIntervalMESA = nullptr;
}

// The swap-interval slots over GLX_EXT_swap_control: per drawable, on the current one.
int SwapIntervalExt(int AInterval) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable || AInterval < 0)
        return 0;
    glXSwapIntervalEXT(display, drawable, AInterval);
    return 1;
}

int GetSwapIntervalExt() {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    unsigned int interval = 0;
    if (display && drawable)
        glXQueryDrawable(display, drawable, GLX_SWAP_INTERVAL_EXT, &interval);
    return static_cast<int>(interval);
}

// The same over GLX_MESA_swap_control: per context.
int SwapIntervalMesa(int AInterval) {
    return AInterval >= 0 && glXSwapIntervalMESA(static_cast<unsigned int>(AInterval)) == 0 ? 1 : 0;
}

int GetSwapIntervalMesa() {
    return glXGetSwapIntervalMESA();
}

// Runs from LoadWglEntryPoints, with a context current: the slots exist as the server's extensions say.
void LoadGlxWglSlots() {
    if (glXQueryExtensionsString && glXGetCurrentDisplay)
        wglGetExtensionsStringARB = &GlxExtensionsString;
    const char* extensions = GlxExtensionsString();
    if (!extensions)
        return;
    if (HasExtensionWord(extensions, "GLX_EXT_swap_control") && glXSwapIntervalEXT && glXQueryDrawable &&
        glXGetCurrentDrawable) {
        wglSwapIntervalEXT = &SwapIntervalExt;
        wglGetSwapIntervalEXT = &GetSwapIntervalExt;
    } else if (HasExtensionWord(extensions, "GLX_MESA_swap_control") && glXSwapIntervalMESA &&
               glXGetSwapIntervalMESA) {
        wglSwapIntervalEXT = &SwapIntervalMesa;
        wglGetSwapIntervalEXT = &GetSwapIntervalMesa;
    }
}

const TWindowSystemBinding cGlxBinding = {&LoadGlxCore, &UnloadGlx, &LoadGlxWglSlots};

// The module's initialisation: the engine reads its window-system entries through GLX from now on.
const bool GGlxBindingInstalled = (InstallGlxBinding(), true);

} // namespace

void InstallGlxBinding() {
    // Installed already: the GLX functions are read, and reading them again would undo a test's fakes.
    if (WindowSystemBinding() != &cGlxBinding)
        SetWindowSystemBinding(&cGlxBinding);
}

const char* GlxExtensionsString() {
    Display* display = glXGetCurrentDisplay ? glXGetCurrentDisplay() : nullptr;
    if (!display || !glXQueryExtensionsString)
        return nullptr;
    int screen = DefaultScreen(display);
    if (glXQueryContext && glXGetCurrentContext)
        if (GLXContext context = glXGetCurrentContext())
            glXQueryContext(display, context, GLX_SCREEN, &screen);
    return glXQueryExtensionsString(display, screen);
}

} // namespace vorlgl
