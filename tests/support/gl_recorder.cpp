// The recording OpenGL table: fakes generated from the entry-point list, the line formatter shared with
// Call(), and the small model of OpenGL state that answers the queries.
#include "gl_recorder.h"

#include "gl/gl_table_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace vorlgl {

namespace {

// --- The entry list, by index --------------------------------------------------------------------------

enum TEntryId : int {
#define VORLGL_ENTRY_ID(Group, Name, Kinds) id_##Name,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_ID)
#undef VORLGL_ENTRY_ID
        cEntryCount
};

constexpr const char* cNames[] = {
#define VORLGL_ENTRY_NAME(Group, Name, Kinds) #Name,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_NAME)
#undef VORLGL_ENTRY_NAME
};

constexpr const char* cKinds[] = {
#define VORLGL_ENTRY_KINDS(Group, Name, Kinds) Kinds,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_KINDS)
#undef VORLGL_ENTRY_KINDS
};

constexpr TGLEntryGroup cGroups[] = {
#define VORLGL_ENTRY_GROUP(Group, Name, Kinds) TGLEntryGroup::eg##Group,
    VORLGL_GL_ENTRY_POINTS(VORLGL_ENTRY_GROUP)
#undef VORLGL_ENTRY_GROUP
};

int EntryIndex(const std::string& AName) {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        for (int i = 0; i < cEntryCount; ++i)
            m.emplace(cNames[i], i);
        return m;
    }();
    auto it = index.find(AName);
    return it == index.end() ? -1 : it->second;
}

// --- Kind letters against the C++ parameter types ------------------------------------------------------

template <typename T>
constexpr bool KindFits(char AKind) {
    if constexpr (std::is_pointer_v<T>) {
        using E = std::remove_cv_t<std::remove_pointer_t<T>>;
        switch (AKind) {
        case 'F':
            return std::is_same_v<E, float>;
        case 'D':
            return std::is_same_v<E, double>;
        case 'I':
            return std::is_integral_v<E> && std::is_signed_v<E>;
        case 'U':
            return std::is_integral_v<E> && std::is_unsigned_v<E>;
        case 'S':
            return std::is_same_v<E, char> || std::is_same_v<E, unsigned char>;
        case 'P':
            return true;
        default:
            return false;
        }
    } else {
        switch (AKind) {
        case 'e':
        case 'm':
        case 'a':
        case 'b':
        case 'x':
            return std::is_same_v<T, unsigned int>;
        case 'u':
            return std::is_integral_v<T> && std::is_unsigned_v<T>;
        case 'o':
            return std::is_same_v<T, unsigned char>;
        case 'i':
            return std::is_integral_v<T> && std::is_signed_v<T>;
        case 'f':
            return std::is_same_v<T, float>;
        case 'd':
            return std::is_same_v<T, double>;
        default:
            return false;
        }
    }
}

constexpr size_t Length(const char* AText) {
    size_t n = 0;
    while (AText[n])
        ++n;
    return n;
}

template <typename F>
struct TKindsFit;
template <typename R, typename... A>
struct TKindsFit<R (*)(A...)> {
    static constexpr bool Check(const char* AKinds) {
        if (Length(AKinds) != sizeof...(A))
            return false;
        size_t i = 0;
        return (true && ... && KindFits<A>(AKinds[i++]));
    }
};

// --- Building arguments --------------------------------------------------------------------------------

template <typename T>
constexpr char ElementOf() {
    using E = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<E, float>)
        return 'f';
    else if constexpr (std::is_same_v<E, double>)
        return 'd';
    else if constexpr (std::is_same_v<E, signed char>)
        return 'b';
    else if constexpr (std::is_same_v<E, unsigned char>)
        return 'B';
    else if constexpr (std::is_same_v<E, short>)
        return 's';
    else if constexpr (std::is_same_v<E, unsigned short>)
        return 'S';
    else if constexpr (std::is_same_v<E, int>)
        return 'i';
    else if constexpr (std::is_same_v<E, unsigned int>)
        return 'I';
    else
        return 0;
}

template <typename T>
TGLArg MakeArg(char AKind, T AValue) {
    TGLArg arg;
    arg.Kind = AKind;
    if constexpr (std::is_pointer_v<T>) {
        using E = std::remove_pointer_t<T>;
        arg.IsPointer = true;
        arg.IsNull = AValue == nullptr;
        if constexpr (std::is_function_v<E>) {
            arg.Pointer = reinterpret_cast<const void*>(AValue);
        } else {
            arg.Pointer = static_cast<const void*>(AValue);
            arg.Element = ElementOf<E>();
            if constexpr (std::is_same_v<std::remove_cv_t<E>, char> ||
                          std::is_same_v<std::remove_cv_t<E>, GLubyte>)
                if (AKind == 'S' && AValue)
                    arg.Text = reinterpret_cast<const char*>(AValue);
        }
    } else {
        arg.Number = static_cast<double>(AValue);
    }
    return arg;
}

// One fake per entry: logs through the current recorder and returns its answer in the function's type.
template <int Id, typename F>
struct TFake;
template <int Id, typename R, typename... A>
struct TFake<Id, R (*)(A...)> {
    static R Invoke(A... AArgs) {
        std::vector<TGLArg> args;
        args.reserve(sizeof...(A));
        const char* kinds = cKinds[Id];
        size_t i = 0;
        (args.push_back(MakeArg(kinds[i++], AArgs)), ...);
        (void)kinds;
        (void)i;
        TGLRecorder::TResult result = TGLRecorder::Dispatch(Id, args);
        if constexpr (std::is_void_v<R>) {
            (void)result;
        } else if constexpr (std::is_pointer_v<R> && std::is_function_v<std::remove_pointer_t<R>>) {
            return reinterpret_cast<R>(result.Proc);
        } else if constexpr (std::is_pointer_v<R>) {
            return static_cast<R>(result.Pointer);
        } else {
            return static_cast<R>(result.Number);
        }
    }
};

