/*
 * Drives a real form on an X server and checks what its handlers, its child control and the server
 * itself report. The fixture puts one recording control, filling the form, on the form it makes;
 * tests then show the form, send synthetic input or X requests, and pump the event loop until a
 * counter changes. Where nothing is supposed to happen, they pump for a while and check that the
 * counter stood still. The last two tests instead run platform start-up in child processes,
 * because it ends the process when it fails.
 */
#include <gtest/gtest.h>

#include "display/display_helpers.h"
#include "display/private_x_server.h"
#include "display/saver_process.h"
#include "display/viewer_fixture.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/x11/monitors.h"
#include "support/fake_property_reader.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vorlgl;
using namespace vorlgl::testing;

namespace {

/// A control that records what reaches its handlers.
class TProbeControl : public TWinControl {
public:
    // The log is kept by reference, so several controls write into one vector and the order of
    // events between them can be compared. The vector has to outlive the controls.
    explicit TProbeControl(TComponent* AOwner, std::vector<std::string>& ALog, std::string AName)
        : TWinControl(AOwner), FLog(ALog), FName(std::move(AName)) {}
    int Paints = 0;
    int Sizes = 0;

protected:
    void Paint() override {
        ++Paints;
        FLog.push_back(FName + ":paint");
    }
    void WMSize(TMessage& AMessage) override {
        TWinControl::WMSize(AMessage);
        ++Sizes;
    }
    // Asks the server before the inherited handler runs, so the entry tells whether the X window
    // was still there when the message arrived.
    void WMDestroy(TMessage& AMessage) override {
        FLog.push_back(FName + ":destroy exists=" + (WindowExists() ? "yes" : "no"));
        TWinControl::WMDestroy(AMessage);
    }

private:
    // Clears any earlier error first; otherwise a leftover one would make a living window look
    // gone.
    bool WindowExists() {
        XWindowAttributes attributes;
        ClearXError();
        const Status ok = XGetWindowAttributes(XDisplay(), Handle(), &attributes);
        return ok && SyncAndGetXError() == 0;
    }
    std::vector<std::string>& FLog;
    std::string FName;
};

class FormTest : public FormFixture {
protected:
    // The rest of the set-up dereferences Form, so a fatal failure while making it has to stop
    // here.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeForm(320, 240));
        Form->SetCaption("Marlo ScreenSaver");
        Viewer = new TProbeControl(Form.get(), Log, "viewer");
        Viewer->SetParent(Form.get());
        Viewer->SetAlign(TAlign::alClient);
        Form->OnActivate = [this](TObject*) { ++Activations; };
    }
    // Activation stands for "shown and focused". Tests that send keys or translate viewer
    // coordinates call this first, since they need live windows.
    void ShowAndWait() {
        ShowUntil([&] { return Activations > 0; }, "the shown form is activated");
    }
    /// Root coordinates of a point inside the viewer.
    void ViewerPoint(int AX, int AY, int& ARootX, int& ARootY) {
        // Synthetic pointer motion takes root coordinates. The point may also lie outside the
        // viewer, as the click test uses it.
        Window child;
        XTranslateCoordinates(XDisplay(), Viewer->Handle(), RootWindow(XDisplay(), XScreen()), AX, AY,
                              &ARootX, &ARootY, &child);
    }

    TProbeControl* Viewer = nullptr;
    std::vector<std::string> Log;
    int Activations = 0;
};

// Returns an empty list when the property is absent or cannot be read, so callers check the size
// before they index.
std::vector<long> LongProperty(Window AWindow, const char* AName) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(XDisplay(), AWindow, XAtom(AName), 0, 64, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Xlib hands back 32-bit property items as an array of C long, even where long has 64
        // bits; reading them as 32-bit integers would give wrong values there.
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
        XFree(data);
    }
    return values;
}

} // namespace

