#include "main_form.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "capture_handoff.h"
#include "effects/effects_module.h"
#include "gl/gl_api.h"
#include "objects/objects_module.h"
#include "platform/native_windows.h"
#include "platform/scene_viewer.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "startup_handoff.h"
#include "stream/class_registry.h"
#include "stream/text_reader.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"
#include "texture/material.h"
#include "texture/texture.h"
#include "texture/texture_image.h"
#include "timing/cadencer.h"

#include <algorithm>
#include <utility>

namespace vorlgl {

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    Form1 = this;
    SetSaverMode(TSaverMode::smStandalone);
}

TForm1::~TForm1() {
    // Components go while the form is still whole: the viewer's context before the form's window.
    DestroyComponents();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::LoadDescription(std::string_view AText) {
    // The desktop as it is now: no window of the saver is on the screen yet (the viewer's window is
    // made with the context, and mapped only when the form is shown). Where the window system knows
    // the screen to take only once the window is, and in the hack modes, whose picture comes through
    // the daemon's helper onto a window, the capture waits for FormCreate.
    if (FSaverMode == TSaverMode::smStandalone && !NativeWindows().CapturesBeforeWindow())
        NativeWindows().PrepareCapture(StopRequested); // taken in FormCreate, before the first frame
    if (FSaverMode == TSaverMode::smStandalone && NativeWindows().CapturesBeforeWindow()) {
        FEarlyCaptureTaken = true;
        auto bitmap = std::make_unique<TBitmap>();
        try {
            CaptureDesktopPicture(*bitmap);
        } catch (...) {
            FEarlyCaptureFailure = std::current_exception(); // raised where the capture belongs
        }
        if (!FEarlyCaptureFailure && bitmap->Width() > 0 && bitmap->Height() > 0)
            FStartupHandOff = std::make_unique<TStartupHandOff>(std::move(bitmap));
    }
    ReadComponentText(this, AText);
}

void TForm1::SetSaverMode(TSaverMode AMode, TWindowHandle AHostWindow) {
    FSaverMode = AMode;
    FHostWindow = AMode == TSaverMode::smHackWindow ? AHostWindow : 0;
    std::function<void()> show = [this] { Show(); };
    switch (AMode) {
    case TSaverMode::smStandalone:
        CaptureDesktopPicture = [this](TBitmap& ABitmap) {
            NativeWindows().CaptureScreen(ABitmap, StopRequested);
        };
        break;
    case TSaverMode::smHackWindow:
        // As every image hack: the user's image settings decide, through the daemon's helper.
        CaptureDesktopPicture = [this](TBitmap& ABitmap) {
            NativeWindows().LoadHelperImage(FHostWindow, ABitmap, StopRequested);
        };
        // The viewer is on the host window from the start and the form never gets a window: running
        // activates it once, as showing it would.
        show = [this] { Activate(); };
        break;
    case TSaverMode::smOwnWindow:
        // Image hacks ask the helper in a window of their own too; the window has the size set by now.
        CaptureDesktopPicture = [this](TBitmap& ABitmap) {
            NativeWindows().LoadHelperImage(Handle(), ABitmap, StopRequested);
        };
        break;
    }
    if (Application->MainForm() == this)
        Application->SetMainForm(this, std::move(show));
}

template <typename T>
T* TForm1::Field(const char* AName) const {
    auto* field = dynamic_cast<T*>(FindComponent(AName));
    if (!field)
        throw EReadError(Format("The scene description has no %s of the expected class", AName));
    return field;
}

void TForm1::Loaded() {
    TForm::Loaded();
    Image1 = Field<TImage>("Image1");
    GLSceneViewer1 = Field<TGLSceneViewer>("GLSceneViewer1");
    GLScene1 = Field<TGLScene>("GLScene1");
    GLCadencer1 = Field<TGLCadencer>("GLCadencer1");
    GLCadencer2 = Field<TGLCadencer>("GLCadencer2");
    Timer1 = Field<TTimer>("Timer1");
    Sprite1 = Field<TGLCustomSceneObject>("Sprite1");
    DummyCube2 = Field<TGLBaseSceneObject>("DummyCube2");
    if (RunsAsHack()) {
        // The pointer belongs to whoever runs the hack: it stays visible.
        GLSceneViewer1->SetCursor(crDefault);
        GLSceneViewer1->OnAdoptedWindowLost = [this](TObject*) { Close(); };
    }
    // Without the OpenGL libraries the viewer is a plain window that never draws; the saver still
    // covers the screen and ends as usual, but says once why nothing moves.
    if (!GLSceneViewer1->OpenGLAvailable())
        Application->HandleException(EOSError("Cannot load the OpenGL libraries (" + OpenGLLibraryName +
                                              ", " + GLULibraryName + "): nothing is drawn"));
    // OnCreate runs once every component is loaded.
    DoCreate();
}

bool TForm1::AcceptStreamedChild(TComponent* AChild) {
    auto* control = dynamic_cast<TWinControl*>(AChild);
    // On a host window the viewer draws straight on it: a window of ours inside it would take the
    // keys and clicks that belong to the window's maker.
    if (FSaverMode == TSaverMode::smHackWindow && dynamic_cast<TGLSceneViewer*>(AChild))
        control->AdoptWindow(FHostWindow);
    else if (control)
        control->SetParent(this);
    return TForm::AcceptStreamedChild(AChild);
}

const TPropertyTable& TForm1::StaticProperties() {
    static const TPropertyTable table(
        {&TForm::StaticProperties()},
        {Property("BorderStyle", TPropertyKind::Enum, "bsSizeable",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      if (As<TForm1>(AObject).FSaverMode == TSaverMode::smOwnWindow)
                          AReader.ReadIdent(); // a window among others keeps its decorations
                      else
                          TForm::StaticProperties().Find("BorderStyle")->Read(AObject, AReader);
                  })});
    return table;
}

