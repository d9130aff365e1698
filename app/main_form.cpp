#include "main_form.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "capture_handoff.h"
#include "effects/effects_module.h"
#include "objects/objects_module.h"
#include "platform/desktop_capture.h"
#include "platform/scene_viewer.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "stream/class_registry.h"
#include "stream/text_reader.h"
#include "texture/bitmap.h"
#include "texture/material.h"
#include "texture/texture.h"
#include "timing/cadencer.h"

namespace vorlgl {

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    Form1 = this;
    CaptureDesktopPicture = [](TBitmap& ABitmap) { CaptureDesktop(ABitmap); };
}

TForm1::~TForm1() {
    // Components go while the form is still whole: the viewer's context before the form's window.
    DestroyComponents();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::LoadDescription(std::string_view AText) {
    ReadComponentText(this, AText);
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
    // OnCreate runs once every component is loaded.
    DoCreate();
}

bool TForm1::AcceptStreamedChild(TComponent* AChild) {
    if (auto* control = dynamic_cast<TWinControl*>(AChild))
        control->SetParent(this);
    return TForm::AcceptStreamedChild(AChild);
}

bool TForm1::ReadProperty(const std::string& AName, TPropertyReader& AReader) {
    // Design-time values without effect at run time.
    if (AName == "OldCreateOrder") {
        AReader.ReadBoolean();
        return true;
    }
    if (AName == "PixelsPerInch" || AName == "TextHeight") {
        AReader.ReadInteger();
        return true;
    }
    return TForm::ReadProperty(AName, AReader);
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
    SetTop(0);
    SetLeft(0);
    SetHeight(Screen->Height());
    SetWidth(Screen->Width());
    auto bitmap = std::make_unique<TBitmap>();
    CaptureDesktopPicture(*bitmap);
    Image1->Picture().TakeGraphic(std::move(bitmap));
}

void TForm1::FormActivate(TObject* Sender) {
    (void)Sender;
    HandOverThroughTemporaryBitmap(Image1->Picture(), *Sprite1->Material()->Texture()->Image());
}

void TForm1::FormKeyPress(TObject* Sender, char& Key) {
    (void)Sender;
    (void)Key;
    Close();
}

void TForm1::GLSceneViewer1Click(TObject* Sender) {
    (void)Sender;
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
    RegisterSceneClasses();
    RegisterCameraClasses();
    RegisterLightClasses();
    RegisterObjectClasses();
    InitializeEffects();
    GlobalClassRegistry().RegisterComponentClass<TImage>("TImage");
}

} // namespace vorlgl
