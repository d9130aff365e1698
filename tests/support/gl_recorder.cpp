// The recording OpenGL table: installing the fakes and restoring the table, the log, and the dispatch
// of each call to the part of the recorder that models it. The fakes, the lines, the matrix model,
// image layouts and the tracked state have files of their own (gl_recorder_*.cpp).
#include "gl_recorder.h"

#include "gl/gl_table_snapshot.h"
#include "gl_recorder_arguments.h"
#include "gl_recorder_entries.h"
#include "gl_recorder_fakes.h"
#include "gl_recorder_format.h"
#include "gl_recorder_matrices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vorlgl {

namespace {

// The texts are literals, so the pointers stay valid for good. A code outside both the GL and GLU
// sets gives null.
const char* GluErrorText(GLenum ACode) {
    switch (ACode) {
    case GL_NO_ERROR:
        return "no error";
    case GL_INVALID_ENUM:
    case GLU_INVALID_ENUM:
        return "invalid enumerant";
    case GL_INVALID_VALUE:
    case GLU_INVALID_VALUE:
        return "invalid value";
    case GL_INVALID_OPERATION:
    case GLU_INVALID_OPERATION:
        return "invalid operation";
    case GL_STACK_OVERFLOW:
        return "stack overflow";
    case GL_STACK_UNDERFLOW:
        return "stack underflow";
    case GL_OUT_OF_MEMORY:
    case GLU_OUT_OF_MEMORY:
        return "out of memory";
    default:
        return nullptr;
    }
}

// The innermost living recorder. Dispatch is static and gets no recorder from the fakes, so it
// finds the one to log to here.
TGLRecorder* GCurrent = nullptr;

} // namespace

using namespace recording;

// --- Installing and restoring ---------------------------------------------------------------------------

struct TGLRecorder::TSaved {
    TGLTableSnapshot Table; ///< the table, flags and last pixel format this recorder replaced
};

// The snapshot in FSaved is taken in the initialiser, before InstallFakes overwrites the table;
// taken later, it would save the fakes themselves.
TGLRecorder::TGLRecorder() : FSaved(new TSaved) {
    FStrings = {
        {GL_VENDOR, "vorlgl"},
        {GL_RENDERER, "Recording OpenGL table"},
        {GL_VERSION, "1.4.0 Recorder"},
        {GL_EXTENSIONS,
         "GL_ARB_multitexture GL_ARB_multisample GL_ARB_texture_compression GL_ARB_texture_cube_map "
         "GL_ARB_transpose_matrix GL_EXT_bgra GL_EXT_compiled_vertex_array "
         "GL_EXT_texture_filter_anisotropic GL_SGIS_generate_mipmap"},
    };
    FGluStrings = {{GLU_VERSION, "1.3"},
                   {GLU_EXTENSIONS, "GLU_EXT_nurbs_tessellator GLU_EXT_object_space_tess"}};
    FWindowSystemExtensions = "GLX_ARB_get_proc_address GLX_ARB_multisample GLX_EXT_swap_control "
                              "GLX_MESA_swap_control GLX_SGIX_fbconfig GLX_SGIX_pbuffer ";
    FValues = {
        {GL_MAX_TEXTURE_SIZE, {2048}},
        {GL_MAX_LIGHTS, {8}},
        {GL_MAX_CLIP_PLANES, {6}},
        {GL_MAX_LIST_NESTING, {64}},
        {GL_MAX_MODELVIEW_STACK_DEPTH, {cMaxStackDepth}},
        {GL_MAX_PROJECTION_STACK_DEPTH, {cMaxStackDepth}},
        {GL_MAX_TEXTURE_STACK_DEPTH, {cMaxStackDepth}},
        {GL_MAX_ATTRIB_STACK_DEPTH, {16}},
        {GL_MAX_VIEWPORT_DIMS, {4096, 4096}},
        {GL_MAX_TEXTURE_UNITS_ARB, {4}},
        {GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, {2048}},
        {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, {16}},
        {GL_RED_BITS, {8}},
        {GL_GREEN_BITS, {8}},
        {GL_BLUE_BITS, {8}},
        {GL_ALPHA_BITS, {8}},
        {GL_DEPTH_BITS, {24}},
        {GL_STENCIL_BITS, {8}},
        {GL_SAMPLE_BUFFERS_ARB, {0}},
        {GL_SAMPLES_ARB, {0}},
    };
    FEnabled = {GL_DITHER};
    // Each stack starts with one identity matrix, which gives the depth of 1 that OpenGL reports
    // when nothing is pushed.
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE})
        FStacks[mode] = {Identity()};

    FPrevious = GCurrent;
    GCurrent = this;
    InstallFakes();
    // Static, so the address handed over outlives this constructor and serves every recorder. The
    // lambda captures nothing, as a plain function pointer requires, and so reaches the innermost
    // recorder, with its own missing entries, through GCurrent.
    static const TWindowSystemBinding binding = {nullptr, nullptr, [] {
                                                     if (GCurrent)
                                                         GCurrent->InstallWindowSystemFakes();
                                                 }};
    FPreviousBinding = SetWindowSystemBinding(&binding);
}