TEST_F(FormTest, BorderlessFullScreenWindowOnThePrimaryMonitorActivatesOnceWhenMapped) {
    ShowAndWait();
    // Leaves time for a second, unwanted activation to arrive before the count is checked.
    PumpFor(50);
    EXPECT_EQ(Activations, 1);
    EXPECT_TRUE(Form->Active());
    const Window window = Form->Handle();
    const std::vector<long> motif = LongProperty(window, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    // Item 0 holds the flags, and its bit of value 2 says that item 2, the decorations, is to be
    // obeyed. Only that bit is tested, so other flags may be set as well.
    EXPECT_EQ(motif[0] & 2, 2) << "decorations flag";
    EXPECT_EQ(motif[2], 0) << "no decorations";
    const std::vector<long> state = LongProperty(window, "_NET_WM_STATE");
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(static_cast<Atom>(state[0]), XAtom("_NET_WM_STATE_FULLSCREEN"));

    // Sized to the screen as the main window's creation handler does.
    const TMonitorRect primary = PrimaryMonitorRect();
    EXPECT_EQ(vorlgl::Screen->Width(), primary.Width);
    EXPECT_EQ(vorlgl::Screen->Height(), primary.Height);
    Form->SetBounds(0, 0, vorlgl::Screen->Width(), vorlgl::Screen->Height());
    XSync(XDisplay(), False);
    XWindowAttributes attributes;
    XGetWindowAttributes(XDisplay(), window, &attributes);
    Window child;
    int rootX = 0, rootY = 0;
    // The window's own x and y are relative to its parent, which a window manager may have
    // replaced with a frame; only translated coordinates tell the place on the screen.
    XTranslateCoordinates(XDisplay(), window, attributes.root, 0, 0, &rootX, &rootY, &child);
    EXPECT_EQ(rootX, primary.Left);
    EXPECT_EQ(rootY, primary.Top);
    EXPECT_EQ(attributes.width, primary.Width);
    EXPECT_EQ(attributes.height, primary.Height);
    // The aligned child follows at once, with a WM_SIZE of its own.
    EXPECT_EQ(Viewer->Width(), primary.Width);
    EXPECT_EQ(Viewer->Height(), primary.Height);
    // Asks the server too, since the control's own fields could be right while its X window kept
    // the old size.
    XGetWindowAttributes(XDisplay(), Viewer->Handle(), &attributes);
    EXPECT_EQ(attributes.width, primary.Width);
    EXPECT_EQ(attributes.height, primary.Height);
}

TEST_F(FormTest, ColourAndFontColourTakeEveryStoredColourForm) {
    // The form reads its colours with the scene buffer's reader: names, system colours, integers.
    struct TCase {
        TStoredValueKind Kind;
        const char* Ident;
        int64_t Integer;
        TColor Expected;
    };
    // Colours are stored as blue, green, red from the high byte down, so navy is 0x800000. System
    // colours keep their 0xFF high byte instead of being resolved to a shade. The last case
    // arrives as the positive 64-bit number 4278190095, above the signed 32-bit range, and must
    // still become clBtnFace.
    for (const TCase& c : {TCase{TStoredValueKind::Ident, "clNavy", 0, 0x800000},
                           TCase{TStoredValueKind::Ident, "clMoneyGreen", 0, 0xC0DCC0},
                           TCase{TStoredValueKind::Ident, "clInfoBk", 0, static_cast<TColor>(0xFF000018)},
                           TCase{TStoredValueKind::Integer, "", 12632256, 0xC0C0C0},
                           TCase{TStoredValueKind::Integer, "", 0xFF00000F, clBtnFace}}) {
        test::TFakePropertyReader reader;
        reader.Kind = c.Kind;
        reader.Ident = c.Ident;
        reader.Integer = c.Integer;
        ASSERT_TRUE(Form->ReadProperty("Color", reader));
        EXPECT_EQ(Form->Color(), c.Expected) << c.Ident << c.Integer;
        ASSERT_TRUE(test::ReadPropertyPath(Form.get(), "Font.Color", reader));
        EXPECT_EQ(Form->Font().Color, c.Expected) << c.Ident << c.Integer;
    }
    test::TFakePropertyReader unknown;
    unknown.Ident = "clPlaid";
    EXPECT_THROW(Form->ReadProperty("Color", unknown), EReadError);
}

TEST_F(FormTest, ActivatesAgainOnlyAfterLosingTheFocus) {
    ShowAndWait();
    Display* display = XDisplay();
    const Window other = XCreateSimpleWindow(display, RootWindow(display, XScreen()), 0, 0, 10, 10, 0, 0, 0);
    // The server refuses the focus to a window that is not viewable, so this one is mapped well
    // before it is given the focus.
    XMapWindow(display, other);
    XSync(display, False);
    PumpFor(30);
    XSetInputFocus(display, Form->Handle(), RevertToParent, CurrentTime);
    PumpFor(30);
    EXPECT_EQ(Activations, 1) << "regaining focus it never lost is no activation";
    int deactivations = 0;
    Form->OnDeactivate = [&](TObject*) { ++deactivations; };
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return !Form->Active(); }));
    EXPECT_EQ(deactivations, 1);
    XSetInputFocus(display, Form->Handle(), RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return Activations == 2; }));
    XDestroyWindow(display, other);
}

