#pragma once
// The recording OpenGL table: while a TGLRecorder lives, every entry of the table points at a fake that
// logs the call as a readable line, records the values behind pointer arguments, answers queries from
// configurable values and tracks the state tests like to ask about (matrices, capabilities, names).
// It needs no display and no OpenGL library.
//
//   TGLRecorder gl;                                  // installs the fakes; the destructor restores
//   GLFeatureSet set;
//   EnableFeature(set, gfTexture2D);
//   EnableFeature(set, gfTexture2D);
//   EXPECT_EQ(gl.Log(), (std::vector<std::string>{Call("glEnable", GL_TEXTURE_2D)}));
//   EXPECT_EQ(gl.Log("glLightfv"), (std::vector<std::string>{"glLightfv(GL_LIGHT0, GL_POSITION, [0, 0, 1,
//   0])"}));
//
// Lines: floats print in the shortest form that reads back as the same float32 (doubles likewise), GLenum
// arguments by name (GL_TEXTURE_2D; primitive modes and GL_ZERO/GL_ONE where they are meant), bitfields as
// names in bit order (GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT), booleans as GL_TRUE/GL_FALSE, internal
// formats and enum-valued parameters of glTexParameteri and the like by name, pointers as [v1, v2, ...]
// when the count is known (matrix loads, *v setters by pname, vertex data, deleted names), otherwise as ptr
// or null, strings quoted. When in doubt, build the expected line with Call().