// Puts back what this recorder replaced, so nested recorders have to be destroyed in the reverse
// order of their creation; otherwise GCurrent and the table would go back to a recorder that is
// already gone.
TGLRecorder::~TGLRecorder() {
    SetWindowSystemBinding(FPreviousBinding);
    delete FSaved; // restores the table, the flags and the last pixel format
    GCurrent = FPrevious;
}

TGLRecorder* TGLRecorder::Current() {
    return GCurrent;
}

void TGLRecorder::InstallFakes() {
    for (int i = 0; i < cEntryCount; ++i)
        if (!FMissing.count(cNames[i]))
            InstallFake(i);
}

// Runs again whenever the binding's loader is called, so it has to skip FMissing or a removed
// entry would come back.
void TGLRecorder::InstallWindowSystemFakes() {
    for (int i = 0; i < cEntryCount; ++i)
        if (cGroups[i] == TGLEntryGroup::egWSI && !FMissing.count(cNames[i]))
            InstallFake(i);
}

// An unknown name throws before anything changes. Clearing the entry takes effect at once, while
// FMissing keeps later installs and glXGetProcAddressARB from bringing it back.
void TGLRecorder::SetMissing(const std::string& AName) {
    const int entry = EntryIndex(AName);
    if (entry < 0)
        throw std::invalid_argument("no OpenGL entry point named " + AName);
    FMissing.insert(AName);
    ClearEntry(entry);
}

// --- The log -------------------------------------------------------------------------------------------

std::vector<std::string> TGLRecorder::Log() const {
    std::vector<std::string> lines;
    for (const TGLCall& call : FCalls)
        lines.push_back(call.Text);
    return lines;
}

std::vector<std::string> TGLRecorder::Log(const std::string& AFilter) const {
    // The braces select the initializer_list overload, so this does not call itself.
    return Log({AFilter});
}

// Walks the calls rather than the filters, so a line that matches two filters appears once.
std::vector<std::string> TGLRecorder::Log(std::initializer_list<std::string> AFilters) const {
    std::vector<std::string> lines;
    for (const TGLCall& call : FCalls)
        if (std::any_of(AFilters.begin(), AFilters.end(),
                        [&](const std::string& f) { return Matches(call, f); }))
            lines.push_back(call.Text);
    return lines;
}

// The pointers lead into FCalls, so they hold only until the next recorded call, which may move
// the vector's storage, or ClearLog.
std::vector<const TGLCall*> TGLRecorder::CallsOf(const std::string& AFilter) const {
    std::vector<const TGLCall*> calls;
    for (const TGLCall& call : FCalls)
        if (Matches(call, AFilter))
            calls.push_back(&call);
    return calls;
}

int TGLRecorder::Count(const std::string& AFilter) const {
    return static_cast<int>(
        std::count_if(FCalls.begin(), FCalls.end(), [&](const TGLCall& c) { return Matches(c, AFilter); }));
}

std::string TGLRecorder::Text() const {
    std::string text;
    for (const TGLCall& call : FCalls)
        text += call.Text + '\n';
    return text;
}
// --- The fakes' behaviour ------------------------------------------------------------------------------