TEST_F(FormTest, CharacterKeysReachTheFormAndOtherKeysDoNot) {
    std::string typed;
    Form->OnKeyPress = [&](TObject* Sender, char& Key) {
        EXPECT_EQ(Sender, Form.get());
        typed += Key;
    };
    int viewerKeys = 0;
    Viewer->OnKeyPress = [&](TObject*, char&) { ++viewerKeys; };
    ShowAndWait();
    int x, y;
    // X reports a key to the window under the pointer when that window lies inside the focused
    // one. With the pointer over the viewer, the test shows that the form still gets the
    // character.
    ViewerPoint(10, 10, x, y);
    FakeMotion(x, y);
    // These keys produce no character, so nothing may be typed. Return, further down, does produce
    // one, a carriage return.
    for (KeySym key : {XK_Shift_L, XK_Control_L, XK_Left, XK_F1})
        FakeKey(key);
    PumpFor(50);
    EXPECT_EQ(typed, "");
    FakeKey(XK_a);
    FakeKey(XK_Return);
    ASSERT_TRUE(PumpUntil([&] { return typed.size() == 2; }));
    EXPECT_EQ(typed, "a\r");
    EXPECT_EQ(viewerKeys, 0) << "the viewer is not the active control";
}

TEST_F(FormTest, ClickIsButtonOnePressedAndReleasedInsideTheControl) {
    int clicks = 0;
    Viewer->OnClick = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Viewer);
        ++clicks;
    };
    // At this size the points (100, 100) and (120, 130) are inside the viewer and (400, 300), used
    // for the last release, is outside.
    Form->SetBounds(0, 0, 320, 240);
    ShowAndWait();
    int x, y;
    ViewerPoint(100, 100, x, y);
    FakeMotion(x, y);
    FakeMotion(x + 20, y + 30); // moving closes nothing
    FakeButton(3, true);
    FakeButton(3, false);
    PumpFor(50);
    EXPECT_EQ(clicks, 0);
    FakeButton(1, true);
    FakeButton(1, false);
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    // Pressed inside, released outside: no click.
    FakeButton(1, true);
    // A button press grabs the pointer for the window that received it, so the release outside is
    // still reported to that window. The control has to judge by the release position, not by the
    // mere arrival of the event.
    int outX, outY;
    ViewerPoint(400, 300, outX, outY);
    FakeMotion(outX, outY);
    FakeButton(1, false);
    PumpFor(50);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FormTest, InvisibleCursorOverAControlWithNoCursorValue) {
    // Set before the form is shown and changed again afterwards, so the cursor must work both when
    // the window is shown and on a live one. The pointer does not move between the two checks.
    Viewer->SetCursor(crNone);
    ShowAndWait();
    int x, y;
    ViewerPoint(50, 50, x, y);
    FakeMotion(x, y);
    PumpFor(20);
    EXPECT_FALSE(vorlgl::testing::PointerVisible());
    Viewer->SetCursor(crDefault);
    XSync(XDisplay(), False);
    EXPECT_TRUE(vorlgl::testing::PointerVisible());
}

TEST_F(FormTest, ExposuresAndInvalidationsCoalesceIntoOnePaint) {
    ShowAndWait();
    PumpFor(30);
    // The count is taken after the paints caused by showing the form have drained, so that the
    // difference below belongs to this test alone.
    const int before = Viewer->Paints;
    Viewer->Invalidate();
    Viewer->Invalidate();
    XClearArea(XDisplay(), Viewer->Handle(), 0, 0, 10, 10, True); // a real Expose
    XSync(XDisplay(), False);
    // Comes after the synced Expose, so requests of both kinds are pending, in mixed order, when
    // the loop runs again.
    Viewer->Invalidate();
    PumpFor(50);
    EXPECT_EQ(Viewer->Paints, before + 1);
}

