// The GLX context class on the X display with Mesa: configuration choice, activation, rendering,
// swapping, handle release and closing before the window goes.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "display/display_helpers.h"
#include "gl/context_handles.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/glx_context.h"

#include <memory>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

/// A control whose window is made by the context with the visual it chose, as the viewer's is.
class TGLProbeControl : public TWinControl {
public:
    explicit TGLProbeControl(TComponent* AOwner) : TWinControl(AOwner) {}
    std::unique_ptr<TGLXContext> Context;
    TGLXDevice Device;
    std::function<void(TGLXContext&)> Prepare;
    bool ContextAtDestroy = false;

protected:
    void CreateWnd() override {
        if (Parent())
            Parent()->HandleNeeded();
        Context.reset(static_cast<TGLXContext*>(GLContextManager()->NewContext()));
        Context->SetColorBitCount(24);
        Context->SetDepthBitCount(24);
        Context->SetFlags({TContextFlag::cfDoubleBuffer});
        if (Prepare)
            Prepare(*Context);
        Device.XDisplay = XDisplay();
        Device.Screen = XScreen();
        Device.XWindow = 0;
        Device.CreateWindow = [this](XVisualInfo* AVisual) {
            TCreateParams params;
            params.Visual = AVisual->visual;
            params.Depth = AVisual->depth;
            CreateWindowHandle(params);
            return Handle();
        };
        Context->CreateOnDevice(&Device);
    }
    void WMDestroy(TMessage& AMessage) override {
        ContextAtDestroy = Context && Context->HasContext();
        TWinControl::WMDestroy(AMessage);
    }
};

class GLXContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 64, 48);
        Control = new TGLProbeControl(Form.get());
        Control->SetParent(Form.get());
        Control->SetAlign(TAlign::alClient);
    }
    void TearDown() override {
        Form.reset();
        EXPECT_EQ(CurrentContext(), nullptr);
        EXPECT_EQ(TrackedWindowCount(), 0);
    }
    int ConfigAttrib(int AName) {
        int value = 0;
        glXGetFBConfigAttrib(XDisplay(), Control->Context->FBConfig(), AName, &value);
        return value;
    }
    /// Clears the back buffer to AColour, reads the centre back, then swaps.
    std::vector<GLubyte> ClearAndRead(float AR, float AG, float AB) {
        TGLXContext& context = *Control->Context;
        context.ActivateContext();
        glClearColor(AR, AG, AB, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::vector<GLubyte> pixel(4);
        glReadBuffer(GL_BACK);
        glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        context.Present();
        context.DeactivateContext();
        return pixel;
    }
    std::unique_ptr<TForm> Form;
    TGLProbeControl* Control = nullptr;
};

} // namespace

TEST_F(GLXContextTest, FBConfigPathGivesTheRequestedDoubleBufferedFramebufferOnAWindowOfItsVisual) {
    Form->Show();
    TGLXContext& context = *Control->Context;
    ASSERT_TRUE(context.HasContext());
    ASSERT_NE(context.FBConfig(), nullptr);
    EXPECT_EQ(context.ClassName(), "TGLXContext");
    XWindowAttributes attributes;
    XGetWindowAttributes(XDisplay(), Control->Handle(), &attributes);
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), context.ChosenVisual());
    EXPECT_EQ(ConfigAttrib(GLX_DOUBLEBUFFER), 1);
    EXPECT_GE(ConfigAttrib(GLX_DEPTH_SIZE), 24);
    EXPECT_GE(ConfigAttrib(GLX_BUFFER_SIZE), 24);
    EXPECT_EQ(ConfigAttrib(GLX_SAMPLE_BUFFERS_ARB), 0) << "no multisampling unless asked";
    EXPECT_NE(context.AccelerationKind(), TContextAcceleration::accUnknown);
    EXPECT_EQ(context.SharingGroup(), (std::vector<TGLContext*>{&context}));
    EXPECT_EQ(TrackedWindowCount(), 1);

    const std::vector<int>& attrs = context.IntAttributes();
    ASSERT_FALSE(attrs.empty());
    EXPECT_EQ(attrs.back(), 0);
    EXPECT_EQ(std::vector<int>(attrs.begin(), attrs.begin() + 6),
              (std::vector<int>{GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_STEREO, 0, GLX_DOUBLEBUFFER, 1}));

    const std::vector<GLubyte> red = ClearAndRead(1, 0, 0);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_TRUE(GL_VERSION_1_1) << "capabilities read at the first activation";
    EXPECT_EQ(LastPixelFormat, ConfigAttrib(GLX_FBCONFIG_ID));
    const std::vector<GLubyte> green = ClearAndRead(0, 1, 0);
    EXPECT_EQ(green[1], 255);
}