#define VORLGL_FAKE(Group, Name) TFake<id_##Name, VORLGL_GL_TYPE_##Group(Name)>
#define VORLGL_CHECK_FAKE(Group, Name, Kinds)                                                                \
    static_assert(std::is_same_v<decltype(&VORLGL_FAKE(Group, Name)::Invoke), VORLGL_GL_TYPE_##Group(Name)>, \
                  "the fake of " #Name " must have its signature");                                          \
    static_assert(TKindsFit<VORLGL_GL_TYPE_##Group(Name)>::Check(Kinds),                                     \
                  "the kind letters of " #Name " must fit its parameter types");
VORLGL_GL_ENTRY_POINTS(VORLGL_CHECK_FAKE)
#undef VORLGL_CHECK_FAKE

using TAction = void (*)();
const TAction cInstallFake[] = {
#define VORLGL_INSTALL_FAKE(Group, Name, Kinds) [] { Name = &VORLGL_FAKE(Group, Name)::Invoke; },
    VORLGL_GL_ENTRY_POINTS(VORLGL_INSTALL_FAKE)
#undef VORLGL_INSTALL_FAKE
};
const TAction cClearEntry[] = {
#define VORLGL_CLEAR_ENTRY(Group, Name, Kinds) [] { Name = nullptr; },
    VORLGL_GL_ENTRY_POINTS(VORLGL_CLEAR_ENTRY)
#undef VORLGL_CLEAR_ENTRY
};
const TGLProcAddress cFakeProc[] = {
#define VORLGL_FAKE_PROC(Group, Name, Kinds)                                                                 \
    reinterpret_cast<TGLProcAddress>(&VORLGL_FAKE(Group, Name)::Invoke),
    VORLGL_GL_ENTRY_POINTS(VORLGL_FAKE_PROC)
#undef VORLGL_FAKE_PROC
};

// --- Pointer counts ------------------------------------------------------------------------------------

// How many values a counted pointer argument holds: a fixed count, a count given by a pname argument,
// or a count given by another argument.
struct TCountRule {
    char Type = 0; // 0 none, 'n' fixed, 'p' by pname at Param, 'c' the value of argument Param
    int Param = 0;
};

int CountForPname(GLenum APname) {
    switch (APname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
    case GL_FOG_COLOR:
    case GL_LIGHT_MODEL_AMBIENT:
    case GL_TEXTURE_ENV_COLOR:
    case GL_TEXTURE_BORDER_COLOR:
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE:
        return 4;
    case GL_SPOT_DIRECTION:
    case GL_COLOR_INDEXES:
    case GL_DISTANCE_ATTENUATION_EXT:
        return 3;
    default:
        return 1;
    }
}

bool StartsWith(const std::string& AText, const char* APrefix) {
    return AText.compare(0, std::strlen(APrefix), APrefix) == 0;
}

TCountRule RuleFor(const std::string& AName) {
    std::string n = AName;
    for (const char* suffix : {"ARB", "EXT"})
        if (n.size() > 3 && n.compare(n.size() - 3, 3, suffix) == 0)
            n.erase(n.size() - 3);
    static const std::map<std::string, TCountRule> fixed = {
        {"glLoadMatrixf", {'n', 16}},
        {"glLoadMatrixd", {'n', 16}},
        {"glMultMatrixf", {'n', 16}},
        {"glMultMatrixd", {'n', 16}},
        {"glLoadTransposeMatrixf", {'n', 16}},
        {"glLoadTransposeMatrixd", {'n', 16}},
        {"glMultTransposeMatrixf", {'n', 16}},
        {"glMultTransposeMatrixd", {'n', 16}},
        {"glClipPlane", {'n', 4}},
        {"gluPickMatrix", {'n', 4}},
        {"gluTessVertex", {'n', 3}},
        {"glEdgeFlagv", {'n', 1}},
        {"glLightfv", {'p', 1}},
        {"glLightiv", {'p', 1}},
        {"glMaterialfv", {'p', 1}},
        {"glMaterialiv", {'p', 1}},
        {"glFogfv", {'p', 0}},
        {"glFogiv", {'p', 0}},
        {"glLightModelfv", {'p', 0}},
        {"glLightModeliv", {'p', 0}},
        {"glTexEnvfv", {'p', 1}},
        {"glTexEnviv", {'p', 1}},
        {"glTexParameterfv", {'p', 1}},
        {"glTexParameteriv", {'p', 1}},
        {"glTexGenfv", {'p', 1}},
        {"glTexGeniv", {'p', 1}},
        {"glTexGendv", {'p', 1}},
        {"glPointParameterfv", {'p', 0}},
        {"glDeleteTextures", {'c', 0}},
        {"glPrioritizeTextures", {'c', 0}},
        {"glAreTexturesResident", {'c', 0}},
        {"glPixelMapfv", {'c', 1}},
        {"glPixelMapuiv", {'c', 1}},
        {"glPixelMapusv", {'c', 1}},
        {"glMultiDrawArrays", {'c', 3}},
    };
    auto it = fixed.find(n);
    if (it != fixed.end())
        return it->second;
    if (StartsWith(n, "gluProject") || StartsWith(n, "gluUnProject") || n == "gluLoadSamplingMatrices")
        return {'m', 0}; // matrices 16, viewport 4
    if (StartsWith(n, "glRect") && n.back() == 'v')
        return {'n', 2};
    // Vertex data: glColor4fv, glNormal3fv, glVertex3fv, glTexCoord2fv, glMultiTexCoord2fv, glIndexfv, ...
    for (const char* word : {"glColor", "glNormal", "glVertex", "glTexCoord", "glMultiTexCoord",
                             "glRasterPos", "glEvalCoord", "glIndex", "glSecondaryColor", "glFogCoord"}) {
        const size_t len = std::strlen(word);
        if (n.compare(0, len, word) == 0 && n.size() > len + 1 && n.back() == 'v') {
            const char digit = n[len];
            return {'n', digit >= '1' && digit <= '4' ? digit - '0' : 1};
        }
    }
    return {};
}

const TCountRule& EntryRule(int AEntry) {
    static const std::vector<TCountRule> rules = [] {
        std::vector<TCountRule> r;
        for (int i = 0; i < cEntryCount; ++i)
            r.push_back(RuleFor(cNames[i]));
        return r;
    }();
    return rules[AEntry];
}

int PointerCount(int AEntry, const std::vector<TGLArg>& AArgs, size_t AIndex) {
    const TCountRule& rule = EntryRule(AEntry);
    switch (rule.Type) {
    case 'n':
        return rule.Param;
    case 'p':
        return CountForPname(static_cast<GLenum>(AArgs[rule.Param].Number));
    case 'c':
        return std::max(0, static_cast<int>(AArgs[rule.Param].Number));
    case 'm':
        return AArgs[AIndex].Kind == 'I' ? 4 : 16;
    default:
        return -1;
    }
}

double ReadElement(const void* APointer, char AElement, size_t AIndex) {
    switch (AElement) {
    case 'f':
        return static_cast<const float*>(APointer)[AIndex];
    case 'd':
        return static_cast<const double*>(APointer)[AIndex];
    case 'b':
        return static_cast<const signed char*>(APointer)[AIndex];
    case 'B':
        return static_cast<const unsigned char*>(APointer)[AIndex];
    case 's':
        return static_cast<const short*>(APointer)[AIndex];
    case 'S':
        return static_cast<const unsigned short*>(APointer)[AIndex];
    case 'i':
        return static_cast<const int*>(APointer)[AIndex];
    case 'I':
        return static_cast<const unsigned int*>(APointer)[AIndex];
    default:
        return 0;
    }
}

bool IsValueKind(char AKind) {
    return AKind == 'F' || AKind == 'D' || AKind == 'I' || AKind == 'U';
}

void ReadPointerValues(int AEntry, std::vector<TGLArg>& AArgs) {
    for (size_t i = 0; i < AArgs.size(); ++i) {
        TGLArg& arg = AArgs[i];
        if (!arg.IsPointer || arg.IsNull || !IsValueKind(arg.Kind) || !arg.Element)
            continue;
        const int count = PointerCount(AEntry, AArgs, i);
        if (count < 0)
            continue;
        arg.HasValues = true;
        arg.Values.resize(count);
        for (int k = 0; k < count; ++k)
            arg.Values[k] = ReadElement(arg.Pointer, arg.Element, k);
    }
}

// --- Printing ------------------------------------------------------------------------------------------

std::string FormatG(double AValue, int ADigits) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*g", ADigits, AValue);
    return buf;
}

// Enough digits for %g to write a whole number below 1e17 plainly (80, not 8e+01); %g drops the zeros.
int PlainDigits(double AValue, int ADigits) {
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(AValue))));
    return exponent >= ADigits && exponent < 17 ? exponent + 1 : ADigits;
}