#include "base/vector_geometry.h"
#include "gl/gl_api.h"

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace vorlgl {

/// One argument of a recorded call.
struct TGLArg {
    char Kind = 0;                 ///< the parameter's kind letter (see gl_entry_points.h)
    double Number = 0;             ///< a scalar's value; a float is widened exactly
    bool IsPointer = false;        ///< a pointer (or string) argument
    bool IsNull = false;           ///< a null pointer
    bool HasValues = false;        ///< Values holds what the pointer pointed at
    std::vector<double> Values;    ///< values behind the pointer, when their count is known
    std::string Text;              ///< a string argument's text
    const void* Pointer = nullptr; ///< the pointer itself; valid only during the call
    char Element = 0;              ///< element type behind a pointer (internal)
};

/// One recorded call.
struct TGLCall {
    std::string Name;            ///< "glLightfv"
    std::string Text;            ///< "glLightfv(GL_LIGHT0, GL_POSITION, [0, 0, 1, 0])"
    std::vector<TGLArg> Args;    ///< the arguments, in order
    std::vector<uint8_t> Pixels; ///< image bytes read from the pixel pointer of texture uploads and scaling
};

/// Values behind a pointer argument, for Call(): Values{0, 0, 1, 0} prints as [0, 0, 1, 0].
struct Values {
    Values(std::initializer_list<double> AValues) : V(AValues) {}
    explicit Values(std::vector<double> AValues) : V(std::move(AValues)) {}
    std::vector<double> V;
};
/// A pointer argument whose values are not printed, for Call(): prints as ptr.
struct TAnyPointer {};
/// See TAnyPointer.
inline constexpr TAnyPointer Ptr{};

/// An argument given to Call(), before the parameter's kind converts it.
struct TCallArg {
    enum TType { caNumber, caValues, caPointer, caNull, caString } Type = caNumber;
    double Number = 0;
    bool Integral = true;
    std::vector<double> List;
    std::string Text;

    template <typename T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, int> = 0>
    TCallArg(T AValue) : Number(static_cast<double>(AValue)), Integral(!std::is_floating_point_v<T>) {}
    TCallArg(const Values& AValues) : Type(caValues), List(AValues.V) {}
    TCallArg(TAnyPointer) : Type(caPointer) {}
    TCallArg(std::nullptr_t) : Type(caNull) {}
    TCallArg(const char* AText) : Type(AText ? caString : caNull), Text(AText ? AText : "") {}
    TCallArg(const std::string& AText) : Type(caString), Text(AText) {}
    template <typename T>
    TCallArg(T* APointer) : Type(APointer ? caPointer : caNull) {}
};

/// The line the recorder writes for a call of AName with these arguments, converted as the function's
/// parameters convert them: Call("glTranslatef", 1, 2, 3) == "glTranslatef(1, 2, 3)". Raises
/// std::invalid_argument for an unknown name or a wrong number of arguments.
std::string FormatCall(const std::string& AName, const std::vector<TCallArg>& AArgs);

/// See FormatCall.
template <typename... TArgs>
std::string Call(const std::string& AName, const TArgs&... AArgs) {
    return FormatCall(AName, std::vector<TCallArg>{TCallArg(AArgs)...});
}

/// The printed name of a GLenum value ("GL_TEXTURE_2D"), or its value in hex when it has none.
std::string GLEnumName(GLenum AValue);

/// The recording OpenGL table (see the top of this file). Instances nest: each restores what it replaced.
class TGLRecorder {
public:
    /// Points every entry of the table at the fakes and installs a window-system binding whose
    /// LoadWglEntryPoints installs the window-system fakes. Saves the capability flags.
    TGLRecorder();
    /// Restores the previous table, window-system binding, capability flags and recorder.
    ~TGLRecorder();
    TGLRecorder(const TGLRecorder&) = delete;
    TGLRecorder& operator=(const TGLRecorder&) = delete;

    /// The recorder whose fakes are installed, or null.
    static TGLRecorder* Current();

    // --- The log ---------------------------------------------------------------------------------------
    /// Every call so far.
    const std::vector<TGLCall>& Calls() const { return FCalls; }
    /// Every line so far.
    std::vector<std::string> Log() const;
    /// The lines that match AFilter: a function name ("glEnable"), a prefix ending in '*' ("glTex*"), or a
    /// whole line (anything holding a '(').
    std::vector<std::string> Log(const std::string& AFilter) const;
    /// The lines that match any of the filters, in call order.
    std::vector<std::string> Log(std::initializer_list<std::string> AFilters) const;
    /// The calls that match AFilter (as for Log).
    std::vector<const TGLCall*> CallsOf(const std::string& AFilter) const;
    /// How many calls match AFilter (as for Log).
    int Count(const std::string& AFilter) const;
    /// The whole log, one line per call, for failure messages.
    std::string Text() const;
    /// Forgets the log (tracked state stays).
    void ClearLog() { FCalls.clear(); }

    // --- Answers ---------------------------------------------------------------------------------------
    /// glGetString(AName) answers AValue. Defaults look like a 1.4 driver with a few extensions.
    void SetString(GLenum AName, const std::string& AValue) { FStrings[AName] = AValue; }
    /// glGetString(AName) answers null.
    void RemoveString(GLenum AName) { FStrings.erase(AName); }
    /// gluGetString(AName) answers AValue (defaults: GLU_VERSION "1.3", GLU_EXTENSIONS two names).
    void SetGluString(GLenum AName, const std::string& AValue) { FGluStrings[AName] = AValue; }
    /// What the wglGetExtensionsStringARB slot answers (default: a Mesa-like GLX extension string).
    void SetWindowSystemExtensions(const std::string& AValue) { FWindowSystemExtensions = AValue; }
    /// glGetIntegerv/Floatv/Doublev/Booleanv(APname) answer AValues; wins over tracked state.
    void SetValue(GLenum APname, std::vector<double> AValues) { FValues[APname] = std::move(AValues); }
    /// Queues an error for glGetError, which answers the queue in order and GL_NO_ERROR when it is empty.
    void PushError(GLenum AError) { FErrors.push_back(AError); }
    /// Errors still queued.
    size_t PendingErrors() const { return FErrors.size(); }
    /// Every later call of AName returns AValue (numbers and GLboolean; wins over the built-in answers).
    void SetResult(const std::string& AName, double AValue) { FResults[AName] = AValue; }
    /// The entry AName becomes null now, and stays null when the extension or window-system entries are
    /// read again through the recorder (a driver without that function).
    void SetMissing(const std::string& AName);

    // --- Tracked state ---------------------------------------------------------------------------------
    /// Whether a capability (or client state) is on after the glEnable/glDisable calls seen; GL_DITHER
    /// starts on, as in OpenGL.
    bool IsEnabled(GLenum ACapability) const { return FEnabled.count(ACapability) != 0; }
    /// Current matrix of a stack (GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE), column-major, in double.
    std::array<double, 16> Matrix(GLenum AMatrixMode) const;
    /// The same as a TFloat4x4, as glGetFloatv would hand it back.
    TFloat4x4 MatrixAsFloat4x4(GLenum AMatrixMode) const;
    /// Depth of a matrix stack (1 when nothing is pushed).
    int MatrixDepth(GLenum AMatrixMode) const;
    /// The glMatrixMode in force (GL_MODELVIEW at start).
    GLenum MatrixMode() const { return FMatrixMode; }
    /// Display lists handed out by glGenLists and not deleted.
    const std::set<GLuint>& LiveLists() const { return FLists; }
    /// Texture names handed out by glGenTextures (or bound first) and not deleted.
    const std::set<GLuint>& LiveTextures() const { return FTextures; }
    /// Texture bound to ATarget by the last glBindTexture (0 at start).
    GLuint BoundTexture(GLenum ATarget) const;
    /// GLU objects (quadrics, tessellators, NURBS renderers) created and not deleted.
    size_t LiveGluObjects() const { return FGluObjects.size(); }
    /// Swap interval set through the wglSwapIntervalEXT slot (1 at start), read by wglGetSwapIntervalEXT.
    int SwapInterval() const { return FSwapInterval; }

    /// Dispatches one fake call (internal: called by the fakes).
    struct TResult {
        double Number = 0;
        void* Pointer = nullptr;
        TGLProcAddress Proc = nullptr;
    };
    static TResult Dispatch(int AEntry, std::vector<TGLArg>& AArgs);

private:
    using TMatrix = std::array<double, 16>;

    TResult Handle(int AEntry, TGLCall& ACall);
    // The handlers, one per part of the model; each answers true for the entries it handles.
    bool HandleAnswer(int AEntry, TGLCall& ACall, TResult& AResult);
    bool HandleCapability(int AEntry, TGLCall& ACall, TResult& AResult);
    bool HandleName(int AEntry, TGLCall& ACall, TResult& AResult);
    bool HandleMatrix(int AEntry, TGLCall& ACall, TResult& AResult);
    bool HandleImage(int AEntry, TGLCall& ACall, TResult& AResult);
    void CaptureImage(int AEntry, TGLCall& ACall);
    void InstallFakes();
    void InstallWindowSystemFakes();
    std::vector<TMatrix>& Stack(GLenum AMode);
    const std::vector<TMatrix>* FindStack(GLenum AMode) const;
    void MultiplyCurrent(const TMatrix& AMatrix);
    bool QueryValues(GLenum APname, std::vector<double>& AValues) const;
    int Alignment(GLenum APname) const;

    TGLRecorder* FPrevious = nullptr;
    const TWindowSystemBinding* FPreviousBinding = nullptr;
    struct TSaved;
    TSaved* FSaved = nullptr;

    std::vector<TGLCall> FCalls;
    std::map<GLenum, std::string> FStrings;
    std::map<GLenum, std::string> FGluStrings;
    std::string FWindowSystemExtensions;
    std::map<GLenum, std::vector<double>> FValues;
    std::deque<GLenum> FErrors;
    std::map<std::string, double> FResults;
    std::set<std::string> FMissing;

    std::set<GLenum> FEnabled;
    GLenum FMatrixMode = GL_MODELVIEW;
    std::map<GLenum, std::vector<TMatrix>> FStacks;
    std::array<int, 4> FViewport{0, 0, 0, 0};
    std::map<GLenum, int> FPixelStore;
    std::set<GLuint> FLists;
    std::set<GLuint> FTextures;
    std::map<GLenum, GLuint> FBindings;
    GLuint FNextList = 1;
    GLuint FNextTexture = 1;
    std::deque<std::array<char, 16>> FGluObjectStore;
    std::set<const void*> FGluObjects;
    int FSwapInterval = 1;
};

} // namespace vorlgl
