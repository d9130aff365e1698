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

bool TFont::ReadProperty(const std::string& AName, TPropertyReader& AReader) {
    if (AName == "Charset")
        Charset = AReader.ReadIdent();
    else if (AName == "Color")
        Color = ReadColorValue(AReader);
    else if (AName == "Height")
        Height = static_cast<int>(AReader.ReadInteger());
    else if (AName == "Name")
        Name = AReader.ReadString();
    else if (AName == "Style")
        Style = AReader.ReadSet();
    else
        return false;
    return true;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    SetVisible(false);
    if (!Application->MainForm())
        Application->SetMainForm(this, [this] { Show(); });
}

TForm::~TForm() {
    // While the form is still a form: its descendants hear of the destruction through their own handlers.
    try {
        DestroyHandle();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

void TForm::SetCaption(const std::string& AValue) {
    FCaption = AValue;
    if (HandleAllocated())
        InitializeWindow();
}

void TForm::SetActiveControl(TWinControl* AControl) {
    if (AControl == FActiveControl)
        return;
    if (FActiveControl)
        RemoveFreeNotification(FActiveControl);
    FActiveControl = AControl;
    if (FActiveControl)
        FreeNotification(FActiveControl);
}

void TForm::Notification(TComponent* AComponent, TOperation AOperation) {
    TWinControl::Notification(AComponent, AOperation);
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
    AX = monitor.Left + Left();
    AY = monitor.Top + Top();
}

void TForm::CreateParams(TCreateParams& AParams) {
    TWinControl::CreateParams(AParams);
    AParams.Opaque = false;
}

void TForm::InitializeWindow() {
    TScreenArea placement;
    WindowOrigin(placement.Left, placement.Top);
    placement.Width = Width();
    placement.Height = Height();
    NativeWindows().DescribeTopLevel(
        Handle(), FCaption, Application->Title().empty() ? std::string("vorlgl") : Application->Title(),
        FBorderStyle == TFormBorderStyle::bsNone, placement);
}

TWinControl* TForm::KeyTarget() {
    return FActiveControl ? FActiveControl : this;
}

void TForm::HandleMapped() {
    if (FMappedOnce)
        return;
    FMappedOnce = true;
    // A bare X server without a window manager moves no focus by itself: take it, so that key
    // presses reach the form.
    NativeWindows().TakeFocus(Handle());
    Activate();
}

void TForm::HandleFocus(bool AIn) {
    if (AIn) {
        if (FMappedOnce)
            Activate();
    } else if (FActive) {
        FActive = false;
        if (OnDeactivate)
            OnDeactivate(this);
    }
}

void TForm::Activate() {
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
    UpdateSize(AWidth, AHeight);
}

bool TForm::ReadProperty(const std::string& AName, TPropertyReader& AReader) {
    if (AName == "Caption")
        SetCaption(AReader.ReadString());
    else if (AName == "BorderStyle")
        SetBorderStyle(
            ReadEnum<TFormBorderStyle>(AReader, {{"bsNone", TFormBorderStyle::bsNone},
                                                 {"bsSingle", TFormBorderStyle::bsSingle},
                                                 {"bsSizeable", TFormBorderStyle::bsSizeable},
                                                 {"bsDialog", TFormBorderStyle::bsDialog},
                                                 {"bsToolWindow", TFormBorderStyle::bsToolWindow},
                                                 {"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin}}));
    else if (AName == "Color")
        SetColor(ReadColorValue(AReader));
    else if (AName == "KeyPreview")
        SetKeyPreview(AReader.ReadBoolean());
    else if (AName == "OnCreate")
        OnCreate = ReadEvent<TNotifyEvent>(AReader);
    else if (AName == "OnActivate")
        OnActivate = ReadEvent<TNotifyEvent>(AReader);
    else if (AName == "OnDeactivate")
        OnDeactivate = ReadEvent<TNotifyEvent>(AReader);
    else if (AName == "OldCreateOrder")
        AReader.ReadBoolean(); // creation always runs after loading
    else if (AName == "PixelsPerInch" || AName == "TextHeight")
        AReader.ReadInteger(); // design-time metrics
    else
        return TWinControl::ReadProperty(AName, AReader);
    return true;
}

TPersistent* TForm::PublishedObject(const std::string& AName) {
    if (AName == "Font")
        return &FFont;
    return TWinControl::PublishedObject(AName);
}

} // namespace vorlgl