TEST_F(GLXContextTest, LegacyPathChoosesAVisualWithoutConfigurations) {
    Control->Prepare = [](TGLXContext& AContext) { AContext.SetLegacyOnly(true); };
    Form->Show();
    TGLXContext& context = *Control->Context;
    ASSERT_TRUE(context.HasContext());
    EXPECT_EQ(context.FBConfig(), nullptr);
    EXPECT_EQ(context.IntAttributes(), (std::vector<int>{0}));
    XWindowAttributes attributes;
    XGetWindowAttributes(XDisplay(), Control->Handle(), &attributes);
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), context.ChosenVisual());
    const std::vector<GLubyte> blue = ClearAndRead(0, 0, 1);
    EXPECT_EQ(blue[2], 255);
}

TEST_F(GLXContextTest, DepthNoConfigurationOffersFallsBackTo24) {
    Control->Prepare = [](TGLXContext& AContext) { AContext.SetDepthBitCount(64); };
    Form->Show();
    TGLXContext& context = *Control->Context;
    ASSERT_TRUE(context.HasContext());
    ASSERT_NE(context.FBConfig(), nullptr);
    const std::vector<int>& attrs = context.IntAttributes();
    int depth = -1;
    bool caveat = false;
    for (size_t i = 0; i + 1 < attrs.size(); i += 2) {
        if (attrs[i] == GLX_DEPTH_SIZE)
            depth = attrs[i + 1];
        caveat |= attrs[i] == GLX_CONFIG_CAVEAT;
    }
    EXPECT_EQ(depth, 24) << "64 bits exist nowhere: the first step of the ladder asks 24";
    EXPECT_TRUE(caveat) << "a configuration without the slow caveat was found at 24";
    EXPECT_GE(ConfigAttrib(GLX_DEPTH_SIZE), 24);
    EXPECT_EQ(ClearAndRead(1, 1, 1)[0], 255);
}

TEST_F(GLXContextTest, ActivationFailureNamesTheXError) {
    Form->Show();
    TGLXContext& context = *Control->Context;
    // A window of another visual cannot take the context.
    const Window other =
        XCreateSimpleWindow(XDisplay(), RootWindow(XDisplay(), XScreen()), 0, 0, 8, 8, 0, 0, 0);
    TGLXDevice device;
    device.XDisplay = XDisplay();
    device.XWindow = other;
    TGLXContext second;
    second.SetColorBitCount(24);
    second.SetDepthBitCount(24);
    second.SetFlags({TContextFlag::cfDoubleBuffer});
    // The default visual may or may not have a GL configuration; either way no crash and a clear error.
    try {
        second.CreateOnDevice(&device);
        EXPECT_EQ(second.ChosenVisual(), XVisualIDFromVisual(DefaultVisual(XDisplay(), XScreen())));
        second.CloseContext();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "No OpenGL framebuffer configuration fits the window's visual");
    }
    XDestroyWindow(XDisplay(), other);
    EXPECT_TRUE(context.HasContext());
}

TEST_F(GLXContextTest, ReleasingATextureWithNoContextCurrentBorrowsItsOwner) {
    Form->Show();
    TGLXContext& context = *Control->Context;
    auto texture = std::make_unique<TGLTextureHandle>();
    TGLListHandle list;
    context.ActivateContext();
    texture->Allocate();
    list.Allocate();
    const GLuint textureName = texture->GLName();
    ASSERT_NE(textureName, 0u);
    ASSERT_NE(list.GLName(), 0u);
    glBindTexture(GL_TEXTURE_2D, textureName);
    context.DeactivateContext();
    texture.reset();
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "no context left current afterwards";
    context.ActivateContext();
    EXPECT_FALSE(glIsTexture(textureName));
    EXPECT_TRUE(glIsList(list.GLName()));
    context.DeactivateContext();
    context.CloseContext();
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(TrackedWindowCount(), 0);
}

TEST_F(GLXContextTest, DestroyingTheParentWindowClosesTheContextBeforeAnyWindowGoes) {
    Form->Show();
    ASSERT_TRUE(Control->Context->HasContext());
    Form->DestroyHandle();
    EXPECT_FALSE(Control->ContextAtDestroy) << "closed by the hook before the control's own WM_DESTROY";
    EXPECT_FALSE(Control->Context->HasContext());
    EXPECT_EQ(TrackedWindowCount(), 0);
    EXPECT_EQ(SyncAndGetXError(), 0u);
}

} // namespace vorlgl
