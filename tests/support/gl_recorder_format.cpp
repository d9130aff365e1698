// Floats in the shortest form that reads back as the same value, enums and bitfields by name, pointers
// by the values behind them; Call() builds its expected lines with the same code.
#include "gl_recorder_format.h"

#include "gl_recorder_entries.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace vorlgl {

namespace recording {

namespace {

// ADigits counts significant digits, not decimals. At the 17 digits used for doubles, sign, point
// and exponent still fit well within the buffer.
std::string FormatG(double AValue, int ADigits) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*g", ADigits, AValue);
    return buf;
}

// Enough digits for %g to write a whole number below 1e17 plainly (80, not 8e+01); %g drops the zeros.
int PlainDigits(double AValue, int ADigits) {
    // The logarithm needs a finite value other than zero, so the callers deal with nan, infinity
    // and zero first. For 1500, found with 2 digits, the exponent is 3 and the result is 4 digits:
    // 1500 rather than 1.5e+03.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(AValue))));
    return exponent >= ADigits && exponent < 17 ? exponent + 1 : ADigits;
}

// Tries 1 digit, then 2, and so on until the text reads back as the same float; 9 digits are
// enough for any float. 0.1f stops at the first try and prints 0.1, where its value as a double
// would need many more digits.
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

// The same search as FormatFloat, but read back as a double, for which 17 digits are enough.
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

// Pads to at least four digits, so 0x1F prints as 0x001F; longer values keep their full length.
std::string Hex(unsigned long long AValue) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%04llX", AValue);
    return buf;
}

// The include expands to one pair per E(Name) line, with the name's own text as the string. Names
// that share a value share a key, so one of them is kept for printing.
const std::unordered_map<GLenum, const char*>& EnumNames() {
    static const std::unordered_map<GLenum, const char*> names = {
#define E(Name) {Name, #Name},
#include "gl_enum_names.inc"
#undef E
    };
    return names;
}

// Small values are ambiguous, as 1 is both GL_LINES and GL_ONE, so they print as numbers. Kinds
// 'm', 'a' and 'o' name them where the parameter tells which is meant.
std::string EnumText(double AValue) {
    const GLenum value = static_cast<GLenum>(AValue);
    if (value < 0x100)
        return FormatInteger(value);
    return GLEnumName(value);
}

