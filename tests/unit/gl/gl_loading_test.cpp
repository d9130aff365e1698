/*
 * Loads and unloads the installed OpenGL and GLU libraries and checks the global handles and
 * function pointers after each step. Both libraries must open for a load to succeed, and a failed
 * load leaves both handles null. Handles, pointers and library names are process-wide, so the
 * fixture unloads before and after its tests. The last test covers the floating-point trap mask.
 */
#include "gl/gl_api.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <string>

namespace vorlgl {
namespace {

// Loads the real libraries (no display is needed to load them) and leaves nothing loaded behind.
class GLLoading : public testing::Test {
protected:
    // LoadGLLibraries returns at once when the libraries are loaded, so a test has to start from
    // the unloaded state to see a real load.
    void SetUp() override { UnloadGLLibraries(); }
    void TearDown() override {
        UnloadGLLibraries();
        // The names are globals that a test may change; putting them back keeps a made-up name
        // from reaching later tests.
        OpenGLLibraryName = "libGL.so.1";
        GLULibraryName = "libGLU.so.1";
    }
};

TEST_F(GLLoading, BothLibrariesLoadAndFillTheCoreTable) {
    ASSERT_TRUE(LoadGLLibraries());
    EXPECT_NE(OpenGLLibrary, nullptr);
    EXPECT_NE(GLULibrary, nullptr);
    EXPECT_NE(glBegin, nullptr);
    EXPECT_NE(glTexImage2D, nullptr);
    EXPECT_NE(glXGetProcAddressARB, nullptr);
    EXPECT_NE(gluLookAt, nullptr);
    EXPECT_NE(gluErrorString, nullptr);
    EXPECT_EQ(glActiveTextureARB, nullptr) << "extensions wait for a current context";

    void* handle = OpenGLLibrary;
    EXPECT_TRUE(LoadGLLibraries()) << "true at once while loaded";
    EXPECT_EQ(OpenGLLibrary, handle);

    UnloadGLLibraries();
    EXPECT_EQ(OpenGLLibrary, nullptr);
    EXPECT_EQ(GLULibrary, nullptr);
    EXPECT_EQ(glBegin, nullptr);
    EXPECT_EQ(gluLookAt, nullptr);
}

TEST_F(GLLoading, AMissingGluLeavesBothHandlesClearedAndALaterLoadTriesBothAgain) {
    GLULibraryName = "libvorlgl-no-such-glu.so.1";
    // The OpenGL name is still valid here, yet its handle and pointers must end up null as well:
    // there is no half-loaded state.
    EXPECT_FALSE(LoadGLLibraries());
    EXPECT_EQ(OpenGLLibrary, nullptr);
    EXPECT_EQ(GLULibrary, nullptr);
    EXPECT_EQ(glBegin, nullptr);

    GLULibraryName = "libGLU.so.1";
    EXPECT_TRUE(LoadGLLibraries());
    EXPECT_NE(OpenGLLibrary, nullptr);
    EXPECT_NE(GLULibrary, nullptr);
}

TEST_F(GLLoading, AMissingOpenGLLibraryFails) {
    EXPECT_FALSE(LoadGLLibrariesFrom("libvorlgl-no-such-gl.so.1", "libGLU.so.1"));
    EXPECT_EQ(OpenGLLibrary, nullptr);
    EXPECT_EQ(GLULibrary, nullptr);
    EXPECT_FALSE(LoadGLLibrariesFrom("", "libGLU.so.1")) << "an empty name is no library";
    EXPECT_EQ(GLULibrary, nullptr);
}

TEST_F(GLLoading, AMissingExportLeavesItsPointerNull) {
    // The maths library standing in for the OpenGL library: it exports no gl function.
    ASSERT_TRUE(LoadGLLibrariesFrom("libm.so.6", "libGLU.so.1"));
    EXPECT_EQ(glBegin, nullptr);
    EXPECT_EQ(glXGetProcAddressARB, nullptr);
    // A missing export does not fail the load; callers have to test the single pointer.
    EXPECT_NE(gluLookAt, nullptr);
}

TEST_F(GLLoading, LoadingAgainReleasesTheFormerLibraries) {
    ASSERT_TRUE(LoadGLLibrariesFrom("libm.so.6", "libGLU.so.1"));
    ASSERT_EQ(glBegin, nullptr);
    // Called while libraries are loaded. Unlike LoadGLLibraries this does not return early, so
    // glBegin goes from null to a real address.
    ASSERT_TRUE(LoadGLLibrariesFrom("libGL.so.1", "libGLU.so.1"));
    EXPECT_NE(glBegin, nullptr);
}

TEST(FloatingPoint, MaskingTurnsTrapsIntoInfinitiesAndNaNs) {
    EXPECT_EQ(fegetexcept(), 0) << "masked since the binding module initialised";
    // Turns the traps on, so that the mask below has something to clear.
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    ASSERT_NE(fegetexcept(), 0);
    MaskFloatingPointExceptions();
    EXPECT_EQ(fegetexcept(), 0);
    // Volatile keeps the compiler from working out the divisions in advance. With the traps still
    // on, they would raise a signal instead of giving infinity and NaN.
    volatile double zero = 0;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
}

} // namespace
} // namespace vorlgl
