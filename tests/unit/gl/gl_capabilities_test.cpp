/*
 * Checks how version and extension strings are turned into capability flags, and how extension
 * function pointers are filled. The string parsers are pure functions driven by tables of cases.
 * The readers and the loader write global flags and pointers instead, so those tests first create
 * a TGLRecorder, which supplies the strings and entry points and logs calls, then run the reader
 * and look at the globals. Strings have to be set, or entry points made missing, before the reader
 * runs, since the flags change only with a new reading.
 */
#include "gl/gl_api.h"

#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlgl {
namespace {

// Major and Minor are both 0 when no version can be read from Text; there is no separate failure
// result.
struct TVersionCase {
    const char* Name;
    const char* Text;
    int Major;
    int Minor;
};

// The number is taken from the digits touching the first dot on both sides. In "a10.20.3" that
// gives 10, stopped by the letter, and 20, stopped by the second dot. In "v.1.1" the first dot has
// no digit before it and the later dot is not tried, so the result is 0.0. A major part too large
// for an int also gives 0.0, although the minor part 1 could be read.
const TVersionCase cVersionCases[] = {
    {"Plain", "1.1", 1, 1},
    {"BuildNumberAfterThirdPart", "1.1.0 Build 4.1", 1, 1},
    {"ThreeParts", "2.0.3", 2, 0},
    {"VendorWords", "4.6.0 NVIDIA 535.54.03", 4, 6},
    {"WordsBefore", "OpenGL ES 3.2 Mesa 22.3.6", 3, 2},
    {"ManyDigits", "Version 12.345abc", 12, 345},
    {"DigitsRunBeforeDot", "a10.20.3", 10, 20},
    {"NoDot", "no version here", 0, 0},
    {"Empty", "", 0, 0},
    {"DotFirst", ".5", 0, 0},
    {"DotLast", "1.", 0, 0},
    {"LetterAfterDot", "1.x", 0, 0},
    {"LetterBeforeDot", "x.1", 0, 0},
    {"OnlyTheFirstDotCounts", "v.1.1", 0, 0},
    {"TooLargeToRead", "99999999999.1", 0, 0},
};

class ParseGLVersionTest : public testing::TestWithParam<TVersionCase> {};

TEST_P(ParseGLVersionTest, ReadsMajorAndMinorAroundTheFirstDot) {
    const TVersionCase& c = GetParam();
    // The parentheses around the TGLVersion value keep the preprocessor from splitting the macro
    // argument at the comma inside the braces.
    EXPECT_EQ(ParseGLVersion(c.Text), (TGLVersion{c.Major, c.Minor})) << '"' << c.Text << '"';
}

// The Name field becomes part of the test's name, so GoogleTest needs it to be unique within the
// table and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseGLVersionTest, testing::ValuesIn(cVersionCases),
                         [](const testing::TestParamInfo<TVersionCase>& AInfo) { return AInfo.param.Name; });

struct TExtensionCase {
    const char* Name;
    const char* Extension;
    const char* List;
    bool Found;
};

// A match counts when a blank or the end of the list follows it. In "GL_EXT_bgra_extended
// GL_EXT_bgra" the first occurrence is followed by an underscore and the search ends there, so the
// later exact word is not found. A blank at the front of the name is searched for literally, which
// rules out the list's first word.
const TExtensionCase cExtensionCases[] = {
    {"AfterASimilarName", "GL_EXT_bgra", "GL_EXT_abgr GL_EXT_bgra", true},
    {"FollowedByBlank", "GL_EXT_bgra", "GL_EXT_bgra GL_EXT_abgr", true},
    {"LongerWordOnly", "GL_EXT_bgra", "GL_EXT_abgr GL_EXT_bgra_extended", false},
    {"OnlyFirstOccurrenceCounts", "GL_EXT_bgra", "GL_EXT_bgra_extended GL_EXT_bgra", false},
    {"CharacterBeforeIsNotExamined", "GL_EXT_bgra", "XGL_EXT_bgra", true},
    {"EmptyList", "GL_EXT_bgra", "", false},
    {"EmptyName", "", "GL_EXT_bgra", false},
    {"LeadingBlankMissesFirstWord", " GL_ARB_multisample", "GL_ARB_multisample GL_ARB_multitexture", false},
    {"LeadingBlankFindsLaterWord", " GL_ARB_multisample", "GL_ARB_multitexture GL_ARB_multisample", true},
};