TGLRecorder::TResult TGLRecorder::Dispatch(int AEntry, std::vector<TGLArg>& AArgs) {
    TGLRecorder* recorder = GCurrent;
    if (!recorder) {
        std::fprintf(stderr, "%s called through the recording table with no recorder alive\n",
                     cNames[AEntry]);
        std::abort();
    }
    TGLCall call;
    call.Name = cNames[AEntry];
    call.Args = std::move(AArgs);
    // Has to come before FormatLine, which prints the values found behind the pointers, and while
    // the caller's memory is still there.
    ReadPointerValues(AEntry, call.Args);
    call.Text = FormatLine(AEntry, call.Args);
    // Runs even when a result is preset, so tracked state still follows the call. With
    // SetResult("wglSwapIntervalEXT", 0) the call answers 0, yet FSwapInterval takes the new
    // interval.
    TResult result = recorder->Handle(AEntry, call);
    auto preset = recorder->FResults.find(call.Name);
    if (preset != recorder->FResults.end())
        result.Number = preset->second;
    for (TGLArg& arg : call.Args)
        arg.Pointer = nullptr; // the caller's memory is gone once the call returns
    recorder->FCalls.push_back(std::move(call));
    return result;
}

TGLRecorder::TResult TGLRecorder::Handle(int AEntry, TGLCall& ACall) {
    CaptureImage(AEntry, ACall);
    // Each entry belongs to at most one of the handlers.
    TResult result;
    // Stops at the first handler that answers true. An entry that none of them handles keeps the
    // default result: zero, a null pointer and no procedure.
    if (!HandleAnswer(AEntry, ACall, result) && !HandleCapability(AEntry, ACall, result) &&
        !HandleName(AEntry, ACall, result) && !HandleMatrix(AEntry, ACall, result))
        HandleImage(AEntry, ACall, result);
    return result;
}

// Strings, errors and the window-system slots: answers configured on the recorder.
bool TGLRecorder::HandleAnswer(int AEntry, TGLCall& ACall, TResult& AResult) {
    std::vector<TGLArg>& args = ACall.Args;
    auto num = [&](size_t i) { return args[i].Number; };
    // Arguments are kept as double, which holds every 32-bit value exactly, so the enum survives
    // the round trip.
    auto uns = [&](size_t i) { return static_cast<GLenum>(args[i].Number); };
    switch (AEntry) {
    case id_glGetString: {
        // A name without an entry leaves the pointer null. Otherwise the answer points into the
        // stored string and lasts until that string is replaced or removed, or the recorder goes.
        auto it = FStrings.find(uns(0));
        if (it != FStrings.end())
            AResult.Pointer = const_cast<char*>(it->second.c_str());
        break;
    }
    case id_gluGetString: {
        auto it = FGluStrings.find(uns(0));
        if (it != FGluStrings.end())
            AResult.Pointer = const_cast<char*>(it->second.c_str());
        break;
    }
    case id_gluErrorString:
        AResult.Pointer = const_cast<char*>(GluErrorText(uns(0)));
        break;
    case id_wglGetExtensionsStringARB:
        AResult.Pointer = const_cast<char*>(FWindowSystemExtensions.c_str());
        break;
    case id_wglSwapIntervalEXT:
        FSwapInterval = static_cast<int>(num(0));
        AResult.Number = 1;
        break;
    case id_wglGetSwapIntervalEXT:
        AResult.Number = FSwapInterval;
        break;
    case id_glXGetProcAddressARB: {
        const int entry = EntryIndex(args[0].Text);
        // Both an unknown name and one marked missing leave Proc null, which is how a caller
        // learns that the function is absent.
        if (entry >= 0 && !FMissing.count(args[0].Text))
            AResult.Proc = FakeProc(entry);
        break;
    }
    case id_glGetError:
        // Each call takes one error off the front: after two PushError calls, the third glGetError
        // answers 0, GL_NO_ERROR, so a loop that drains errors ends.
        if (!FErrors.empty()) {
            AResult.Number = FErrors.front();
            FErrors.pop_front();
        }
        break;
    default:
        // Tells Handle to offer the entry to the next handler.
        return false;
    }
    return true;
}

} // namespace vorlgl
