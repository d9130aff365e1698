/*
 * Builds the program's scene from its text description with no window and no native rendering
 * context, so that benchmarks can drive it by hand. Small component classes take the places of the
 * window's own: they are registered under the class names the description uses, consume the
 * window-only properties and give the reader the nested objects, the camera link and the animation
 * handler. The fixture's constructor installs a clock of its own, reads the description, opens a
 * null context and checks that the expected objects are there. Time stands still between calls of
 * Step, because both clock functions read the same counter. The form must be destroyed before the
 * clock is given back.
 */
#include "bench_scene.h"

#include "base/application.h"
#include "base/exceptions.h"
#include "base/property_reader.h"
#include "effects/effects_module.h"
#include "effects/fire_fx.h"
#include "effects/object_effects.h"
#include "effects/thor_fx.h"
#include "gl/context.h"
#include "objects/objects_module.h"
#include "render/scene_buffer.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "scene_resource.h"
#include "stream/class_registry.h"
#include "stream/text_reader.h"
#include "texture/bitmap.h"
#include "texture/material.h"
#include "texture/texture.h"
#include "texture/texture_image.h"

#include <initializer_list>
#include <utility>

namespace vorlgl {

namespace {

// Reads and drops the value of a design-time or window-system property, by the kind the description
// stores it as: 'i' integer, 'n' identifier, 's' string, 'b' boolean, 't' set.
bool SkipProperty(const std::string& AName, TPropertyReader& AReader,
                  std::initializer_list<std::pair<const char*, char>> AKinds) {
    // The names are compared exactly, case included, and the first match decides which read is
    // made. The read matters although its result is dropped: it moves the reader past the value,
    // so that the next property starts in the right place.
    for (const auto& [name, kind] : AKinds) {
        if (AName != name)
            continue;
        switch (kind) {
        case 'i':
            AReader.ReadInteger();
            break;
        case 'n':
            AReader.ReadIdent();
            break;
        case 's':
            AReader.ReadString();
            break;
        case 'b':
            AReader.ReadBoolean();
            break;
        default:
            AReader.ReadSet();
        }
        return true;
    }
    // Nothing has been read at this point, so the value of an unlisted property is still there for
    // the caller to deal with.
    return false;
}

// A rendering context without a native one: the engine's side of every context operation runs.
class TNullContext : public TGLContext {
public:
    // Closing has to happen in this destructor: once it has finished, virtual calls no longer
    // reach the overrides below, and ReleaseNativeContext could not clear FNative.
    ~TNullContext() override {
        if (HasContext())
            CloseContext();
    }
    std::string ClassName() const override { return "TNullContext"; }
    bool HasContext() const override { return FNative; }
    void Present() override {}

protected:
    void MakeCurrent() override {}
    void ReleaseCurrent() override {}
    void CreateForDevice(TGLDevice*) override { FNative = true; }
    void ShareObjectsWith(TGLContext*) override {}
    void ReleaseNativeContext() override { FNative = false; }

private:
    // The whole native state of this context: set by CreateForDevice, which ignores its device,
    // cleared by ReleaseNativeContext and reported by HasContext.
    bool FNative = false;
};

class TBenchFont : public TPersistent {
public:
    VORLGL_CLASS_NAME(TBenchFont)
    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        return SkipProperty(
            AName, AReader,
            {{"Charset", 'n'}, {"Color", 'n'}, {"Height", 'i'}, {"Name", 's'}, {"Style", 't'}});
    }
};

// The main window without a window: it takes the window's stored values and offers the animation
// handler, which turns DummyCube2 as the real one does.
class TBenchForm : public TComponent {
public:
    TBenchForm() : TComponent(nullptr) {}
    std::string ClassName() const override { return "TForm1"; }

    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        return SkipProperty(AName, AReader,
                            {{"Left", 'i'},
                             {"Top", 'i'},
                             {"ClientHeight", 'i'},
                             {"ClientWidth", 'i'},
                             {"PixelsPerInch", 'i'},
                             {"TextHeight", 'i'},
                             {"BorderStyle", 'n'},
                             {"Color", 'n'},
                             {"OnActivate", 'n'},
                             {"OnCreate", 'n'},
                             {"OnKeyPress", 'n'},
                             {"Caption", 's'},
                             {"OldCreateOrder", 'b'}});
    }
    // The returned pointer is to a member, so it stays owned by the form and is valid only as long
    // as the form is.
    TPersistent* PublishedObject(const std::string& AName) override {
        return AName == "Font" ? &FFont : nullptr;
    }
    std::any FindMethod(const std::string& AName) const override {
        if (AName != "GLCadencer1Progress")
            return {};
        // The lambda is wrapped in TGLProgressEvent before it goes into the std::any, since
        // any_cast finds a value only by its exact type and a bare lambda would be stored under
        // its own. It keeps a plain pointer to the form, which must therefore outlive the handler.
        const TBenchForm* self = this;
        return TGLProgressEvent([self](TObject*, double, double) {
            auto* node = dynamic_cast<TGLBaseSceneObject*>(self->FindComponent("DummyCube2"));
            // The step is fixed and both time arguments are ignored: ten calls add 30 to the pitch
            // and 20 to the roll, however much time has passed between them.
            node->SetPitchAngle(node->PitchAngle() + 3);
            node->SetRollAngle(node->RollAngle() + 2);
        });
    }

private:
    TBenchFont FFont;
};

