// The GLX context class on the X display with Mesa: configuration choice, activation, rendering,
// swapping, handle release and closing before the window goes.
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "display/display_helpers.h"
#include "gl/context_handles.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/x11/glx_context.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

/// A control whose window is made by the context with the visual it chose, as the viewer's is.
class TGLProbeControl : public TWinControl {
public:
    // The context is created in CreateWnd, not here, so Context stays null until the control's
    // window is asked for.
    explicit TGLProbeControl(TComponent* AOwner) : TWinControl(AOwner) {}
    std::unique_ptr<TGLXContext> Context;
    TGLXDevice Device;
    // Runs inside CreateWnd after the 24-bit defaults are set and before the context is created,
    // so a test can override them. It has to be assigned before the form is shown.
    std::function<void(TGLXContext&)> Prepare;
    bool ContextAtDestroy = false;

protected:
    // Turns the usual order round: the context picks a visual first, and the window is then made
    // through the CreateWindow callback while CreateOnDevice runs. An X window's visual is fixed
    // at creation, so the window cannot be made before the choice.
    void CreateWnd() override {
        if (Parent())
            Parent()->HandleNeeded();
        // The cast is unchecked and relies on the manager handing out GLX contexts on this
        // platform; the first test confirms the class name. If the window is made again, reset
        // replaces the earlier context.
        Context.reset(static_cast<TGLXContext*>(GLContextManager()->NewContext()));
        Context->SetColorBitCount(24);
        Context->SetDepthBitCount(24);
        Context->SetFlags({TContextFlag::cfDoubleBuffer});
        if (Prepare)
            Prepare(*Context);
        Device.XDisplay = XDisplay();
        Device.Screen = XScreen();
        // Zero means there is no window yet, and the callback below supplies it.
        // ActivationFailureNamesTheXError does the opposite: it passes a ready window and no
        // callback.
        Device.XWindow = 0;
        // Captures this, which holds because Device is a member and goes with the control.
        Device.CreateWindow = [this](XVisualInfo* AVisual) {
            TCreateParams params;
            params.Visual = AVisual->visual;
            // Depth has to travel with the visual: X refuses with BadMatch a window whose depth
            // the visual does not support.
            params.Depth = AVisual->depth;
            CreateWindowHandle(params);
            return Handle();
        };
        Context->CreateOnDevice(&Device);
    }
    void WMDestroy(TMessage& AMessage) override {
        // Sampled before the inherited handler runs, so it records whether the context was still
        // open when the message arrived.
        ContextAtDestroy = Context && Context->HasContext();
        TWinControl::WMDestroy(AMessage);
    }
};

class GLXContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here makes gtest skip the test body, so no test runs without a display.
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 64, 48);
        // Control is a plain pointer: the form is passed as its owner and nothing in the fixture
        // deletes it. It dangles once Form is reset.
        Control = new TGLProbeControl(Form.get());
        Control->SetParent(Form.get());
        Control->SetAlign(TAlign::alClient);
    }
    void TearDown() override {
        // The form goes before the two checks, so they see what is left after the control and its
        // context have been torn down.
        Form.reset();
        EXPECT_EQ(CurrentContext(), nullptr);
        EXPECT_EQ(TrackedWindowCount(), 0);
    }
    // Needs a context that came from the configuration path, since FBConfig is null after the
    // legacy one. The query goes through the replaceable entry point, so an installed TFakeGlx
    // answers it.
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
        // Pixel (32, 24) is the middle of the 64x48 form. It is read before Present because the
        // back buffer's contents are undefined after a swap.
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
    // GLX can make a context current only on a window with a compatible visual, so the window must
    // carry the very visual the context chose.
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
    // GLX reads attribute lists up to a zero name, so the terminator has to be the last element.
    EXPECT_EQ(attrs.back(), 0);
    // Six integers are the first three name and value pairs: window drawable, no stereo, double
    // buffer. The sizes come after them.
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
    // The legacy path leaves no pairs in the list, just the terminator.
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
    // Steps by pairs and stops before the terminator. With three pairs and the zero, size is 7: i
    // takes 0, 2 and 4, and 6 fails because 7 < 7 is false.
    for (size_t i = 0; i + 1 < attrs.size(); i += 2) {
        if (attrs[i] == GLX_DEPTH_SIZE)
            depth = attrs[i + 1];
        // Looks at the presence of the name alone; RungOf further down also checks that its value
        // is GLX_NONE.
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
        // XCreateSimpleWindow inherits the root window's visual, which is the screen's default
        // one. A context given a ready window must therefore settle on that visual or throw.
        EXPECT_EQ(second.ChosenVisual(), XVisualIDFromVisual(DefaultVisual(XDisplay(), XScreen())));
        // Closed while the window still exists, since the window is destroyed just after the try
        // block.
        second.CloseContext();
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "No OpenGL framebuffer configuration fits the window's visual");
    }
    XDestroyWindow(XDisplay(), other);
    // Whichever way the second context went, the first one must remain open.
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
    // Copied because the handle object is gone by the time the name is looked up again.
    const GLuint textureName = texture->GLName();
    ASSERT_NE(textureName, 0u);
    ASSERT_NE(list.GLName(), 0u);
    // A generated name becomes a texture object when first bound. Without this line glIsTexture
    // would answer false later even if nothing had been deleted.
    glBindTexture(GL_TEXTURE_2D, textureName);
    context.DeactivateContext();
    // No context is current here, so the handle has to make its owner current for the delete and
    // then release it again.
    texture.reset();
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "no context left current afterwards";
    // glIsTexture and glIsList need a current context, and it must be the one that owned the
    // names.
    context.ActivateContext();
    EXPECT_FALSE(glIsTexture(textureName));
    // The list shows that the borrowed activation released the texture alone and not the context's
    // other objects.
    EXPECT_TRUE(glIsList(list.GLName()));
    context.DeactivateContext();
    context.CloseContext();
    // Closing the context resets handles still allocated in it, so the list object going out of
    // scope later holds no stale name.
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(TrackedWindowCount(), 0);
}