std::string FormatFloat(float AValue) {
    if (std::isnan(AValue))
        return "nan";
    if (std::isinf(AValue))
        return AValue > 0 ? "inf" : "-inf";
    if (AValue == 0)
        return "0"; // -0 prints as 0: tests compare values, not signs of zero
    int digits = 1;
    while (digits < 9 && std::strtof(FormatG(AValue, digits).c_str(), nullptr) != AValue)
        ++digits;
    return FormatG(AValue, PlainDigits(AValue, digits));
}

std::string FormatDouble(double AValue) {
    if (std::isnan(AValue))
        return "nan";
    if (std::isinf(AValue))
        return AValue > 0 ? "inf" : "-inf";
    if (AValue == 0)
        return "0";
    int digits = 1;
    while (digits < 17 && std::strtod(FormatG(AValue, digits).c_str(), nullptr) != AValue)
        ++digits;
    return FormatG(AValue, PlainDigits(AValue, digits));
}

std::string FormatInteger(double AValue) {
    return std::to_string(static_cast<long long>(AValue));
}

std::string Hex(unsigned long long AValue) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%04llX", AValue);
    return buf;
}

const std::unordered_map<GLenum, const char*>& EnumNames() {
    static const std::unordered_map<GLenum, const char*> names = {
#define E(Name) {Name, #Name},
#include "gl_enum_names.inc"
#undef E
    };
    return names;
}

std::string EnumText(double AValue) {
    const GLenum value = static_cast<GLenum>(AValue);
    if (value < 0x100)
        return FormatInteger(value);
    return GLEnumName(value);
}

std::string ModeText(double AValue) {
    static const char* const modes[] = {
        "GL_POINTS",         "GL_LINES",        "GL_LINE_LOOP", "GL_LINE_STRIP", "GL_TRIANGLES",
        "GL_TRIANGLE_STRIP", "GL_TRIANGLE_FAN", "GL_QUADS",     "GL_QUAD_STRIP", "GL_POLYGON"};
    const GLenum value = static_cast<GLenum>(AValue);
    return value <= GL_POLYGON ? modes[value] : EnumText(AValue);
}

