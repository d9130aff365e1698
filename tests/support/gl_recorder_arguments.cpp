/*
 * Captures the values behind pointer arguments while the caller's memory is still there to read.
 * ReadPointerValues walks the arguments of one call and asks PointerCount for a length, which
 * comes from the rule that RuleFor derived from the entry's name. ReadElement then widens the
 * elements to double. The rules are worked out once for the whole entry list, on first use, and
 * later calls index them by entry.
 */
#include "gl_recorder_arguments.h"

#include "gl_recorder_entries.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace vorlgl::recording {

namespace {

// --- Pointer counts ------------------------------------------------------------------------------------

// How many values a counted pointer argument holds: a fixed count, a count given by a pname argument,
// or a count given by another argument.
struct TCountRule {
    // 'm' marks the matrix and viewport arguments of the gluProject family; PointerCount then
    // takes 16 or 4 from the argument's kind and leaves Param unread.
    char Type = 0; // 0 none, 'n' fixed, 'p' by pname at Param, 'c' the value of argument Param
    // Under 'n' this is the count itself; under 'p' and 'c' it is a zero-based argument index, so
    // {'p', 1} on glLightfv means that the second argument is the pname.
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
    // Extension names share the rule of the core name, and the family test below needs the 'v' at
    // the end: glMultiTexCoord2fvARB becomes glMultiTexCoord2fv.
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
    // Exact names go first, so they take precedence over the prefix families below.
    auto it = fixed.find(n);
    if (it != fixed.end())
        return it->second;
    if (StartsWith(n, "gluProject") || StartsWith(n, "gluUnProject") || n == "gluLoadSamplingMatrices")
        return {'m', 0}; // matrices 16, viewport 4
    // A glRect vector call passes two corners by pointer, and this count of 2 applies to each.
    if (StartsWith(n, "glRect") && n.back() == 'v')
        return {'n', 2};
    // Vertex data: glColor4fv, glNormal3fv, glVertex3fv, glTexCoord2fv, glMultiTexCoord2fv, glIndexfv, ...
    for (const char* word : {"glColor", "glNormal", "glVertex", "glTexCoord", "glMultiTexCoord",
                             "glRasterPos", "glEvalCoord", "glIndex", "glSecondaryColor", "glFogCoord"}) {
        const size_t len = std::strlen(word);
        // The size test keeps n[len] in range and distinct from the final 'v'. glColor4fv has '4'
        // at index 7 and yields 4; glIndexfv has 'f' there and yields 1. glVertexPointer fails the
        // 'v' test.
        if (n.compare(0, len, word) == 0 && n.size() > len + 1 && n.back() == 'v') {
            const char digit = n[len];
            return {'n', digit >= '1' && digit <= '4' ? digit - '0' : 1};
        }
    }
    // Type 0 makes PointerCount return -1, so the pointer is left unread.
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
        // A negative count would turn into a huge size in Values.resize, so glDeleteTextures(-1,
        // p) is taken as zero names.
        return std::max(0, static_cast<int>(AArgs[rule.Param].Number));
    case 'm':
        return AArgs[AIndex].Kind == 'I' ? 4 : 16;
    default:
        return -1;
    }
}

// AElement is the C++ type in memory, which the kind letter does not tell: kind 'I' covers both
// short and int. Picking the wrong type would step through memory at the wrong stride.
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

} // namespace

void ReadPointerValues(int AEntry, std::vector<TGLArg>& AArgs) {
    for (size_t i = 0; i < AArgs.size(); ++i) {
        TGLArg& arg = AArgs[i];
        // Element is 0 for types that ReadElement cannot read, such as void.
        if (!arg.IsPointer || arg.IsNull || !IsValueKind(arg.Kind) || !arg.Element)
            continue;
        const int count = PointerCount(AEntry, AArgs, i);
        // Unknown and empty differ: -1 leaves HasValues false, while 0 sets it with an empty list,
        // which prints as [].
        if (count < 0)
            continue;
        arg.HasValues = true;
        arg.Values.resize(count);
        for (int k = 0; k < count; ++k)
            arg.Values[k] = ReadElement(arg.Pointer, arg.Element, k);
    }
}

} // namespace vorlgl::recording