TEST_F(GLXContextTest, DestroyingTheParentWindowClosesTheContextBeforeAnyWindowGoes) {
    Form->Show();
    ASSERT_TRUE(Control->Context->HasContext());
    Form->DestroyHandle();
    EXPECT_FALSE(Control->ContextAtDestroy) << "closed by the hook before the control's own WM_DESTROY";
    // The control object outlives its window, which is why its context can still be asked.
    EXPECT_FALSE(Control->Context->HasContext());
    EXPECT_EQ(TrackedWindowCount(), 0);
    EXPECT_EQ(SyncAndGetXError(), 0u);
}

namespace {

/// Fake GLX configuration functions in the entry-point table: the chooser logs every attribute list
/// and answers only the lists Accept takes (with Mesa's own configurations); the sample-buffer
/// count of the configurations it returned can be scripted; the extension string can gain
/// GLX_ARB_multisample. Everything else passes to the real functions.
struct TFakeGlx {
    // The three real pointers are saved by the constructor and put back by the destructor. All
    // state is static because plain GLX function pointers cannot carry an object.
    static inline decltype(glXChooseFBConfig) RealChoose = nullptr;
    static inline decltype(glXGetFBConfigAttrib) RealAttrib = nullptr;
    static inline decltype(glXQueryExtensionsString) RealExtensions = nullptr;
    // Receives the pairs without the terminating zero.
    static inline std::function<bool(const std::vector<int>&)> Accept;
    static inline std::vector<std::vector<int>> Tried;
    // The full result of the last accepted call, kept before the count is cut to the script's
    // length.
    static inline std::vector<GLXFBConfig> Returned;
    static inline std::vector<int> SampleBuffers; ///< per returned configuration; empty: the real value
    static inline bool Multisample = false;
    // Static so that the pointer QueryExtensions returns stays valid after it returns; the next
    // query overwrites it.
    static inline std::string Extensions;

    static GLXFBConfig* Choose(Display* ADisplay, int AScreen, const int* AAttributes, int* ACount) {
        std::vector<int> list;
        // Tests names alone for the terminator, so a pair with value 0 does not end the copy:
        // {GLX_STEREO, 0, GLX_DOUBLEBUFFER, 1, 0} is stored as its first four integers.
        for (const int* p = AAttributes; *p != 0; p += 2)
            list.insert(list.end(), {p[0], p[1]});
        // Logged before Accept is asked, so refused attempts are recorded too.
        Tried.push_back(list);
        *ACount = 0;
        // Null with a count of zero is how glXChooseFBConfig reports that nothing matches.
        if (!Accept(list))
            return nullptr;
        GLXFBConfig* configs = RealChoose(ADisplay, AScreen, AAttributes, ACount);
        Returned.assign(configs, configs + *ACount);
        // Cuts the reported count so the context sees as many configurations as the script has
        // entries. With {0, 1} and ten real ones it is told of two.
        if (!SampleBuffers.empty() && *ACount > static_cast<int>(SampleBuffers.size()))
            *ACount = static_cast<int>(SampleBuffers.size());
        return configs;
    }
    static int Attrib(Display* ADisplay, GLXFBConfig AConfig, int AAttribute, int* AValue) {
        if (AAttribute == GLX_SAMPLE_BUFFERS_ARB && !SampleBuffers.empty()) {
            const auto it = std::find(Returned.begin(), Returned.end(), AConfig);
            // The real call may have returned more configurations than the script covers; those
            // beyond its end get their real value.
            if (it != Returned.end() && it - Returned.begin() < static_cast<long>(SampleBuffers.size())) {
                *AValue = SampleBuffers[static_cast<size_t>(it - Returned.begin())];
                return Success;
            }
        }
        return RealAttrib(ADisplay, AConfig, AAttribute, AValue);
    }
    static const char* QueryExtensions(Display* ADisplay, int AScreen) {
        const char* real = RealExtensions(ADisplay, AScreen);
        // A std::string cannot be built from a null pointer, so a failed query becomes an empty
        // list.
        Extensions = real ? real : "";
        if (Multisample)
            Extensions += " GLX_ARB_multisample";
        return Extensions.c_str();
    }