std::string BitsText(double AValue) {
    static const std::pair<GLbitfield, const char*> bits[] = {
        {GL_CURRENT_BIT, "GL_CURRENT_BIT"},
        {GL_POINT_BIT, "GL_POINT_BIT"},
        {GL_LINE_BIT, "GL_LINE_BIT"},
        {GL_POLYGON_BIT, "GL_POLYGON_BIT"},
        {GL_POLYGON_STIPPLE_BIT, "GL_POLYGON_STIPPLE_BIT"},
        {GL_PIXEL_MODE_BIT, "GL_PIXEL_MODE_BIT"},
        {GL_LIGHTING_BIT, "GL_LIGHTING_BIT"},
        {GL_FOG_BIT, "GL_FOG_BIT"},
        {GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT"},
        {GL_ACCUM_BUFFER_BIT, "GL_ACCUM_BUFFER_BIT"},
        {GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT"},
        {GL_VIEWPORT_BIT, "GL_VIEWPORT_BIT"},
        {GL_TRANSFORM_BIT, "GL_TRANSFORM_BIT"},
        {GL_ENABLE_BIT, "GL_ENABLE_BIT"},
        {GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT"},
        {GL_HINT_BIT, "GL_HINT_BIT"},
        {GL_EVAL_BIT, "GL_EVAL_BIT"},
        {GL_LIST_BIT, "GL_LIST_BIT"},
        {GL_TEXTURE_BIT, "GL_TEXTURE_BIT"},
        {GL_SCISSOR_BIT, "GL_SCISSOR_BIT"},
    };
    GLbitfield value = static_cast<GLbitfield>(AValue);
    if (value == GL_ALL_ATTRIB_BITS || value == 0x000FFFFF)
        return "GL_ALL_ATTRIB_BITS";
    if (value == 0)
        return "0";
    std::string text;
    for (const auto& bit : bits)
        if (value & bit.first) {
            text += (text.empty() ? "" : "|") + std::string(bit.second);
            value &= ~bit.first;
        }
    if (value)
        text += (text.empty() ? "" : "|") + Hex(value);
    return text;
}

// glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR): the value of these pnames is an enum.
bool IsEnumValuedPname(GLenum APname) {
    switch (APname) {
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_ENV_MODE:
    case GL_TEXTURE_GEN_MODE:
    case GL_FOG_MODE:
    case GL_LIGHT_MODEL_COLOR_CONTROL:
    case GL_FOG_DISTANCE_MODE_NV:
    case GL_FOG_COORDINATE_SOURCE_EXT:
        return true;
    default:
        return false;
    }
}

// Index of the pname argument of a scalar setter whose last argument may be an enum, or -1.
int EnumValuedPnameIndex(int AEntry) {
    static const std::vector<int> index = [] {
        std::vector<int> r(cEntryCount, -1);
        for (const char* name : {"glTexParameteri", "glTexParameterf", "glTexEnvi", "glTexEnvf", "glTexGeni",
                                 "glTexGenf", "glTexGend"})
            r[EntryIndex(name)] = 1;
        for (const char* name : {"glFogi", "glFogf", "glLightModeli", "glLightModelf"})
            r[EntryIndex(name)] = 0;
        return r;
    }();
    return index[AEntry];
}

// Index of the GLint internal-format argument of a texture upload, or -1: printed as GL_RGBA, not 6408.
int InternalFormatIndex(int AEntry) {
    switch (AEntry) {
    case id_glTexImage1D:
    case id_glTexImage2D:
        return 2;
    case id_gluBuild1DMipmaps:
    case id_gluBuild2DMipmaps:
    case id_gluBuild1DMipmapLevels:
    case id_gluBuild2DMipmapLevels:
        return 1;
    default:
        return -1;
    }
}

std::string FormatValues(char AKind, const std::vector<double>& AValues) {
    std::string text = "[";
    for (size_t i = 0; i < AValues.size(); ++i) {
        if (i)
            text += ", ";
        if (AKind == 'F')
            text += FormatFloat(static_cast<float>(AValues[i]));
        else if (AKind == 'D')
            text += FormatDouble(AValues[i]);
        else
            text += FormatInteger(AValues[i]);
    }
    return text + "]";
}

std::string FormatArg(int AEntry, const std::vector<TGLArg>& AArgs, size_t AIndex) {
    const TGLArg& arg = AArgs[AIndex];
    if (arg.IsPointer) {
        if (arg.IsNull)
            return "null";
        if (arg.Kind == 'S')
            return "\"" + arg.Text + "\"";
        if (arg.HasValues)
            return FormatValues(arg.Kind, arg.Values);
        return "ptr";
    }
    const int pnameIndex = EnumValuedPnameIndex(AEntry);
    if (pnameIndex >= 0 && AIndex == static_cast<size_t>(pnameIndex) + 1 &&
        IsEnumValuedPname(static_cast<GLenum>(AArgs[pnameIndex].Number)) && arg.Number >= 0x100 &&
        arg.Number == std::floor(arg.Number) && EnumNames().count(static_cast<GLenum>(arg.Number)))
        return GLEnumName(static_cast<GLenum>(arg.Number));
    if (static_cast<int>(AIndex) == InternalFormatIndex(AEntry))
        return EnumText(arg.Number);
    switch (arg.Kind) {
    case 'f':
        return FormatFloat(static_cast<float>(arg.Number));
    case 'd':
        return FormatDouble(arg.Number);
    case 'e':
        return EnumText(arg.Number);
    case 'm':
        return ModeText(arg.Number);
    case 'a':
        return arg.Number == 0 ? "GL_ZERO" : arg.Number == 1 ? "GL_ONE" : EnumText(arg.Number);
    case 'b':
        return BitsText(arg.Number);
    case 'x':
        return Hex(static_cast<unsigned long long>(arg.Number));
    case 'o':
        return arg.Number == 0 ? "GL_FALSE" : arg.Number == 1 ? "GL_TRUE" : FormatInteger(arg.Number);
    default:
        return FormatInteger(arg.Number);
    }
}

std::string FormatLine(int AEntry, const std::vector<TGLArg>& AArgs) {
    std::string text = cNames[AEntry];
    text += '(';
    for (size_t i = 0; i < AArgs.size(); ++i) {
        if (i)
            text += ", ";
        text += FormatArg(AEntry, AArgs, i);
    }
    return text + ')';
}

bool Matches(const TGLCall& ACall, const std::string& AFilter) {
    if (AFilter.find('(') != std::string::npos)
        return ACall.Text == AFilter;
    if (!AFilter.empty() && AFilter.back() == '*')
        return ACall.Name.compare(0, AFilter.size() - 1, AFilter, 0, AFilter.size() - 1) == 0;
    return ACall.Name == AFilter;
}

// --- Pixel sizes ---------------------------------------------------------------------------------------

int Components(GLenum AFormat) {
    switch (AFormat) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case GL_BGR_EXT:
        return 3;
    case GL_RGBA:
    case GL_BGRA_EXT:
        return 4;
    default:
        return 0;
    }
}

// Bytes of one element; a packed type is one element per pixel.
int ElementBytes(GLenum AType, bool& APacked) {
    APacked = false;
    switch (AType) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return 1;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
        return 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return 4;
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV:
        APacked = true;
        return 1;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        APacked = true;
        return 2;
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        APacked = true;
        return 4;
    default:
        return 0;
    }
}

// Layout of an image in client memory under a row alignment; all zero when the format is unknown.
struct TImageLayout {
    size_t PixelBytes = 0;
    size_t RowBytes = 0;
    size_t Stride = 0;
    size_t Total = 0;
};

TImageLayout Layout(long AWidth, long AHeight, GLenum AFormat, GLenum AType, int AAlignment) {
    TImageLayout layout;
    bool packed = false;
    const int element = ElementBytes(AType, packed);
    const int components = Components(AFormat);
    if (AWidth <= 0 || AHeight <= 0 || element == 0 || components == 0)
        return layout;
    layout.PixelBytes = packed ? element : size_t(element) * components;
    layout.RowBytes = layout.PixelBytes * AWidth;
    const size_t align = AAlignment > 0 ? AAlignment : 1;
    layout.Stride =
        size_t(element) >= align ? layout.RowBytes : (layout.RowBytes + align - 1) / align * align;
    layout.Total = layout.Stride * (AHeight - 1) + layout.RowBytes;
    return layout;
}

// Where the size, format, type and data of an image argument sit, per function.
struct TImageArgs {
    int Width, Height, Format, Type, Data; // Height -1: one row
};

bool ImageArgs(int AEntry, TImageArgs& AArgs) {
    switch (AEntry) {
    case id_glTexImage1D:
        AArgs = {3, -1, 5, 6, 7};
        return true;
    case id_glTexImage2D:
        AArgs = {3, 4, 6, 7, 8};
        return true;
    case id_glTexSubImage1D:
        AArgs = {3, -1, 4, 5, 6};
        return true;
    case id_glTexSubImage2D:
        AArgs = {4, 5, 6, 7, 8};
        return true;
    case id_glDrawPixels:
        AArgs = {0, 1, 2, 3, 4};
        return true;
    case id_gluBuild1DMipmaps:
        AArgs = {2, -1, 3, 4, 5};
        return true;
    case id_gluBuild2DMipmaps:
        AArgs = {2, 3, 4, 5, 6};
        return true;
    case id_gluScaleImage:
        AArgs = {1, 2, 0, 3, 4};
        return true;
    default:
        return false;
    }
}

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

// --- Matrices (column-major, as OpenGL stores them) ----------------------------------------------------

using TMatrix = std::array<double, 16>;

TMatrix Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TMatrix Multiply(const TMatrix& A, const TMatrix& B) {
    TMatrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += A[k * 4 + row] * B[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    return r;
}

TMatrix Transpose(const TMatrix& A) {
    TMatrix r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r[col * 4 + row] = A[row * 4 + col];
    return r;
}

TMatrix FromValues(const std::vector<double>& AValues) {
    TMatrix r = Identity();
    if (AValues.size() == 16)
        std::copy(AValues.begin(), AValues.end(), r.begin());
    return r;
}

TMatrix Translation(double x, double y, double z) {
    TMatrix r = Identity();
    r[12] = x;
    r[13] = y;
    r[14] = z;
    return r;
}

TMatrix Scaling(double x, double y, double z) {
    TMatrix r = Identity();
    r[0] = x;
    r[5] = y;
    r[10] = z;
    return r;
}

TMatrix Rotation(double ADegrees, double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0)
        return Identity();
    x /= length;
    y /= length;
    z /= length;
    const double a = ADegrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
    TMatrix r = Identity();
    r[0] = x * x * t + c;
    r[4] = x * y * t - z * s;
    r[8] = x * z * t + y * s;
    r[1] = y * x * t + z * s;
    r[5] = y * y * t + c;
    r[9] = y * z * t - x * s;
    r[2] = x * z * t - y * s;
    r[6] = y * z * t + x * s;
    r[10] = z * z * t + c;
    return r;
}

TMatrix Frustum(double l, double r, double b, double t, double n, double f) {
    TMatrix m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

TMatrix Ortho(double l, double r, double b, double t, double n, double f) {
    TMatrix m = Identity();
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -2 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -(f + n) / (f - n);
    return m;
}

TMatrix Perspective(double AFovY, double AAspect, double ANear, double AFar) {
    const double f = 1 / std::tan(AFovY * M_PI / 360.0);
    TMatrix m{};
    m[0] = f / AAspect;
    m[5] = f;
    m[10] = (AFar + ANear) / (ANear - AFar);
    m[11] = -1;
    m[14] = 2 * AFar * ANear / (ANear - AFar);
    return m;
}

TMatrix LookAt(const double* v) {
    double F[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
    const double up[3] = {v[6], v[7], v[8]};
    auto normalize = [](double* a) {
        const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (l != 0)
            for (int i = 0; i < 3; ++i)
                a[i] /= l;
    };
    normalize(F);
    double s[3] = {F[1] * up[2] - F[2] * up[1], F[2] * up[0] - F[0] * up[2], F[0] * up[1] - F[1] * up[0]};
    normalize(s);
    const double u[3] = {s[1] * F[2] - s[2] * F[1], s[2] * F[0] - s[0] * F[2], s[0] * F[1] - s[1] * F[0]};
    TMatrix m = Identity();
    for (int i = 0; i < 3; ++i) {
        m[i * 4 + 0] = s[i];
        m[i * 4 + 1] = u[i];
        m[i * 4 + 2] = -F[i];
    }
    return Multiply(m, Translation(-v[0], -v[1], -v[2]));
}

bool IsTrackedCapability(GLenum APname) {
    switch (APname) {
    case GL_ALPHA_TEST:
    case GL_AUTO_NORMAL:
    case GL_BLEND:
    case GL_COLOR_MATERIAL:
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_DITHER:
    case GL_FOG:
    case GL_LIGHTING:
    case GL_LINE_SMOOTH:
    case GL_LINE_STIPPLE:
    case GL_COLOR_LOGIC_OP:
    case GL_INDEX_LOGIC_OP:
    case GL_NORMALIZE:
    case GL_POINT_SMOOTH:
    case GL_POLYGON_SMOOTH:
    case GL_POLYGON_STIPPLE:
    case GL_POLYGON_OFFSET_FILL:
    case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST:
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_GEN_S:
    case GL_TEXTURE_GEN_T:
    case GL_TEXTURE_GEN_R:
    case GL_TEXTURE_GEN_Q:
    case GL_VERTEX_ARRAY:
    case GL_NORMAL_ARRAY:
    case GL_COLOR_ARRAY:
    case GL_TEXTURE_COORD_ARRAY:
    case GL_MULTISAMPLE_ARB:
        return true;
    default:
        return (APname >= GL_LIGHT0 && APname <= GL_LIGHT7) ||
               (APname >= GL_CLIP_PLANE0 && APname <= GL_CLIP_PLANE5);
    }
}

constexpr size_t cMaxStackDepth = 32;

TGLRecorder* GCurrent = nullptr;

} // namespace

// --- Installing and restoring ---------------------------------------------------------------------------

struct TGLRecorder::TSaved {
    TGLTableSnapshot Table; ///< the table, flags and last pixel format this recorder replaced
};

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
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE})
        FStacks[mode] = {Identity()};

    FPrevious = GCurrent;
    GCurrent = this;
    InstallFakes();
    static const TWindowSystemBinding binding = {nullptr, nullptr, [] {
                                                     if (GCurrent)
                                                         GCurrent->InstallWindowSystemFakes();
                                                 }};
    FPreviousBinding = SetWindowSystemBinding(&binding);
}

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
            cInstallFake[i]();
}

