/*
 * Implements top-level forms on the native window layer, together with the screen object and the
 * property tables through which forms and fonts are loaded. A form's window is described to the
 * window system by InitializeWindow, which gathers caption, title, border and placement in one
 * call. Window events come in through the Handle methods: the first mapping and later focus
 * changes drive FActive, which pairs OnActivate with OnDeactivate. FActiveControl picks the
 * receiver of key presses and is cleared by Notification when that control goes away.
 */
#include "platform/forms.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "platform/native_windows.h"
#include "texture/color.h"

namespace vorlgl {

namespace {

TScreen GScreen;

} // namespace

TScreen* const Screen = &GScreen;

int TScreen::Width() const {
    return NativeWindows().PrimaryScreen().Width;
}

int TScreen::Height() const {
    return NativeWindows().PrimaryScreen().Height;
}

const TPropertyTable& TFont::StaticProperties() {
    // Built on the first call and shared from then on. The default texts repeat the initial values
    // of the fields in the class, so a change to one needs the same change to the other.
    static const TPropertyTable table(
        {&NoProperties()},
        {Property("Charset", TPropertyKind::Enum, "DEFAULT_CHARSET",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TFont>(AObject).Charset = AReader.ReadIdent();
                  }),
         Property("Color", TPropertyKind::Color, "clWindowText",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TFont>(AObject).Color = ReadColorValue(AReader);
                  }),
         Property("Height", TPropertyKind::Integer, "-11",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // The reader's integer is narrowed to int; a negative height such as -11 is
                      // kept as it is.
                      As<TFont>(AObject).Height = static_cast<int>(AReader.ReadInteger());
                  }),
         Property("Name", TPropertyKind::String, "'MS Sans Serif'",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TFont>(AObject).Name = AReader.ReadString();
                  }),
         Property("Style", TPropertyKind::Set, "[]", [](TPersistent& AObject, TPropertyReader& AReader) {
             As<TFont>(AObject).Style = AReader.ReadSet();
         })});
    return table;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    // A form starts hidden; it appears only through a later Show.
    SetVisible(false);
    // Only a form built while there is no main form registers itself. The callback captures this,
    // so it may be run only while the form lives.
    if (!Application->MainForm())
        Application->SetMainForm(this, [this] { Show(); });
}