std::any TForm1::FindMethod(const std::string& AName) const {
    auto* self = const_cast<TForm1*>(this);
    if (AName == "FormCreate")
        return TNotifyEvent([self](TObject* Sender) { self->FormCreate(Sender); });
    if (AName == "FormActivate")
        return TNotifyEvent([self](TObject* Sender) { self->FormActivate(Sender); });
    if (AName == "FormKeyPress")
        return TKeyPressEvent([self](TObject* Sender, char& Key) { self->FormKeyPress(Sender, Key); });
    if (AName == "GLSceneViewer1Click")
        return TNotifyEvent([self](TObject* Sender) { self->GLSceneViewer1Click(Sender); });
    if (AName == "Timer1Timer")
        return TNotifyEvent([self](TObject* Sender) { self->Timer1Timer(Sender); });
    if (AName == "GLCadencer1Progress")
        return TGLProgressEvent([self](TObject* Sender, double deltaTime, double newTime) {
            self->GLCadencer1Progress(Sender, deltaTime, newTime);
        });
    return TForm::FindMethod(AName);
}

void TForm1::FormCreate(TObject* Sender) {
    (void)Sender;
    if (FSaverMode == TSaverMode::smStandalone) {
        SetTop(0);
        SetLeft(0);
        SetHeight(Screen->Height());
        SetWidth(Screen->Width());
    } else if (FSaverMode == TSaverMode::smOwnWindow) {
        SetBounds(0, 0, std::min(1024, Screen->Width()), std::min(768, Screen->Height()));
    } // a host window is sized by its maker
    if (FEarlyCaptureFailure)
        std::rethrow_exception(std::exchange(FEarlyCaptureFailure, nullptr));
    if (FStartupHandOff) {
        // The capture as loaded back from its scr.bmp (pixel for pixel the same), or the capture itself
        // where that failed.
        FHandedOverAhead = FStartupHandOff->TakePicture(Image1->Picture());
        return;
    }
    if (FEarlyCaptureTaken)
        return; // no desktop picture: the sprite keeps the placeholder
    auto bitmap = std::make_unique<TBitmap>();
    CaptureDesktopPicture(*bitmap);
    if (bitmap->Width() > 0 && bitmap->Height() > 0)
        Image1->Picture().TakeGraphic(std::move(bitmap));
}

void TForm1::FormActivate(TObject* Sender) {
    (void)Sender;
    if (!Image1->Picture().Graphic())
        return; // no desktop picture: the sprite keeps the placeholder
    TGLTextureImage* image = Sprite1->Material()->Texture()->Image();
    // The first activation takes the hand-off made during start-up: Image1 holds the picture loaded back
    // from its "scr.bmp", as the sprite's image would have loaded it. Where that failed it is done again
    // here, which reports the failure as it always did.
    auto* persistent = dynamic_cast<TGLPersistentImage*>(image);
    if (std::exchange(FHandedOverAhead, false) && persistent)
        persistent->SetPicture(&Image1->Picture());
    else
        HandOverThroughTemporaryBitmap(Image1->Picture(), *image);
    // Without OpenGL no upload will take the scaling made ahead (a screen-sized block).
    if (!GLSceneViewer1->OpenGLAvailable())
        ReleaseLastScaledImage();
    // The sprite now holds the capture as read back from the file, pixel for pixel Image1's: Image1
    // takes a copy of it, which shares its pixels, so the process holds a screen-sized picture once.
    if (auto* pictureImage = dynamic_cast<TGLPictureImage*>(image);
        pictureImage && pictureImage->Picture()->Graphic())
        Image1->Picture().Assign(pictureImage->Picture());
}

void TForm1::FinishStartup() {
    FStartupHandOff.reset();
}

void TForm1::FormKeyPress(TObject* Sender, char& Key) {
    (void)Sender;
    (void)Key;
    if (RunsAsHack())
        return; // keys belong to whoever runs the hack
    Close();
}

void TForm1::GLSceneViewer1Click(TObject* Sender) {
    (void)Sender;
    if (RunsAsHack())
        return; // clicks belong to whoever runs the hack
    Close();
}

void TForm1::Timer1Timer(TObject* Sender) {
    (void)Sender;
}

void TForm1::GLCadencer1Progress(TObject* Sender, double deltaTime, double newTime) {
    (void)Sender;
    (void)deltaTime;
    (void)newTime;
    DummyCube2->SetPitchAngle(DummyCube2->PitchAngle() + 3);
    DummyCube2->SetRollAngle(DummyCube2->RollAngle() + 2);
}

void RegisterApplicationClasses() {
    // Each layer registers its own classes in one function (the platform's initialisation has done
    // its own and the timing layer's); the program adds its image control.
    RegisterSceneClasses();
    RegisterObjectClasses();
    InitializeEffects();
    GlobalClassRegistry().RegisterComponentClass<TImage>("TImage");
}

} // namespace vorlgl