void TGLRecorder::InstallWindowSystemFakes() {
    for (int i = 0; i < cEntryCount; ++i)
        if (cGroups[i] == TGLEntryGroup::egWSI && !FMissing.count(cNames[i]))
            cInstallFake[i]();
}

void TGLRecorder::SetMissing(const std::string& AName) {
    const int entry = EntryIndex(AName);
    if (entry < 0)
        throw std::invalid_argument("no OpenGL entry point named " + AName);
    FMissing.insert(AName);
    cClearEntry[entry]();
}

// --- The log -------------------------------------------------------------------------------------------

std::vector<std::string> TGLRecorder::Log() const {
    std::vector<std::string> lines;
    for (const TGLCall& call : FCalls)
        lines.push_back(call.Text);
    return lines;
}

std::vector<std::string> TGLRecorder::Log(const std::string& AFilter) const {
    return Log({AFilter});
}

std::vector<std::string> TGLRecorder::Log(std::initializer_list<std::string> AFilters) const {
    std::vector<std::string> lines;
    for (const TGLCall& call : FCalls)
        if (std::any_of(AFilters.begin(), AFilters.end(),
                        [&](const std::string& f) { return Matches(call, f); }))
            lines.push_back(call.Text);
    return lines;
}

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

// --- Tracked state -------------------------------------------------------------------------------------

