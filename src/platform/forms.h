#pragma once
// Top-level forms and the screen: a borderless full-screen window on the primary monitor with the
// creation, activation and key-press events of a form, and the primary monitor's size.

#include "platform/controls.h"
#include "texture/color.h"

#include <cstdint>
#include <string>

namespace vorlgl {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

/// The font a form stores; kept for the scene description, nothing is drawn with it.
class TFont : public TPersistent {
public:
    VORLGL_CLASS_NAME(TFont)
    VORLGL_PROPERTIES

    std::string Charset = "DEFAULT_CHARSET";
    TColor Color = clWindowText;
    int Height = -11;
    std::string Name = "MS Sans Serif";
    std::vector<std::string> Style;
};

/// A top-level window. With BorderStyle bsNone it has no decorations (Motif hints) and asks for the
/// full-screen state (EWMH); Left and Top count from the primary monitor's top-left corner.
/// The first form created is the application's main form: closing it ends the message loop.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    VORLGL_CLASS_NAME(TForm)

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& AValue);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    /// Takes effect when the window is next created.
    void SetBorderStyle(TFormBorderStyle AValue) { FBorderStyle = AValue; }
    /// Windows colour value of the form's background (clBtnFace by default).
    TColor Color() const { return FColor; }
    void SetColor(TColor AValue) { FColor = AValue; }
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool AValue) { FKeyPreview = AValue; }
    TFont& Font() { return FFont; }

    /// The child control that receives key presses; null: the form itself.
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* AControl);
    /// True between an activation and the next loss of the input focus.
    bool Active() const { return FActive; }

    /// Runs OnCreate; whoever builds the form calls it once everything is loaded. An exception from
    /// the handler is reported through the application and creation goes on.
    void DoCreate();
    /// Closes the form: the main form ends the application's loop, any other form is hidden.
    void Close();

    TNotifyEvent OnCreate;
    /// The form became active: when first mapped, and again whenever it regains the input focus.
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    VORLGL_PROPERTIES

protected:
    TWindowHandle ParentWindow() override;
    void WindowOrigin(int& AX, int& AY) override;
    void CreateParams(TCreateParams& AParams) override;
    void InitializeWindow() override;
    void Notification(TComponent* AComponent, TOperation AOperation) override;

    void HandleMapped() override;
    void HandleFocus(bool AIn) override;
    void HandleCloseRequest() override;
    void HandleConfigure(int AWidth, int AHeight) override;
    TWinControl* KeyTarget() override;
    /// Makes the form active and runs OnActivate, unless it is active already.
    void Activate();

private:
    std::string FCaption;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    TColor FColor = clBtnFace;
    bool FKeyPreview = false;
    TFont FFont;
    TWinControl* FActiveControl = nullptr;
    bool FMappedOnce = false;
    bool FActive = false;
};

/// The screen as the program sees it: the primary monitor.
class TScreen {
public:
    /// Width and height of the primary monitor in pixels.
    int Width() const;
    int Height() const;
};

/// The process-wide screen.
extern TScreen* const Screen;

} // namespace vorlgl