class TBenchImage : public TComponent {
public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TImage"; }
    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        return SkipProperty(
            AName, AReader,
            {{"Left", 'i'}, {"Top", 'i'}, {"Width", 'i'}, {"Height", 'i'}, {"IncrementalDisplay", 'b'}});
    }
};

class TBenchTimer : public TComponent {
public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TTimer"; }
    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        return SkipProperty(AName, AReader, {{"Interval", 'i'}, {"OnTimer", 'n'}});
    }
};

// The viewer without a window: its scene buffer renders into a null context of the fixture's size.
class TBenchViewer : public TComponent {
public:
    explicit TBenchViewer(TComponent* AOwner)
        : TComponent(AOwner), FBuffer(std::make_unique<TGLSceneBuffer>(this)) {}
    // The buffer was given a pointer to this viewer, so it goes first, while the viewer's base
    // part is still whole.
    ~TBenchViewer() override { FBuffer.reset(); }
    std::string ClassName() const override { return "TGLSceneViewer"; }

    TGLSceneBuffer& Buffer() { return *FBuffer; }

    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override {
        if (AName == "Camera") {
            // The camera is set through a callback that receives the component the name refers to.
            // A component of another class turns into null in the cast, and SetCamera then gets
            // null.
            AReader.ReadReference(
                [this](TComponent* AComponent) { FBuffer->SetCamera(dynamic_cast<TGLCamera*>(AComponent)); });
            return true;
        }
        return SkipProperty(AName, AReader,
                            {{"Left", 'i'},
                             {"Top", 'i'},
                             {"Width", 'i'},
                             {"Height", 'i'},
                             {"Cursor", 'i'},
                             {"Align", 'n'},
                             {"OnClick", 'n'}});
    }
    TPersistent* PublishedObject(const std::string& AName) override {
        return AName == "Buffer" ? FBuffer.get() : nullptr;
    }

private:
    std::unique_ptr<TGLSceneBuffer> FBuffer;
};

const TClassRegistry& BenchRegistry() {
    // The initializer runs once, on the first call, so further fixtures share the same registry
    // and the engine's classes are not registered again.
    static const TClassRegistry registry = [] {
        RegisterSceneClasses();
        RegisterCameraClasses();
        RegisterLightClasses();
        RegisterObjectClasses();
        InitializeEffects();
        // Taken after the registration calls above; the window classes below are then added to
        // this local object, which becomes the static one.
        TClassRegistry r = GlobalClassRegistry();
        r.RegisterComponentClass<TGLCadencer>("TGLCadencer");
        r.RegisterComponentClass<TBenchImage>("TImage");
        r.RegisterComponentClass<TBenchTimer>("TTimer");
        r.RegisterComponentClass<TBenchViewer>("TGLSceneViewer");
        TGLContextManager::RegisterContextClass("TNullContext", [] { return new TNullContext; });
        return r;
    }();
    return registry;
}

template <typename T>
T* Expect(TComponent* AComponent, const char* AName) {
    // A null component fails the cast as well, so both a missing and a wrongly typed object end in
    // the exception; AName serves only its message.
    auto* typed = dynamic_cast<T*>(AComponent);
    if (!typed)
        throw EReadError(Format("the scene description has no %s of the expected class", AName));
    return typed;
}

} // namespace

// The caller owns the result. The content is a fixed function of position and size, so runs with
// the same size work on identical pixels.
std::unique_ptr<TBitmap> MakeCaptureBitmap(int AWidth, int AHeight) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(AWidth, AHeight);
    for (int y = 0; y < AHeight; ++y) {
        uint8_t* row = bitmap->WritableScanLine(y);
        for (int x = 0; x < AWidth; ++x) {
            // The first two bytes are ramps across and down: at width 640, x = 320 gives 127 and
            // the last column, 639, gives 254. With a width or height of zero the loops don't run,
            // so there is no division by zero.
            row[4 * x + 0] = static_cast<uint8_t>(x * 255 / AWidth);
            row[4 * x + 1] = static_cast<uint8_t>(y * 255 / AHeight);
            // A checkerboard of 16-pixel squares: (16, 0) gives 1 ^ 0, hence 220, while (16, 16)
            // gives 1 ^ 1, hence 40.
            row[4 * x + 2] = static_cast<uint8_t>(((x >> 4) ^ (y >> 4)) & 1 ? 220 : 40);
            row[4 * x + 3] = 0;
        }
    }
    bitmap->Changed();
    return bitmap;
}