class HasExtensionTest : public testing::TestWithParam<TExtensionCase> {};

TEST_P(HasExtensionTest, ExaminesTheFirstOccurrenceAndWhatFollowsIt) {
    const TExtensionCase& c = GetParam();
    EXPECT_EQ(HasExtension(c.Extension, c.List), c.Found)
        << '"' << c.Extension << "\" in \"" << c.List << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, HasExtensionTest, testing::ValuesIn(cExtensionCases),
                         [](const testing::TestParamInfo<TExtensionCase>& AInfo) {
                             return AInfo.param.Name;
                         });

struct TExtensionWordCase {
    const char* Name;
    const char* List;
    const char* Word;
    bool Found;
};

// Unlike HasExtension, the search goes on after a partial match: with "GLX_EXT_swap_control_tear
// GLX_EXT_swap_control" it passes over the longer word and accepts the second. The character
// before a match matters too, so the X in "XGLX_EXT_swap_control" prevents one. A null list and an
// empty word both give false.
const TExtensionWordCase cExtensionWordCases[] = {
    {"First", "GLX_ARB_multisample GLX_EXT_visual_rating", "GLX_ARB_multisample", true},
    {"Last", "GLX_ARB_multisample GLX_EXT_visual_rating", "GLX_EXT_visual_rating", true},
    {"LongerWordThenTheWord", "GLX_EXT_swap_control_tear GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
    {"LongerWordOnly", "GLX_EXT_swap_control_tear", "GLX_EXT_swap_control", false},
    {"EndOfALongerWord", "XGLX_EXT_swap_control", "GLX_EXT_swap_control", false},
    {"ClientApis", "OpenGL_ES OpenGL", "OpenGL", true},
    {"ClientApisWithoutDesktopOpenGL", "OpenGL_ES", "OpenGL", false},
    {"NullList", nullptr, "OpenGL", false},
    {"EmptyWord", "OpenGL", "", false},
};

class HasExtensionWordTest : public testing::TestWithParam<TExtensionWordCase> {};

TEST_P(HasExtensionWordTest, FindsOnlyAWholeWord) {
    const TExtensionWordCase& c = GetParam();
    // The list comes first here and the word second, the reverse of HasExtension. Both are plain
    // character pointers, so the compiler does not notice a swap.
    EXPECT_EQ(HasExtensionWord(c.List, c.Word), c.Found)
        << '"' << c.Word << "\" in \"" << (c.List ? c.List : "(null)") << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, HasExtensionWordTest, testing::ValuesIn(cExtensionWordCases),
                         [](const testing::TestParamInfo<TExtensionWordCase>& AInfo) {
                             return AInfo.param.Name;
                         });

struct TVersionFlagCase {
    const char* Version;
    bool Version11;
    bool Version12;
};

TEST(ReadGLCapabilities, VersionFlagsFollowTheVersionString) {
    // Each flag means "at least this version", with the major number deciding first: 2.0 sets the
    // 1.1 and 1.2 flags although its minor number is 0.
    const TVersionFlagCase cases[] = {
        {"1.0", false, false},
        {"1.1", true, false},
        {"1.5", true, true},
        {"2.0", true, true},
        {"4.6.0 NVIDIA 535", true, true},
        {"unreadable", false, false},
    };
    for (const TVersionFlagCase& c : cases) {
        TGLRecorder gl;
        gl.SetString(GL_VERSION, c.Version);
        ReadGLCapabilities();
        // This flag is expected even for the unreadable version text, so it does not depend on the
        // string.
        EXPECT_TRUE(GL_VERSION_1_0) << c.Version;
        EXPECT_EQ(GL_VERSION_1_1, c.Version11) << c.Version;
        EXPECT_EQ(GL_VERSION_1_2, c.Version12) << c.Version;
    }
}

TEST(ReadGLCapabilities, ReadsTheExtensionFlags) {
    TGLRecorder gl;
    gl.SetString(GL_EXTENSIONS,
                 "GL_ARB_multisample GL_ARB_multitexture GL_ARB_texture_cube_map_array "
                 "GL_EXT_texture_filter_anisotropic GL_NV_fog_distance GL_SGIS_generate_mipmap");
    ReadGLCapabilities();
    // Searched with a blank in front, so the list's first word is missed.
    EXPECT_FALSE(GL_ARB_multisample);
    EXPECT_TRUE(GL_ARB_multitexture);
    // The list holds only GL_ARB_texture_cube_map_array, where an underscore follows the shorter
    // name, so the shorter name does not match.
    EXPECT_FALSE(GL_ARB_texture_cube_map);
    EXPECT_TRUE(GL_EXT_texture_filter_anisotropic);
    EXPECT_TRUE(GL_NV_fog_distance);
    EXPECT_TRUE(GL_SGIS_generate_mipmap);
    EXPECT_FALSE(GL_ARB_texture_compression);
    EXPECT_FALSE(GL_ARB_transpose_matrix);
    EXPECT_FALSE(GL_NV_multisample_filter_hint);

    gl.SetString(GL_EXTENSIONS, "GL_ARB_transpose_matrix GL_ARB_multisample");
    ReadGLCapabilities();
    EXPECT_TRUE(GL_ARB_multisample);
    // This name is found although it opens the list, so it is searched for without the leading
    // blank that hides GL_ARB_multisample in the first reading.
    EXPECT_TRUE(GL_ARB_transpose_matrix);
    EXPECT_FALSE(GL_ARB_multitexture) << "a new reading replaces the old flags";
}

TEST(ReadGLCapabilities, GluFlagsNeedGluGetString) {
    TGLRecorder gl;
    gl.SetGluString(GLU_VERSION, "1.2.2 Vendor");
    ReadGLCapabilities();
    EXPECT_TRUE(GLU_VERSION_1_1);
    EXPECT_TRUE(GLU_VERSION_1_2);
    EXPECT_FALSE(GLU_VERSION_1_3);
    EXPECT_TRUE(GLU_EXT_nurbs_tessellator);
    EXPECT_TRUE(GLU_EXT_object_space_tess);

    // Without gluGetString the GLU flags set by the first reading must go back to false, while the
    // GL version flag, which comes from another string, stays true.
    gl.SetMissing("gluGetString");
    ReadGLCapabilities();
    EXPECT_FALSE(GLU_VERSION_1_1);
    EXPECT_FALSE(GLU_EXT_nurbs_tessellator);
    EXPECT_TRUE(GL_VERSION_1_1);
}

// A null version string gives the same flags as unreadable text, and a null extension list gives
// the same as an empty one.
TEST(ReadGLCapabilities, NullStringsReadAsEmpty) {
    TGLRecorder gl;
    gl.RemoveString(GL_VERSION);
    gl.RemoveString(GL_EXTENSIONS);
    ReadGLCapabilities();
    EXPECT_FALSE(GL_VERSION_1_1);
    EXPECT_FALSE(GL_ARB_multitexture);
}

TEST(ReadGLCapabilities, TheRecorderRestoresTheFlags) {
    const bool before = GL_VERSION_1_1;
    {
        TGLRecorder gl;
        // The version is picked to flip the flag whatever its value was before: "1.0" clears it
        // and "1.4" sets it. Without a real change, the comparison after the block would prove
        // nothing.
        gl.SetString(GL_VERSION, before ? "1.0" : "1.4");
        ReadGLCapabilities();
        EXPECT_NE(GL_VERSION_1_1, before);
    }
    EXPECT_EQ(GL_VERSION_1_1, before);
}

struct TWglCase {
    const char* Name;
    const char* Extensions;
    bool Multisample, SwapControl, BufferRegion, ExtensionsString, Pbuffer, PixelFormat;
};

// Most names match as plain substrings, so "WGL_ARB_multisample_extra" sets the multisample flag.
// The pbuffer name needs a blank after it: at the very end of a list it is missed, which is why
// the GlxMesa list ends in a blank and reports it. GLX names set the same WGL flags, and either
// the MESA or the EXT swap control name is enough.
const TWglCase cWglCases[] = {
    {"WglPbufferLastWithoutBlank",
     "WGL_ARB_extensions_string WGL_ARB_buffer_region WGL_ARB_multisample WGL_EXT_swap_control "
     "WGL_ARB_pixel_format WGL_ARB_pbuffer",
     true, true, true, true, false, true},
    {"WglPbufferFollowedByBlank", "WGL_ARB_pbuffer WGL_ARB_pixel_format", false, false, false, false, true,
     true},
    {"PlainSubstring", "WGL_ARB_multisample_extra", true, false, false, false, false, false},
    {"GlxMesa",
     "GLX_ARB_get_proc_address GLX_ARB_multisample GLX_MESA_swap_control GLX_SGIX_fbconfig GLX_SGIX_pbuffer ",
     true, true, false, true, true, true},
    {"GlxExtSwapControlOnly", "GLX_EXT_swap_control GLX_SGIX_pbuffer", false, true, false, false, false,
     false},
    {"Empty", "", false, false, false, false, false, false},
};

class ReadWglCapabilitiesTest : public testing::TestWithParam<TWglCase> {};

TEST_P(ReadWglCapabilitiesTest, SetsEachFlagFromTheString) {
    const TWglCase& c = GetParam();
    TGLRecorder gl;
    gl.SetWindowSystemExtensions(c.Extensions);
    ReadWglCapabilities();
    EXPECT_EQ(WGL_ARB_multisample, c.Multisample);
    EXPECT_EQ(WGL_EXT_swap_control, c.SwapControl);
    EXPECT_EQ(WGL_ARB_buffer_region, c.BufferRegion);
    EXPECT_EQ(WGL_ARB_extensions_string, c.ExtensionsString);
    EXPECT_EQ(WGL_ARB_pbuffer, c.Pbuffer);
    EXPECT_EQ(WGL_ARB_pixel_format, c.PixelFormat);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadWglCapabilitiesTest, testing::ValuesIn(cWglCases),
                         [](const testing::TestParamInfo<TWglCase>& AInfo) { return AInfo.param.Name; });

TEST(ReadWglCapabilities, AllFalseWithoutTheExtensionsStringSlot) {
    TGLRecorder gl;
    gl.SetWindowSystemExtensions(
        "WGL_ARB_multisample WGL_EXT_swap_control WGL_ARB_pbuffer WGL_ARB_pixel_format");
    ReadWglCapabilities();
    // Shows that the first reading did set flags, so that the false values below come from the
    // missing entry point.
    ASSERT_TRUE(WGL_ARB_pixel_format);
    gl.SetMissing("wglGetExtensionsStringARB");
    ReadWglCapabilities();
    EXPECT_FALSE(WGL_ARB_multisample);
    EXPECT_FALSE(WGL_EXT_swap_control);
    EXPECT_FALSE(WGL_ARB_pbuffer);
    EXPECT_FALSE(WGL_ARB_pixel_format);
}

TEST(LoadExtensionEntryPoints, ReadsEveryExtensionThroughTheLookup) {
    TGLRecorder gl;
    gl.SetMissing("glLockArraysEXT");
    // Cleared first, so that a pointer found filled afterwards must have been set by this load.
    glActiveTextureARB = nullptr;
    wglGetExtensionsStringARB = nullptr;
    LoadExtensionEntryPoints();
    EXPECT_EQ(gl.Count("glXGetProcAddressARB(\"glActiveTextureARB\")"), 1);
    EXPECT_EQ(gl.Count("glXGetProcAddressARB(\"glLockArraysEXT\")"), 1);
    EXPECT_EQ(glLockArraysEXT, nullptr) << "a driver without the function leaves the pointer null";
    ASSERT_NE(glActiveTextureARB, nullptr);
    ASSERT_NE(wglGetExtensionsStringARB, nullptr) << "the window-system slots are filled too";
    // Drops the lookups recorded during loading, so that the log compared below holds just the two
    // calls made through the loaded pointers.
    gl.ClearLog();
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5f, 1);
    EXPECT_EQ(gl.Log(), (std::vector<std::string>{"glActiveTextureARB(GL_TEXTURE1)",
                                                  "glMultiTexCoord2fARB(GL_TEXTURE1, 0.5, 1)"}));
}

TEST(LoadExtensionEntryPoints, WithoutTheLookupEveryExtensionIsNull) {
    TGLRecorder gl;
    gl.SetMissing("glXGetProcAddressARB");
    LoadExtensionEntryPoints();
    EXPECT_EQ(glActiveTextureARB, nullptr);
    EXPECT_EQ(glLoadTransposeMatrixfARB, nullptr);
    // The missing lookup must not be called at all; the pointers become null without a single
    // attempt.
    EXPECT_EQ(gl.Count("glXGetProcAddressARB"), 0);
}

} // namespace
} // namespace vorlgl