    TFakeGlx() {
        // Loading the libraries fills the table: the fakes go in after that.
        EXPECT_TRUE(LoadGLLibraries());
        RealChoose = glXChooseFBConfig;
        RealAttrib = glXGetFBConfigAttrib;
        RealExtensions = glXQueryExtensionsString;
        // Statics outlast each instance, so leftovers of the previous fake are cleared; the
        // sample-buffer walk builds three in a row.
        Tried.clear();
        Returned.clear();
        SampleBuffers.clear();
        Multisample = false;
        // Takes everything by default, because calling an empty std::function throws.
        Accept = [](const std::vector<int>&) { return true; };
        glXChooseFBConfig = &Choose;
        glXGetFBConfigAttrib = &Attrib;
        glXQueryExtensionsString = &QueryExtensions;
    }
    // Tests hold the fake as a local, so the real functions are back before TearDown frees the
    // form.
    ~TFakeGlx() {
        glXChooseFBConfig = RealChoose;
        glXGetFBConfigAttrib = RealAttrib;
        glXQueryExtensionsString = RealExtensions;
    }
};

/// The value of AName in an attribute list, or -1 when absent.
int AttributeValue(const std::vector<int>& AList, int AName) {
    // Works on lists with or without the terminator: for 4 or 5 elements i takes 0 and 2, so a
    // trailing zero is not read as a name.
    for (size_t i = 0; i + 1 < AList.size(); i += 2)
        if (AList[i] == AName)
            return AList[i + 1];
    return -1;
}

/// One attempt of the ladder as (colour bits, depth bits, caveat present, sample buffers or -1).
struct TRung {
    int Color;
    int Depth;
    bool Caveat;
    int SampleBuffers;
    bool operator==(const TRung& A) const {
        return Color == A.Color && Depth == A.Depth && Caveat == A.Caveat && SampleBuffers == A.SampleBuffers;
    }
};

// gtest finds this by argument-dependent lookup, so a mismatched ladder prints readable rungs
// instead of raw bytes.
void PrintTo(const TRung& ARung, std::ostream* AOut) {
    *AOut << "{colour " << ARung.Color << ", depth " << ARung.Depth
          << (ARung.Caveat ? ", no slow caveat" : "") << ", sample buffers " << ARung.SampleBuffers << "}";
}

// An absent caveat attribute reads as -1, which differs from GLX_NONE, so Caveat comes out false.
TRung RungOf(const std::vector<int>& AList) {
    return {AttributeValue(AList, GLX_BUFFER_SIZE), AttributeValue(AList, GLX_DEPTH_SIZE),
            AttributeValue(AList, GLX_CONFIG_CAVEAT) == GLX_NONE,
            AttributeValue(AList, GLX_SAMPLE_BUFFERS_ARB)};
}

struct TLadderCase {
    const char* Name;
    TGLAntiAliasing AntiAliasing;
    std::function<bool(const TRung&)> Accept; ///< which attempt the driver answers
    // Its last entry is the attempt Accept takes, and the test compares the context's final
    // attributes with it.
    std::vector<TRung> Expected;              ///< every attempt, in order
};

// From 24-bit colour and depth the order is 24/24, 24/16, 16/16, then 24/24 again without the
// caveat condition. In the aa4x case the first attempt asks for sample buffers; once refused, the
// second lowers depth to 16 and drops them together, so 24/24 without samples is not tried.
const TLadderCase kLadderCases[] = {
    {"Depth16IsTheFirstFallback",
     TGLAntiAliasing::aaDefault,
     [](const TRung& R) { return R.Depth == 16; },
     {{24, 24, true, -1}, {24, 16, true, -1}}},
    {"Colour16After16BitDepth",
     TGLAntiAliasing::aaDefault,
     [](const TRung& R) { return R.Color == 16; },
     {{24, 24, true, -1}, {24, 16, true, -1}, {16, 16, true, -1}}},
    {"CaveatRemovedLastAtTheRequestedSizes",
     TGLAntiAliasing::aaDefault,
     [](const TRung& R) { return !R.Caveat; },
     {{24, 24, true, -1}, {24, 16, true, -1}, {16, 16, true, -1}, {24, 24, false, -1}}},
    {"SamplesDroppedWithoutAnAttemptOfTheirOwn",
     TGLAntiAliasing::aa4x,
     [](const TRung& R) { return R.SampleBuffers == -1; },
     {{24, 24, true, 1}, {24, 16, true, -1}}},
};

class GLXLadder : public GLXContextTest, public ::testing::WithParamInterface<TLadderCase> {};

} // namespace