TBenchScene::TBenchScene(int AWidth, int AHeight) {
    const TClassRegistry& registry = BenchRegistry();
    // One count is one nanosecond, matching the frequency below. The lambdas read FNow at each
    // call, so Step takes effect at once.
    FClock.Counter = [this] { return FNow; };
    FClock.Frequency = 1000000000;
    // The date runs from the same counter, in days: 86400e9 nanoseconds make one, so the starting
    // value of FNow puts it one second past day 45000.
    FClock.LocalDateTime = [this] { return 45000.0 + static_cast<double>(FNow) / 86400e9; };
    FNow = 1000000000;
    // Installed before the description is read, so that the cadencers created by it find this
    // clock from the start. The previous one is kept for the destructor.
    FPreviousClock = SetCadencerClock(&FClock);

    auto form = std::make_unique<TBenchForm>();
    ReadComponentText(form.get(), SceneDescription(), registry);
    // Find searches FForm, so the form has to be handed over before the first lookup below.
    FForm = std::move(form);

    auto* viewer = Expect<TBenchViewer>(Find("GLSceneViewer1"), "GLSceneViewer1");
    FBuffer = &viewer->Buffer();
    // Hooked up before the size is set and the context opened, so changes those two calls report
    // are counted too. FBuffer itself belongs to the viewer and goes away with the form.
    FBuffer->OnChange = [this](TObject*) { ++FRedrawRequests; };
    FBuffer->SetViewportSize(AWidth, AHeight);
    FBuffer->OpenContext(nullptr);

    FFire = Expect<TGLFireFXManager>(Find("GLFireFXManager1"), "GLFireFXManager1");
    FThor = Expect<TGLThorFXManager>(Find("GLThorFXManager1"), "GLThorFXManager1");
    FCadencer1 = Expect<TGLCadencer>(Find("GLCadencer1"), "GLCadencer1");
    FCadencer2 = Expect<TGLCadencer>(Find("GLCadencer2"), "GLCadencer2");
    FDummyCube2 = Expect<TGLBaseSceneObject>(Find("DummyCube2"), "DummyCube2");
    // Driven by the benchmarks, not by tick messages.
    FCadencer1->SetMode(TGLCadencerMode::cmManual);
    FCadencer2->SetMode(TGLCadencerMode::cmManual);

    for (const char* carrier : {"Sphere1", "Sprite1"}) {
        auto* node = Expect<TGLBaseSceneObject>(Find(carrier), carrier);
        auto& effects = dynamic_cast<TGLObjectEffects&>(*node->Effects());
        // Each carrier must have exactly one effect, a fire whose manager is the very object found
        // above. Sphere1's fire is stored first, then Sprite1's.
        auto* fire = effects.Count() == 1 ? dynamic_cast<TGLBFireFX*>(effects.ObjectEffect(0)) : nullptr;
        if (!fire || fire->Manager() != FFire)
            throw EReadError(Format("%s carries no fire of GLFireFXManager1", carrier));
        FFireEffects.push_back(fire);
    }

    // The sprite shows the desktop, as after the window's first activation.
    auto* sprite = Expect<TGLCustomSceneObject>(Find("Sprite1"), "Sprite1");
    auto* image = dynamic_cast<TGLPictureImage*>(sprite->Material()->Texture()->Image());
    if (!image)
        throw EReadError("Sprite1's texture has no picture image");
    // The bitmap has the viewport's size, and its ownership passes to the picture.
    image->Picture()->TakeGraphic(MakeCaptureBitmap(AWidth, AHeight));
}

TBenchScene::~TBenchScene() {
    // Reset by hand, while FClock and the redraw counter still exist, because the components may
    // use both as they are destroyed. Only then is the previous clock put back, so that no
    // cadencer clock pointer to this object's FClock remains.
    FForm.reset();
    SetCadencerClock(FPreviousClock);
}

TComponent* TBenchScene::Find(const char* AName) const {
    TComponent* component = FForm->FindComponent(AName);
    if (!component)
        throw EReadError(Format("the scene description has no %s", AName));
    return component;
}

// Moves the clock only; no cadencer is progressed here. Half a second adds 500000000 counts, and
// fractions of a nanosecond are cut off.
void TBenchScene::Step(double ASeconds) {
    FNow += static_cast<int64_t>(ASeconds * 1e9);
}

} // namespace vorlgl