TForm::~TForm() {
    // While the form is still a form: its descendants hear of the destruction through their own handlers.
    try {
        // Done here and not left to the base destructor, because by then virtual calls would no
        // longer reach TForm's overrides. An exception must not leave a destructor, as that would
        // end the process, so it is reported instead.
        DestroyHandle();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

void TForm::SetCaption(const std::string& AValue) {
    FCaption = AValue;
    // Without a window only the text is stored, and InitializeWindow reads FCaption itself. With
    // one, the whole description is sent again, placement included.
    if (HandleAllocated())
        InitializeWindow();
}

void TForm::SetActiveControl(TWinControl* AControl) {
    if (AControl == FActiveControl)
        return;
    // The old control's notification is withdrawn before the new one is requested, so the form
    // stays registered only with the control it points to.
    if (FActiveControl)
        RemoveFreeNotification(FActiveControl);
    FActiveControl = AControl;
    if (FActiveControl)
        FreeNotification(FActiveControl);
}

void TForm::Notification(TComponent* AComponent, TOperation AOperation) {
    TWinControl::Notification(AComponent, AOperation);
    // Without this, KeyTarget would go on handing out a pointer to a destroyed control.
    if (AOperation == TOperation::opRemove && AComponent == FActiveControl)
        FActiveControl = nullptr;
}

void TForm::DoCreate() {
    if (!OnCreate)
        return;
    try {
        OnCreate(this);
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

void TForm::Close() {
    // The main form is not hidden here; ending the message loop is all that closing it does. Other
    // forms stay alive and can be shown again.
    if (Application->MainForm() == this)
        Application->Terminate();
    else
        Hide();
}

TWindowHandle TForm::ParentWindow() {
    return NativeWindows().TopLevelParent();
}

void TForm::WindowOrigin(int& AX, int& AY) {
    const TScreenArea monitor = NativeWindows().PrimaryScreen();
    // Left and Top are relative to the primary monitor: with the monitor at 1920 and Left at 10,
    // the window goes to 1930.
    AX = monitor.Left + Left();
    AY = monitor.Top + Top();
}

void TForm::CreateParams(TCreateParams& AParams) {
    TWinControl::CreateParams(AParams);
    // Set after the inherited call so that this value is the one that stands.
    AParams.Opaque = false;
}

void TForm::InitializeWindow() {
    TScreenArea placement;
    // WindowOrigin fills in the position, so the description uses the same monitor offset as any
    // other caller of it.
    WindowOrigin(placement.Left, placement.Top);
    placement.Width = Width();
    placement.Height = Height();
    // Needs an existing window. An empty application title is replaced by a fixed name, and of the
    // border styles only bsNone makes a difference here.
    NativeWindows().DescribeTopLevel(
        Handle(), FCaption, Application->Title().empty() ? std::string("vorlgl") : Application->Title(),
        FBorderStyle == TFormBorderStyle::bsNone, placement);
}

TWinControl* TForm::KeyTarget() {
    // With no active control the form receives the keys itself, so the result is never null.
    return FActiveControl ? FActiveControl : this;
}

void TForm::HandleMapped() {
    // Later mappings, such as showing the form again after Hide, do nothing here; activation then
    // depends on HandleFocus.
    if (FMappedOnce)
        return;
    // Set before the focus is taken, so that a focus event handled from here on already counts.
    FMappedOnce = true;
    // Where nothing moves the focus by itself (a bare X server without a window manager), take it,
    // so that key presses reach the form.
    NativeWindows().TakeFocus(Handle());
    Activate();
}

void TForm::HandleFocus(bool AIn) {
    if (AIn) {
        // Focus gained before the first mapping is ignored, so OnActivate does not run for a
        // window that has not been mapped. HandleMapped makes up for it.
        if (FMappedOnce)
            Activate();
    } else if (FActive) {
        // Cleared before the handler runs, so OnDeactivate already sees Active() as false. A focus
        // loss while inactive raises no event.
        FActive = false;
        if (OnDeactivate)
            OnDeactivate(this);
    }
}

void TForm::Activate() {
    // Mapping and the focus event that follows it both lead here; this test keeps OnActivate to
    // one run per activation. The flag is set before the handler, so a nested call returns at
    // once.
    if (FActive)
        return;
    FActive = true;
    if (OnActivate)
        OnActivate(this);
}

void TForm::HandleCloseRequest() {
    Close();
}

void TForm::HandleConfigure(int AWidth, int AHeight) {
    // Only the size is taken over; Left and Top keep their values.
    UpdateSize(AWidth, AHeight);
}

const TPropertyTable& TForm::StaticProperties() {
    // Extends the table of TWinControl. Entries for design-time values still read them, which
    // moves the reader past them, and drop the result. Font hands out the form's own FFont, so its
    // properties are stored straight into that member.
    static const TPropertyTable table(
        {&TWinControl::StaticProperties()},
        {Property("Caption", TPropertyKind::String, "''",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TForm>(AObject).SetCaption(AReader.ReadString());
                  }),
         Property("BorderStyle", TPropertyKind::Enum, "bsSizeable",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Each enumerator needs its name in this list; one added to TFormBorderStyle
                      // has to be added here as well.
                      As<TForm>(AObject).SetBorderStyle(ReadEnum<TFormBorderStyle>(
                          AReader, {{"bsNone", TFormBorderStyle::bsNone},
                                    {"bsSingle", TFormBorderStyle::bsSingle},
                                    {"bsSizeable", TFormBorderStyle::bsSizeable},
                                    {"bsDialog", TFormBorderStyle::bsDialog},
                                    {"bsToolWindow", TFormBorderStyle::bsToolWindow},
                                    {"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin}}));
                  }),
         Property("Color", TPropertyKind::Color, "clBtnFace",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TForm>(AObject).SetColor(ReadColorValue(AReader));
                  }),
         Property("KeyPreview", TPropertyKind::Boolean, "False",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TForm>(AObject).SetKeyPreview(AReader.ReadBoolean());
                  }),
         Property("OnCreate", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TForm>(AObject).OnCreate = ReadEvent<TNotifyEvent>(AReader);
                  }),
         Property("OnActivate", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TForm>(AObject).OnActivate = ReadEvent<TNotifyEvent>(AReader);
                  }),
         Property("OnDeactivate", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TForm>(AObject).OnDeactivate = ReadEvent<TNotifyEvent>(AReader);
                  }),
         // Creation always runs after loading; the metrics are the designer's.
         DesignTimeProperty("OldCreateOrder", TPropertyKind::Boolean,
                            [](TPersistent&, TPropertyReader& AReader) { AReader.ReadBoolean(); }),
         DesignTimeProperty("PixelsPerInch", TPropertyKind::Integer,
                            [](TPersistent&, TPropertyReader& AReader) { AReader.ReadInteger(); }),
         DesignTimeProperty("TextHeight", TPropertyKind::Integer,
                            [](TPersistent&, TPropertyReader& AReader) { AReader.ReadInteger(); }),
         ObjectProperty("Font",
                        [](TPersistent& AObject) -> TPersistent* { return &As<TForm>(AObject).FFont; })});
    return table;
}

} // namespace vorlgl
