#pragma once
// The screen saver's one window: built from the scene description, it covers the primary screen,
// photographs the desktop, hands the picture to the sprite, turns the star and closes on a
// character key or a click. Run as a screen-saver hack it draws on a window it is given, or in a
// decorated window of its own, and leaves keys and clicks alone.

#include "base/command_line.h"
#include "base/timer.h"
#include "image_control.h"
#include "platform/forms.h"

#include <any>
#include <exception>
#include <memory>
#include <string>

namespace vorlgl {

class TGLBaseSceneObject;
class TGLCustomSceneObject;
class TGLSceneViewer;
class TGLScene;
class TGLCadencer;
class TStartupHandOff;

/// Main window of the saver; every component of the description is owned by it.
class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;
    VORLGL_CLASS_NAME(TForm1)

    /// Reads the description into this form: components, references, load completion, OnCreate. Full
    /// screen on X11, the desktop is photographed first and its hand-off to the sprite starts on a thread
    /// of its own, so that it runs while the viewer makes its rendering context; FormCreate and the first
    /// FormActivate then take what it made.
    void LoadDescription(std::string_view AText);

    /// How the scene is shown; chosen before LoadDescription. smStandalone (the default): the
    /// full-screen form. smHackWindow: the viewer draws on AHostWindow, which the form adopts
    /// without making a window of its own. smOwnWindow: a decorated window of its own, 1024x768 at
    /// most. In both hack modes the picture is what the image helper paints as the user's image
    /// settings allow (the desktop only when they do), and the placeholder picture when the helper
    /// is missing, fails or is too slow. Both hack modes keep the pointer, leave keys and clicks to
    /// whoever owns the screen, and end only through Close (a signal, the window manager, or the
    /// adopted window's destruction).
    void SetSaverMode(TSaverMode AMode, TWindowHandle AHostWindow = 0);

    /// Waits for what start-up left running (the scaling of the capture for its texture, which the first
    /// frame's upload may already have waited for) and lets go of it; once the first frame is drawn.
    void FinishStartup();
    TSaverMode SaverMode() const { return FSaverMode; }

    // The components the handlers use, set once the description is loaded.
    TImage* Image1 = nullptr;
    TGLSceneViewer* GLSceneViewer1 = nullptr;
    TGLScene* GLScene1 = nullptr;
    TGLCadencer* GLCadencer1 = nullptr;
    TGLCadencer* GLCadencer2 = nullptr;
    TTimer* Timer1 = nullptr;
    TGLCustomSceneObject* Sprite1 = nullptr;
    TGLBaseSceneObject* DummyCube2 = nullptr;

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void GLSceneViewer1Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void GLCadencer1Progress(TObject* Sender, double deltaTime, double newTime);

    std::any FindMethod(const std::string& AName) const override;
    void Loaded() override;
    /// Windowed controls of the description become child windows of the form.
    bool AcceptStreamedChild(TComponent* AChild) override;
    VORLGL_PROPERTIES

    /// Where FormCreate takes the desktop picture from; by default the primary monitor of the root
    /// window, in the hack modes the image helper. A bitmap left empty means
    /// there is none, and the sprite keeps the placeholder picture of the description.
    std::function<void(TBitmap&)> CaptureDesktopPicture;

    /// Polled while the capture waits for the image helper or a desktop service (the portal on
    /// Wayland): true gives up the wait (the saver is being stopped).
    std::function<bool()> StopRequested;

private:
    template <typename T>
    T* Field(const char* AName) const;
    bool RunsAsHack() const { return FSaverMode != TSaverMode::smStandalone; }

    TSaverMode FSaverMode = TSaverMode::smStandalone;
    TWindowHandle FHostWindow = 0;
    // The capture taken before the description was read: done (also when it gave no picture), what
    // taking it raised, for FormCreate; its hand-off under way, whose picture FormCreate takes, and the
    // scaling after it, until FinishStartup; whether the first FormActivate finds the picture handed over.
    bool FEarlyCaptureTaken = false;
    std::exception_ptr FEarlyCaptureFailure;
    std::unique_ptr<TStartupHandOff> FStartupHandOff;
    bool FHandedOverAhead = false;
};

/// The program-wide main window, set before its creation handler runs.
extern TForm1* Form1;

/// Registers the component classes the scene description names beyond the platform's and the timing
/// layer's, which the platform's initialisation registers (call it after InitializePlatform).
void RegisterApplicationClasses();

} // namespace vorlgl