// The array is indexed by the enum's value, so its order must follow GL_POINTS = 0 up to
// GL_POLYGON = 9.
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
    // The header's constant may have more bits set than the twenty in the table, so both forms of
    // the full mask get the one name.
    if (value == GL_ALL_ATTRIB_BITS || value == 0x000FFFFF)
        return "GL_ALL_ATTRIB_BITS";
    if (value == 0)
        return "0";
    std::string text;
    // The order of the table, not that of the caller's expression, decides the text: 0x4100 gives
    // GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT.
    for (const auto& bit : bits)
        if (value & bit.first) {
            text += (text.empty() ? "" : "|") + std::string(bit.second);
            // Named bits are cleared so that what remains is unknown and is appended in hex:
            // 0x104000 gives GL_COLOR_BUFFER_BIT|0x100000.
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
    // Every name listed here must be in the entry-point list, since the result of EntryIndex is
    // used directly as a subscript. The stored number is the pname's position: 1 after a target
    // argument, 0 where the pname comes first.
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

// The kind letter, not the element type, picks the form. Floats are narrowed back from double
// first, so that they print in the short form of a float; an empty list gives [].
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

// Pointers are settled first: null, then text, then captured values. For scalars, the two special
// cases that depend on the entry come before the kind letter, because their declared kind would
// print an enum as a number.
std::string FormatArg(int AEntry, const std::vector<TGLArg>& AArgs, size_t AIndex) {
    const TGLArg& arg = AArgs[AIndex];
    if (arg.IsPointer) {
        if (arg.IsNull)
            return "null";
        if (arg.Kind == 'S')
            return "\"" + arg.Text + "\"";
        if (arg.HasValues)
            return FormatValues(arg.Kind, arg.Values);
        // No address is printed, so the line stays the same from run to run and can be compared
        // with an expected one.
        return "ptr";
    }
    const int pnameIndex = EnumValuedPnameIndex(AEntry);
    // The value must directly follow the pname, be whole and have a known name: 10497 after
    // GL_TEXTURE_WRAP_S prints as GL_REPEAT, also when passed as a float. The lower bound also
    // rules out negative numbers before the cast. A value that fails falls through to its ordinary
    // kind.
    if (pnameIndex >= 0 && AIndex == static_cast<size_t>(pnameIndex) + 1 &&
        IsEnumValuedPname(static_cast<GLenum>(AArgs[pnameIndex].Number)) && arg.Number >= 0x100 &&
        arg.Number == std::floor(arg.Number) && EnumNames().count(static_cast<GLenum>(arg.Number)))
        return GLEnumName(static_cast<GLenum>(arg.Number));
    // EnumText also suits the old component counts: 3 stays 3, while 6408 becomes GL_RGBA.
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
        // In blend factors 0 and 1 have one meaning, so they get the names that EnumText
        // withholds.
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

} // namespace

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

// A filter with a parenthesis is compared with the whole formatted line, even if it also has a
// star. Otherwise it is a name, or a prefix if it ends in a star: glColor* compares 7 characters
// and accepts glColor4f, and a lone star accepts any call.
bool Matches(const TGLCall& ACall, const std::string& AFilter) {
    if (AFilter.find('(') != std::string::npos)
        return ACall.Text == AFilter;
    if (!AFilter.empty() && AFilter.back() == '*')
        return ACall.Name.compare(0, AFilter.size() - 1, AFilter, 0, AFilter.size() - 1) == 0;
    return ACall.Name == AFilter;
}

} // namespace recording

using namespace recording;

// --- Call() --------------------------------------------------------------------------------------------

std::string GLEnumName(GLenum AValue) {
    auto it = EnumNames().find(AValue);
    return it != EnumNames().end() ? it->second : Hex(AValue);
}

// Builds the same TGLArg list that a fake would have built for this call, then formats it with
// FormatLine, so expected and recorded lines can be compared as text. The given arguments are
// checked against the kind letters, and a mismatch throws std::invalid_argument with the position
// counted from 1.
std::string FormatCall(const std::string& AName, const std::vector<TCallArg>& AArgs) {
    const int entry = EntryIndex(AName);
    if (entry < 0)
        throw std::invalid_argument("Call: no OpenGL entry point named " + AName);
    // There is one letter per parameter, which the static checks on the fakes enforce, so the
    // string's length is the number of arguments.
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
                // A plain 0 is accepted as a null pointer; any other number is refused.
                if (given.Number != 0)
                    throw bad("is a pointer: give Values{...}, Ptr or nullptr");
                arg.IsNull = true;
                break;
            case TCallArg::caValues:
                arg.HasValues = true;
                // Values are brought to what the typed memory would hold: rounded to float for
                // 'F', with the fraction cut off for integer kinds.
                for (double v : given.List)
                    arg.Values.push_back(arg.Kind == 'F'   ? static_cast<double>(static_cast<float>(v))
                                         : arg.Kind == 'D' ? v
                                                           : std::trunc(v));
                break;
            case TCallArg::caString:
                arg.Text = given.Text;
                break;
            // With neither IsNull nor HasValues set, a pointer of a value kind prints as ptr.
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
            // The real parameter is a float, so the expected value must lose the same precision
            // before it is printed.
            v = static_cast<float>(v);
            break;
        case 'd':
            break;
        default:
            if (!given.Integral && v != std::floor(v))
                throw bad("is an integer");
            // An unsigned parameter wraps a negative argument, so -1 becomes 4294967295 here as in
            // the recorded call. The step through int64_t is needed because converting a negative
            // double straight to an unsigned type is undefined.
            if (arg.Kind != 'i' && v < 0)
                v = static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(v)));
            break;
        }
        arg.Number = v;
    }
    return FormatLine(entry, args);
}

} // namespace vorlgl