TEST_F(FormTest, DestructionRunsHooksThenParentBeforeChildWhileWindowsExist) {
    ShowAndWait();
    // Both ids are saved now because the checks after the destruction still need them.
    const TWindowHandle formWindow = Form->Handle();
    const TWindowHandle viewerWindow = Viewer->Handle();
    const int hook = AddWindowDestroyHook([&](TWindowHandle AWindow) {
        Log.push_back(std::string("hook:") + (AWindow == formWindow ? "form" : "other") +
                      (IsWindowOrDescendant(AWindow, viewerWindow) ? " holds viewer" : ""));
    });
    // Owned by the form but placed inside the viewer: the expected order, viewer before second,
    // therefore follows the parents and not the owners.
    auto* formProbe = new TProbeControl(Form.get(), Log, "second");
    formProbe->SetParent(Viewer);
    XSync(XDisplay(), False);
    Log.clear();
    Form->DestroyHandle();
    RemoveWindowDestroyHook(hook);
    // A single hook entry is expected, for the form. It comes first, while the viewer's window is
    // still a descendant, so a hook can clean up for everything inside the window.
    EXPECT_EQ(Log, (std::vector<std::string>{"hook:form holds viewer", "viewer:destroy exists=yes",
                                             "second:destroy exists=yes"}));
    EXPECT_FALSE(Viewer->HandleAllocated());
    EXPECT_EQ(TWinControl::FindControl(viewerWindow), nullptr);
    // Without this, an older error could pass for the one that the request on the destroyed window
    // must raise.
    ClearXError();
    XWindowAttributes attributes;
    XGetWindowAttributes(XDisplay(), viewerWindow, &attributes);
    EXPECT_NE(SyncAndGetXError(), 0u) << "the X window is gone";
}

TEST_F(FormTest, WindowManagerCloseRequestOnTheMainFormEndsTheLoop) {
    ASSERT_EQ(Application->MainForm(), Form.get());
    int ticks = 0;
    // Run does not return until the loop ends, so the close request has to come from inside it.
    // The ticker posts itself a new message on every tick, and the fifth one sends the request.
    // More ticks may follow before the event is read, hence the check for at least five.
    TUtilityWindow ticker([&](TMessage&) {
        if (++ticks == 5) {
            // What a window manager sends when the user closes the window.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = Form->Handle();
            event.xclient.message_type = XAtom("WM_PROTOCOLS");
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(XAtom("WM_DELETE_WINDOW"));
            // With an empty event mask the server delivers the event to the client that created
            // the window, here this process.
            XSendEvent(XDisplay(), Form->Handle(), False, NoEventMask, &event);
            XFlush(XDisplay());
        }
        Application->PostMessage(&ticker, WM_USER);
    });
    Application->PostMessage(&ticker, WM_USER);
    Application->Run(); // shows the main form
    EXPECT_TRUE(Application->Terminated());
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(Activations, 1);
}

// Only the main form's closing ends the application; any other form is just hidden.
TEST_F(FormTest, SecondFormIsHiddenByCloseAndTheLoopGoesOn) {
    TForm second(nullptr);
    second.SetBounds(10, 10, 50, 50);
    second.Show();
    XSync(XDisplay(), False);
    second.Close();
    EXPECT_FALSE(second.Visible());
    EXPECT_FALSE(Application->Terminated());
}

// Environment failures: one line on standard error and exit status 1, never a crash. Each case runs
// in a fresh process, because the connection is opened once per process.
TEST(PlatformEnvironmentDeathTest, NoDisplayOrUnreachableServerEndsWithOneLine) {
    // This style runs the test binary anew for the child, where a plain fork would inherit a
    // connection that earlier tests had opened. The patterns are anchored at both ends, so further
    // output on standard error fails the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            InitializePlatform();
        },
        ::testing::ExitedWithCode(1), "^vorlgl: no X display: DISPLAY is not set\n$");
    // The child runs the test body again and picks its number afresh, so the pattern below accepts
    // any number.
    const std::string unreachable = ":" + std::to_string(FreeDisplayNumber());
    EXPECT_EXIT(
        {
            setenv("DISPLAY", unreachable.c_str(), 1);
            InitializePlatform();
        },
        ::testing::ExitedWithCode(1), "^vorlgl: cannot open the X display :[0-9]+\n$");
}

// The server here can be reached, so start-up gets past the connection and must stop at the check
// for GLX.
TEST(PlatformEnvironmentDeathTest, DisplayWithoutGlxEndsWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The server lives inside the dying process and goes with its static objects at exit, so nothing
    // outlives the test.
    EXPECT_EXIT(
        {
            static TPrivateXServer server(false);
            setenv("DISPLAY", server.Name().c_str(), 1);
            InitializePlatform();
        },
        ::testing::ExitedWithCode(1),
        "^vorlgl: the X display :[0-9]+ does not offer OpenGL \\(no GLX extension\\)\n$");
}