std::vector<TGLRecorder::TMatrix>& TGLRecorder::Stack(GLenum AMode) {
    auto it = FStacks.find(AMode);
    if (it == FStacks.end())
        it = FStacks.emplace(AMode, std::vector<TMatrix>{Identity()}).first;
    return it->second;
}

const std::vector<TGLRecorder::TMatrix>* TGLRecorder::FindStack(GLenum AMode) const {
    auto it = FStacks.find(AMode);
    return it == FStacks.end() ? nullptr : &it->second;
}

std::array<double, 16> TGLRecorder::Matrix(GLenum AMatrixMode) const {
    const auto* stack = FindStack(AMatrixMode);
    return stack ? stack->back() : Identity();
}

TFloat4x4 TGLRecorder::MatrixAsFloat4x4(GLenum AMatrixMode) const {
    const TMatrix m = Matrix(AMatrixMode);
    TFloat4x4 r;
    for (int i = 0; i < 16; ++i)
        r.Data()[i] = static_cast<float>(m[i]);
    return r;
}

int TGLRecorder::MatrixDepth(GLenum AMatrixMode) const {
    const auto* stack = FindStack(AMatrixMode);
    return stack ? static_cast<int>(stack->size()) : 1;
}

GLuint TGLRecorder::BoundTexture(GLenum ATarget) const {
    auto it = FBindings.find(ATarget);
    return it == FBindings.end() ? 0 : it->second;
}

void TGLRecorder::MultiplyCurrent(const TMatrix& AMatrix) {
    TMatrix& top = Stack(FMatrixMode).back();
    top = Multiply(top, AMatrix);
}

int TGLRecorder::Alignment(GLenum APname) const {
    auto it = FPixelStore.find(APname);
    return it == FPixelStore.end() ? 4 : it->second;
}