TEST_P(GLXLadder, FallsBackRungByRungUntilTheDriverAnswers) {
    const TLadderCase& c = GetParam();
    // Has to be in place before Show, since the window and the context's search for a
    // configuration come about there.
    TFakeGlx fake;
    TFakeGlx::Multisample = true;
    // Captures c by reference. The function stays in the static after the test, but the next
    // fake's constructor replaces it before use.
    TFakeGlx::Accept = [&](const std::vector<int>& AList) { return c.Accept(RungOf(AList)); };
    Control->Prepare = [&](TGLXContext& AContext) { AContext.SetAntiAliasingMode(c.AntiAliasing); };
    Form->Show();
    TGLXContext& context = *Control->Context;
    ASSERT_TRUE(context.HasContext());
    std::vector<TRung> tried;
    for (const std::vector<int>& list : TFakeGlx::Tried)
        tried.push_back(RungOf(list));
    EXPECT_EQ(tried, c.Expected);
    ASSERT_NE(context.FBConfig(), nullptr) << "the configuration path found one";
    // IntAttributes ends in a zero while the logged lists do not; RungOf reads both alike.
    EXPECT_EQ(RungOf(context.IntAttributes()), c.Expected.back());
    EXPECT_EQ(ClearAndRead(0, 1, 0)[1], 255) << "the context renders";
}

INSTANTIATE_TEST_SUITE_P(Rungs, GLXLadder, ::testing::ValuesIn(kLadderCases),
                         [](const ::testing::TestParamInfo<TLadderCase>& AInfo) { return AInfo.param.Name; });

TEST_F(GLXContextTest, NoConfigurationAtAnyRungFallsBackToTheLegacyVisual) {
    TFakeGlx fake;
    TFakeGlx::Accept = [](const std::vector<int>&) { return false; };
    Form->Show();
    TGLXContext& context = *Control->Context;
    ASSERT_TRUE(context.HasContext());
    // The same four rungs as in the caveat case above, each refused, before the legacy path is
    // taken.
    EXPECT_EQ(TFakeGlx::Tried.size(), 4u);
    EXPECT_EQ(context.FBConfig(), nullptr);
    EXPECT_EQ(ClearAndRead(0, 0, 1)[2], 255);
}

TEST_F(GLXContextTest, SampleBufferWalkTakesTheFirstConfigurationWithoutThem) {
    struct TWalk {
        std::vector<int> SampleBuffers;
        size_t Taken;
    };
    // For {1, 1, 0, 0} the first entry without sample buffers is index 2, and for {0, 1} it is
    // index 0. In {1, 1, 1} none is without them, so the walk ends on the last, index 2.
    for (const TWalk& walk : {TWalk{{1, 1, 0, 0}, 2}, TWalk{{0, 1}, 0}, TWalk{{1, 1, 1}, 2}}) {
        TFakeGlx fake;
        TFakeGlx::Multisample = true;
        TFakeGlx::SampleBuffers = walk.SampleBuffers;
        // Replaces the form SetUp made, or the null left by the previous round, so each script
        // gets a new control and context. The old form takes its control with it, hence the new
        // Control right after.
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(0, 0, 64, 48);
        Control = new TGLProbeControl(Form.get());
        Control->SetParent(Form.get());
        Control->SetAlign(TAlign::alClient);
        Form->Show();
        TGLXContext& context = *Control->Context;
        ASSERT_TRUE(context.HasContext());
        // Fatal, because the next check indexes Returned with walk.Taken.
        ASSERT_GE(TFakeGlx::Returned.size(), walk.SampleBuffers.size())
            << "Mesa offers enough configurations";
        EXPECT_EQ(context.FBConfig(), TFakeGlx::Returned[walk.Taken])
            << "sample buffers " << ::testing::PrintToString(walk.SampleBuffers);
        EXPECT_EQ(AttributeValue(context.IntAttributes(), GLX_SAMPLE_BUFFERS_ARB), -1)
            << "aaDefault asks nothing of sample buffers";
        // Frees the form while this round's fake is still installed; the fake itself goes at the
        // end of the loop body. TearDown then resets a form that is already null.
        Form.reset();
    }
}

} // namespace vorlgl
