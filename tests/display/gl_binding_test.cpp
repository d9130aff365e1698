// The real binding on the X display: Mesa's libGL and libGLU loaded at run time, a GLX context made
// current, capabilities read from the driver, and real calls through the table.
// GoogleTest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "display/glx_test_window.h"
#include "platform/x11/glx_api.h"
#include "support/gl_recorder.h"

#include <cstdio>
#include <string>

namespace vorlgl {
namespace {

// A double-buffered RGBA window with a depth buffer and a current GLX 1.3 context on it.
class GLBinding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadGLLibraries());
        ASSERT_NE(glXChooseFBConfig, nullptr) << "the GLX functions come from the same libGL";
        FDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(FDisplay, nullptr);
        int major = 0, minor = 0;
        ASSERT_TRUE(glXQueryVersion(FDisplay, &major, &minor));
        ASSERT_TRUE(major > 1 || (major == 1 && minor >= 3)) << "GLX " << major << "." << minor;
        ASSERT_TRUE(GLWindow.Open(FDisplay, 64, 64));
        LoadExtensionEntryPoints();
        ReadGLCapabilities();
    }

    void TearDown() override {
        GLWindow.Close();
        if (FDisplay)
            XCloseDisplay(FDisplay);
    }

    Display* FDisplay = nullptr;
    testing::TGLXTestWindow GLWindow;
};

TEST_F(GLBinding, ReadsTheDriversCapabilities) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    const TGLVersion parsed = ParseGLVersion(version);
    EXPECT_GE(parsed.Major, 1) << version;
    EXPECT_TRUE(GL_VERSION_1_0);
    EXPECT_TRUE(GL_VERSION_1_1) << version;
    EXPECT_TRUE(GLU_VERSION_1_1);
    // Mesa has had multitexturing and cube maps for ever; their entry points come through the lookup.
    EXPECT_TRUE(GL_ARB_multitexture);
    EXPECT_TRUE(GL_ARB_texture_cube_map);
    EXPECT_NE(glActiveTextureARB, nullptr);
    EXPECT_NE(glLoadTransposeMatrixfARB, nullptr);

    // The window-system flags come from the GLX string of this display and screen.
    ASSERT_NE(wglGetExtensionsStringARB, nullptr);
    const char* glx = wglGetExtensionsStringARB();
    ASSERT_NE(glx, nullptr);
    std::printf("GL_VERSION: %s\nGL_RENDERER: %s\nGLX extensions: %s\n", version,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), glx);
    EXPECT_EQ(WGL_ARB_multisample, std::string(glx).find("GLX_ARB_multisample") != std::string::npos);
    EXPECT_TRUE(WGL_ARB_pixel_format) << glx;
}

TEST_F(GLBinding, ACallRoundTripsThroughTheTable) {
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.25f);
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    EXPECT_FLOAT_EQ(clear[3], 1.0f);

    glViewport(0, 0, 64, 64);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    GLubyte pixel[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_NO_THROW(CheckGLError());
}

TEST_F(GLBinding, CheckGLErrorReportsTheDriversError) {
    glEnable(0x7FFF);
    try {
        CheckGLError();
        FAIL() << "no EOpenGLError";
    } catch (const EOpenGLError& e) {
        // The recording table answers gluErrorString with the texts of the real GLU.
        EXPECT_EQ(e.Message(), "invalid enumerant");
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GL_STACK_UNDERFLOW)), "stack underflow");
    EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GL_OUT_OF_MEMORY)), "out of memory");
}

TEST_F(GLBinding, SwapIntervalSlotsExistExactlyWithSwapControl) {
    const std::string glx = wglGetExtensionsStringARB();
    const bool swapControl = glx.find("GLX_EXT_swap_control") != std::string::npos ||
                             glx.find("GLX_MESA_swap_control") != std::string::npos;
    EXPECT_EQ(WGL_EXT_swap_control, swapControl);
    if (!swapControl) {
        // A server without it (Xvfb) leaves the slots null, as a driver without the WGL extension would.
        EXPECT_EQ(wglSwapIntervalEXT, nullptr);
        EXPECT_EQ(wglGetSwapIntervalEXT, nullptr);
        return;
    }
    ASSERT_NE(wglSwapIntervalEXT, nullptr);
    ASSERT_NE(wglGetSwapIntervalEXT, nullptr);
    EXPECT_EQ(wglSwapIntervalEXT(0), 1);
    EXPECT_EQ(wglGetSwapIntervalEXT(), 0);
    EXPECT_EQ(wglSwapIntervalEXT(1), 1);
    EXPECT_EQ(wglGetSwapIntervalEXT(), 1);
}

TEST_F(GLBinding, ARecorderOnTopOfTheRealTableRestoresIt) {
    const auto real = glClearColor;
    {
        TGLRecorder gl;
        glClearColor(1, 0, 0, 1);
        EXPECT_EQ(gl.Log(), (std::vector<std::string>{"glClearColor(1, 0, 0, 1)"}));
    }
    EXPECT_EQ(glClearColor, real);
    glClearColor(0, 1, 0, 1);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[1], 1.0f) << "calls reach the driver again";
    ASSERT_NE(glXSwapBuffers, nullptr) << "the GLX binding is back too";
}

TEST(GLBindingLibraries, ReleaseAndReloadWithAContextGone) {
    ASSERT_TRUE(LoadGLLibraries());
    UnloadGLLibraries();
    EXPECT_EQ(glXChooseFBConfig, nullptr);
    EXPECT_EQ(glClearColor, nullptr);
    ASSERT_TRUE(LoadGLLibraries());
    EXPECT_NE(glXChooseFBConfig, nullptr);
}

} // namespace
} // namespace vorlgl