bool TGLRecorder::QueryValues(GLenum APname, std::vector<double>& AValues) const {
    auto it = FValues.find(APname);
    if (it != FValues.end()) {
        AValues = it->second;
        return true;
    }
    auto matrix = [&](GLenum AMode) {
        const TMatrix m = Matrix(AMode);
        AValues.assign(m.begin(), m.end());
        return true;
    };
    switch (APname) {
    case GL_MODELVIEW_MATRIX:
        return matrix(GL_MODELVIEW);
    case GL_PROJECTION_MATRIX:
        return matrix(GL_PROJECTION);
    case GL_TEXTURE_MATRIX:
        return matrix(GL_TEXTURE);
    case GL_MODELVIEW_STACK_DEPTH:
        AValues = {double(MatrixDepth(GL_MODELVIEW))};
        return true;
    case GL_PROJECTION_STACK_DEPTH:
        AValues = {double(MatrixDepth(GL_PROJECTION))};
        return true;
    case GL_TEXTURE_STACK_DEPTH:
        AValues = {double(MatrixDepth(GL_TEXTURE))};
        return true;
    case GL_MATRIX_MODE:
        AValues = {double(FMatrixMode)};
        return true;
    case GL_VIEWPORT:
        AValues.assign(FViewport.begin(), FViewport.end());
        return true;
    case GL_PACK_ALIGNMENT:
    case GL_UNPACK_ALIGNMENT:
        AValues = {double(Alignment(APname))};
        return true;
    case GL_TEXTURE_BINDING_1D:
        AValues = {double(BoundTexture(GL_TEXTURE_1D))};
        return true;
    case GL_TEXTURE_BINDING_2D:
        AValues = {double(BoundTexture(GL_TEXTURE_2D))};
        return true;
    case GL_TEXTURE_BINDING_CUBE_MAP_ARB:
        AValues = {double(BoundTexture(GL_TEXTURE_CUBE_MAP))};
        return true;
    default:
        if (IsTrackedCapability(APname)) {
            AValues = {IsEnabled(APname) ? 1.0 : 0.0};
            return true;
        }
        return false;
    }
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
    ReadPointerValues(AEntry, call.Args);
    call.Text = FormatLine(AEntry, call.Args);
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
    std::vector<TGLArg>& args = ACall.Args;
    auto num = [&](size_t i) { return args[i].Number; };
    auto uns = [&](size_t i) { return static_cast<GLenum>(args[i].Number); };
    auto out = [&](size_t i) { return const_cast<void*>(args[i].Pointer); };
    TResult result;

    TImageArgs image;
    if (ImageArgs(AEntry, image) && !args[image.Data].IsNull) {
        const long height = image.Height < 0 ? 1 : static_cast<long>(num(image.Height));
        const TImageLayout layout = Layout(static_cast<long>(num(image.Width)), height, uns(image.Format),
                                           uns(image.Type), Alignment(GL_UNPACK_ALIGNMENT));
        const auto* bytes = static_cast<const uint8_t*>(args[image.Data].Pointer);
        ACall.Pixels.assign(bytes, bytes + layout.Total);
    }

    switch (AEntry) {
    case id_glGetString: {
        auto it = FStrings.find(uns(0));
        if (it != FStrings.end())
            result.Pointer = const_cast<char*>(it->second.c_str());
        break;
    }
    case id_gluGetString: {
        auto it = FGluStrings.find(uns(0));
        if (it != FGluStrings.end())
            result.Pointer = const_cast<char*>(it->second.c_str());
        break;
    }
    case id_gluErrorString:
        result.Pointer = const_cast<char*>(GluErrorText(uns(0)));
        break;
    case id_wglGetExtensionsStringARB:
        result.Pointer = const_cast<char*>(FWindowSystemExtensions.c_str());
        break;
    case id_wglSwapIntervalEXT:
        FSwapInterval = static_cast<int>(num(0));
        result.Number = 1;
        break;
    case id_wglGetSwapIntervalEXT:
        result.Number = FSwapInterval;
        break;
    case id_glXGetProcAddressARB: {
        const int entry = EntryIndex(args[0].Text);
        if (entry >= 0 && !FMissing.count(args[0].Text))
            result.Proc = cFakeProc[entry];
        break;
    }
    case id_glGetError:
        if (!FErrors.empty()) {
            result.Number = FErrors.front();
            FErrors.pop_front();
        }
        break;

    case id_glEnable:
    case id_glEnableClientState:
        FEnabled.insert(uns(0));
        break;
    case id_glDisable:
    case id_glDisableClientState:
        FEnabled.erase(uns(0));
        break;
    case id_glIsEnabled:
        result.Number = IsEnabled(uns(0)) ? GL_TRUE : GL_FALSE;
        break;

    case id_glGetBooleanv:
    case id_glGetIntegerv:
    case id_glGetFloatv:
    case id_glGetDoublev: {
        std::vector<double> values;
        if (!QueryValues(uns(0), values))
            values = {0}; // unknown to the recorder: one zero, never more than the caller may hold
        void* target = out(1);
        if (!target)
            break;
        for (size_t i = 0; i < values.size(); ++i) {
            if (AEntry == id_glGetBooleanv)
                static_cast<GLboolean*>(target)[i] = values[i] != 0 ? GL_TRUE : GL_FALSE;
            else if (AEntry == id_glGetIntegerv)
                static_cast<GLint*>(target)[i] = static_cast<GLint>(std::llround(values[i]));
            else if (AEntry == id_glGetFloatv)
                static_cast<GLfloat*>(target)[i] = static_cast<GLfloat>(values[i]);
            else
                static_cast<GLdouble*>(target)[i] = values[i];
        }
        break;
    }

    case id_glGenLists: {
        const long range = static_cast<long>(num(0));
        if (range > 0) {
            result.Number = FNextList;
            for (long i = 0; i < range; ++i)
                FLists.insert(FNextList++);
        }
        break;
    }
    case id_glDeleteLists:
        for (long i = 0; i < static_cast<long>(num(1)); ++i)
            FLists.erase(static_cast<GLuint>(num(0) + i));
        break;
    case id_glIsList:
        result.Number = FLists.count(uns(0)) ? GL_TRUE : GL_FALSE;
        break;
    case id_glGenTextures: {
        auto* names = static_cast<GLuint*>(out(1));
        const long n = static_cast<long>(num(0));
        for (long i = 0; names && i < n; ++i) {
            names[i] = FNextTexture++;
            FTextures.insert(names[i]);
            args[1].Values.push_back(names[i]);
        }
        args[1].HasValues = names != nullptr;
        break;
    }
    case id_glDeleteTextures:
        for (double name : args[1].Values) {
            FTextures.erase(static_cast<GLuint>(name));
            for (auto& binding : FBindings)
                if (binding.second == name)
                    binding.second = 0;
        }
        break;
    case id_glIsTexture:
        result.Number = FTextures.count(uns(0)) ? GL_TRUE : GL_FALSE;
        break;
    case id_glBindTexture:
        FBindings[uns(0)] = uns(1);
        if (uns(1) != 0)
            FTextures.insert(uns(1));
        break;
    case id_glAreTexturesResident:
        if (auto* residences = static_cast<GLboolean*>(out(2)))
            for (long i = 0; i < static_cast<long>(num(0)); ++i)
                residences[i] = GL_TRUE;
        result.Number = GL_TRUE;
        break;

    case id_glMatrixMode:
        FMatrixMode = uns(0);
        break;
    case id_glLoadIdentity:
        Stack(FMatrixMode).back() = Identity();
        break;
    case id_glLoadMatrixf:
    case id_glLoadMatrixd:
        Stack(FMatrixMode).back() = FromValues(args[0].Values);
        break;
    case id_glMultMatrixf:
    case id_glMultMatrixd:
        MultiplyCurrent(FromValues(args[0].Values));
        break;
    case id_glLoadTransposeMatrixfARB:
    case id_glLoadTransposeMatrixdARB:
        Stack(FMatrixMode).back() = Transpose(FromValues(args[0].Values));
        break;
    case id_glMultTransposeMatrixfARB:
    case id_glMultTransposeMatrixdARB:
        MultiplyCurrent(Transpose(FromValues(args[0].Values)));
        break;
    case id_glTranslatef:
    case id_glTranslated:
        MultiplyCurrent(Translation(num(0), num(1), num(2)));
        break;
    case id_glScalef:
    case id_glScaled:
        MultiplyCurrent(Scaling(num(0), num(1), num(2)));
        break;
    case id_glRotatef:
    case id_glRotated:
        MultiplyCurrent(Rotation(num(0), num(1), num(2), num(3)));
        break;
    case id_glFrustum:
        MultiplyCurrent(Frustum(num(0), num(1), num(2), num(3), num(4), num(5)));
        break;
    case id_glOrtho:
        MultiplyCurrent(Ortho(num(0), num(1), num(2), num(3), num(4), num(5)));
        break;
    case id_gluOrtho2D:
        MultiplyCurrent(Ortho(num(0), num(1), num(2), num(3), -1, 1));
        break;
    case id_gluPerspective:
        MultiplyCurrent(Perspective(num(0), num(1), num(2), num(3)));
        break;
    case id_gluLookAt: {
        double v[9];
        for (int i = 0; i < 9; ++i)
            v[i] = num(i);
        MultiplyCurrent(LookAt(v));
        break;
    }
    case id_gluPickMatrix: {
        const std::vector<double>& vp = args[4].Values;
        if (num(2) > 0 && num(3) > 0 && vp.size() == 4) {
            MultiplyCurrent(Translation((vp[2] - 2 * (num(0) - vp[0])) / num(2),
                                        (vp[3] - 2 * (num(1) - vp[1])) / num(3), 0));
            MultiplyCurrent(Scaling(vp[2] / num(2), vp[3] / num(3), 1));
        }
        break;
    }
    case id_glPushMatrix: {
        auto& stack = Stack(FMatrixMode);
        if (stack.size() >= cMaxStackDepth)
            FErrors.push_back(GL_STACK_OVERFLOW);
        else
            stack.push_back(stack.back());
        break;
    }
    case id_glPopMatrix: {
        auto& stack = Stack(FMatrixMode);
        if (stack.size() <= 1)
            FErrors.push_back(GL_STACK_UNDERFLOW);
        else
            stack.pop_back();
        break;
    }
    case id_glViewport:
        FViewport = {static_cast<int>(num(0)), static_cast<int>(num(1)), static_cast<int>(num(2)),
                     static_cast<int>(num(3))};
        break;
    case id_glPixelStorei:
    case id_glPixelStoref:
        FPixelStore[uns(0)] = static_cast<int>(num(1));
        break;

    case id_glReadPixels: {
        const TImageLayout layout = Layout(static_cast<long>(num(2)), static_cast<long>(num(3)), uns(4),
                                           uns(5), Alignment(GL_PACK_ALIGNMENT));
        if (void* target = out(6))
            std::memset(target, 0, layout.Total);
        break;
    }
    case id_gluScaleImage: {
        // Nearest-neighbour scaling, enough for tests to check what reaches glTexImage2D.
        const long wIn = static_cast<long>(num(1)), hIn = static_cast<long>(num(2));
        const long wOut = static_cast<long>(num(5)), hOut = static_cast<long>(num(6));
        if (wIn < 0 || hIn < 0 || wOut < 0 || hOut < 0) {
            result.Number = GLU_INVALID_VALUE;
            break;
        }
        const TImageLayout in = Layout(wIn, hIn, uns(0), uns(3), Alignment(GL_UNPACK_ALIGNMENT));
        const TImageLayout to = Layout(wOut, hOut, uns(0), uns(7), Alignment(GL_PACK_ALIGNMENT));
        if (wIn == 0 || hIn == 0 || wOut == 0 || hOut == 0)
            break;
        if (in.Total == 0 || to.Total == 0 || uns(3) != uns(7)) {
            result.Number = GLU_INVALID_ENUM;
            break;
        }
        const auto* source = static_cast<const uint8_t*>(args[4].Pointer);
        auto* target = static_cast<uint8_t*>(out(8));
        if (!source || !target)
            break;
        for (long y = 0; y < hOut; ++y)
            for (long x = 0; x < wOut; ++x)
                std::memcpy(target + y * to.Stride + x * to.PixelBytes,
                            source + (y * hIn / hOut) * in.Stride + (x * wIn / wOut) * in.PixelBytes,
                            in.PixelBytes);
        break;
    }
    case id_gluNewQuadric:
    case id_gluNewTess:
    case id_gluNewNurbsRenderer: {
        FGluObjectStore.emplace_back();
        void* object = FGluObjectStore.back().data();
        FGluObjects.insert(object);
        result.Pointer = object;
        break;
    }
    case id_gluDeleteQuadric:
    case id_gluDeleteTess:
    case id_gluDeleteNurbsRenderer:
        FGluObjects.erase(args[0].Pointer);
        break;
    case id_gluProject:
    case id_gluUnProject:
        for (size_t i = 6; i < 9; ++i)
            if (auto* target = static_cast<GLdouble*>(out(i)))
                *target = 0;
        result.Number = GL_TRUE;
        break;
    case id_gluUnProject4:
        for (size_t i = 9; i < 13; ++i)
            if (auto* target = static_cast<GLdouble*>(out(i)))
                *target = 0;
        result.Number = GL_TRUE;
        break;
    default:
        break;
    }
    return result;
}

// --- Call() --------------------------------------------------------------------------------------------

std::string GLEnumName(GLenum AValue) {
    auto it = EnumNames().find(AValue);
    return it != EnumNames().end() ? it->second : Hex(AValue);
}

std::string FormatCall(const std::string& AName, const std::vector<TCallArg>& AArgs) {
    const int entry = EntryIndex(AName);
    if (entry < 0)
        throw std::invalid_argument("Call: no OpenGL entry point named " + AName);
    const std::string kinds = cKinds[entry];
    if (kinds.size() != AArgs.size())
        throw std::invalid_argument("Call: " + AName + " takes " + std::to_string(kinds.size()) +
                                    " arguments, not " + std::to_string(AArgs.size()));
    std::vector<TGLArg> args(AArgs.size());
    for (size_t i = 0; i < AArgs.size(); ++i) {
        const TCallArg& given = AArgs[i];
        TGLArg& arg = args[i];
        arg.Kind = kinds[i];
        const bool pointerKind = std::isupper(static_cast<unsigned char>(arg.Kind)) != 0;
        auto bad = [&](const char* AWhy) {
            return std::invalid_argument("Call: argument " + std::to_string(i + 1) + " of " + AName + " " +
                                         AWhy);
        };
        if (pointerKind) {
            arg.IsPointer = true;
            switch (given.Type) {
            case TCallArg::caNull:
                arg.IsNull = true;
                break;
            case TCallArg::caNumber:
                if (given.Number != 0)
                    throw bad("is a pointer: give Values{...}, Ptr or nullptr");
                arg.IsNull = true;
                break;
            case TCallArg::caValues:
                arg.HasValues = true;
                for (double v : given.List)
                    arg.Values.push_back(arg.Kind == 'F'   ? static_cast<double>(static_cast<float>(v))
                                         : arg.Kind == 'D' ? v
                                                           : std::trunc(v));
                break;
            case TCallArg::caString:
                arg.Text = given.Text;
                break;
            case TCallArg::caPointer:
                break;
            }
            continue;
        }
        if (given.Type != TCallArg::caNumber)
            throw bad("is a number");
        double v = given.Number;
        switch (arg.Kind) {
        case 'f':
            v = static_cast<float>(v);
            break;
        case 'd':
            break;
        default:
            if (!given.Integral && v != std::floor(v))
                throw bad("is an integer");
            if (arg.Kind != 'i' && v < 0)
                v = static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(v)));
            break;
        }
        arg.Number = v;
    }
    return FormatLine(entry, args);
}

} // namespace vorlgl
