#include "support/bench_scene.h"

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
#include "timing/cadencer.h"

#include <initializer_list>
#include <utility>

namespace vorlgl {

namespace {

// A design-time or window-system property that the stand-ins read and drop, by the kind the
// description stores it as.
TPropertyInfo Skipped(const char* AName, TPropertyKind AKind) {
    // An unwanted value still has to be consumed, and by the call that fits its stored kind, or
    // the reader would not stand at the next property afterwards.
    switch (AKind) {
    case TPropertyKind::Integer:
        return DesignTimeProperty(AName, AKind, [](TPersistent&, TPropertyReader& R) { R.ReadInteger(); });
    case TPropertyKind::String:
        return DesignTimeProperty(AName, AKind, [](TPersistent&, TPropertyReader& R) { R.ReadString(); });
    case TPropertyKind::Boolean:
        return DesignTimeProperty(AName, AKind, [](TPersistent&, TPropertyReader& R) { R.ReadBoolean(); });
    case TPropertyKind::Set:
        return DesignTimeProperty(AName, AKind, [](TPersistent&, TPropertyReader& R) { R.ReadSet(); });
    default: // enumerations, colour names, events
        return DesignTimeProperty(AName, AKind, [](TPersistent&, TPropertyReader& R) { R.ReadIdent(); });
    }
}

// A rendering context without a native one: the engine's side of every context operation runs.
class TNullContext : public TGLContext {
public:
    // The context is closed here and not left to the base class: once this destructor has ended,
    // virtual calls no longer reach the ReleaseNativeContext below.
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
    // The device is ignored, so a null one will do; the flag alone makes HasContext true until
    // ReleaseNativeContext clears it.
    void CreateForDevice(TGLDevice*) override { FNative = true; }
    void ShareObjectsWith(TGLContext*) override {}
    void ReleaseNativeContext() override { FNative = false; }

private:
    bool FNative = false;
};

class TBenchFont : public TPersistent {
public:
    VORLGL_CLASS_NAME(TBenchFont)
    const TPropertyTable& Properties() const override {
        // Built on the first call and shared by all instances, which is why the accessors in such
        // tables get the object as an argument instead of capturing one.
        static const TPropertyTable table(
            {}, {Skipped("Charset", TPropertyKind::Enum), Skipped("Color", TPropertyKind::Color),
                 Skipped("Height", TPropertyKind::Integer), Skipped("Name", TPropertyKind::String),
                 Skipped("Style", TPropertyKind::Set)});
        return table;
    }
};

// The main window without a window: it takes the window's stored values and offers the animation
// handler, which turns DummyCube2 as the real one does.
class TBenchForm : public TComponent {
public:
    TBenchForm() : TComponent(nullptr) {}
    std::string ClassName() const override { return "TForm1"; }

    const TPropertyTable& Properties() const override {
        static const TPropertyTable table(
            {},
            {Skipped("Left", TPropertyKind::Integer), Skipped("Top", TPropertyKind::Integer),
             Skipped("ClientHeight", TPropertyKind::Integer), Skipped("ClientWidth", TPropertyKind::Integer),
             Skipped("PixelsPerInch", TPropertyKind::Integer), Skipped("TextHeight", TPropertyKind::Integer),
             Skipped("BorderStyle", TPropertyKind::Enum), Skipped("Color", TPropertyKind::Color),
             Skipped("OnActivate", TPropertyKind::Event), Skipped("OnCreate", TPropertyKind::Event),
             Skipped("OnKeyPress", TPropertyKind::Event), Skipped("Caption", TPropertyKind::String),
             Skipped("OldCreateOrder", TPropertyKind::Boolean),
             ObjectProperty("Font",
                            [](TPersistent& O) -> TPersistent* { return &As<TBenchForm>(O).FFont; })});
        return table;
    }
    // Offers a handler for one name only; any other gets an empty std::any. The handler holds a
    // plain pointer to the form, so it must not be called after the form is gone.
    std::any FindMethod(const std::string& AName) const override {
        if (AName != "GLCadencer1Progress")
            return {};
        const TBenchForm* self = this;
        return TGLProgressEvent([self](TObject*, double, double) {
            // Looked up on each call, so the handler can be handed out before DummyCube2 exists.
            // The step ignores the times passed in: ten calls add 30 to the pitch and 20 to the
            // roll, however much time lies between them.
            auto* node = dynamic_cast<TGLBaseSceneObject*>(self->FindComponent("DummyCube2"));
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
    const TPropertyTable& Properties() const override {
        static const TPropertyTable table(
            {}, {Skipped("Left", TPropertyKind::Integer), Skipped("Top", TPropertyKind::Integer),
                 Skipped("Width", TPropertyKind::Integer), Skipped("Height", TPropertyKind::Integer),
                 Skipped("IncrementalDisplay", TPropertyKind::Boolean)});
        return table;
    }
};

// Interval and OnTimer are read and dropped, so this timer never fires and the form need not offer
// a handler for it.
class TBenchTimer : public TComponent {
public:
    using TComponent::TComponent;
    std::string ClassName() const override { return "TTimer"; }
    const TPropertyTable& Properties() const override {
        static const TPropertyTable table(
            {}, {Skipped("Interval", TPropertyKind::Integer), Skipped("OnTimer", TPropertyKind::Event)});
        return table;
    }
};

// The viewer without a window: its scene buffer renders into a null context of the fixture's size.
class TBenchViewer : public TComponent {
public:
    explicit TBenchViewer(TComponent* AOwner)
        : TComponent(AOwner), FBuffer(std::make_unique<TGLSceneBuffer>(this)) {}
    // The buffer was made with a pointer to this viewer, so it goes first, while the viewer is
    // still whole.
    ~TBenchViewer() override { FBuffer.reset(); }
    std::string ClassName() const override { return "TGLSceneViewer"; }

    TGLSceneBuffer& Buffer() { return *FBuffer; }

    const TPropertyTable& Properties() const override {
        static const TPropertyTable table(
            {}, {Property("Camera", TPropertyKind::Reference, nullptr,
                          [](TPersistent& O, TPropertyReader& R) {
                              TGLSceneBuffer* buffer = As<TBenchViewer>(O).FBuffer.get();
                              // The callback keeps the buffer and not the viewer, so the buffer
                              // must still exist when the reader hands over the component. One
                              // that is no camera arrives at SetCamera as null.
                              R.ReadReference([buffer](TComponent* AComponent) {
                                  buffer->SetCamera(dynamic_cast<TGLCamera*>(AComponent));
                              });
                          }),
                 Skipped("Left", TPropertyKind::Integer), Skipped("Top", TPropertyKind::Integer),
                 Skipped("Width", TPropertyKind::Integer), Skipped("Height", TPropertyKind::Integer),
                 Skipped("Cursor", TPropertyKind::Integer), Skipped("Align", TPropertyKind::Enum),
                 Skipped("OnClick", TPropertyKind::Event),
                 ObjectProperty("Buffer", [](TPersistent& O) -> TPersistent* {
                     return As<TBenchViewer>(O).FBuffer.get();
                 })});
        return table;
    }

private:
    std::unique_ptr<TGLSceneBuffer> FBuffer;
};

const TClassRegistry& BenchRegistry() {
    static const TClassRegistry registry = [] {
        RegisterSceneClasses();
        RegisterObjectClasses();
        InitializeEffects();
        TClassRegistry r = GlobalClassRegistry();
        RegisterTimingClasses(r);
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
    // A null component and one of another class both give null here, so both end in the same
    // exception and the result is never null.
    auto* typed = dynamic_cast<T*>(AComponent);
    if (!typed)
        throw EReadError(Format("the scene description has no %s of the expected class", AName));
    return typed;
}

} // namespace

// A made-up desktop picture with a gradient along each axis and a checkerboard of 16-pixel
// squares. At width 1280, x = 640 gives 640 * 255 / 1280 = 127 in the first byte, and the last
// column gives 254. The third byte is 40 at (0,0), 220 at (16,0) and 40 again at (16,16).
std::unique_ptr<TBitmap> MakeCaptureBitmap(int AWidth, int AHeight) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(AWidth, AHeight);
    for (int y = 0; y < AHeight; ++y) {
        uint8_t* row = bitmap->WritableScanLine(y);
        for (int x = 0; x < AWidth; ++x) {
            row[4 * x + 0] = static_cast<uint8_t>(x * 255 / AWidth);
            row[4 * x + 1] = static_cast<uint8_t>(y * 255 / AHeight);
            row[4 * x + 2] = static_cast<uint8_t>(((x >> 4) ^ (y >> 4)) & 1 ? 220 : 40);
            row[4 * x + 3] = 0;
        }
    }
    // The pixels were written straight through row pointers, so the change is announced once,
    // after the last row.
    bitmap->Changed();
    return bitmap;
}

TBenchScene::TBenchScene(int AWidth, int AHeight) {
    const TClassRegistry& registry = BenchRegistry();
    // One count is a nanosecond. The date is in days, so it divides by 86400e9: the starting
    // second gives 45000 + 1/86400. Both functions read FNow through this object, which therefore
    // has to stay where it is while the clock is installed.
    FClock.Counter = [this] { return FNow; };
    FClock.Frequency = 1000000000;
    FClock.LocalDateTime = [this] { return 45000.0 + static_cast<double>(FNow) / 86400e9; };
    FNow = 1000000000;
    // Installed before the description is read, so the cadencers it creates find this clock from
    // the start; the previous one is kept for the destructor.
    FPreviousClock = SetCadencerClock(&FClock);

    auto form = std::make_unique<TBenchForm>();
    ReadComponentText(form.get(), SceneDescription(), registry);
    // Has to come before the lookups below, since Find searches FForm.
    FForm = std::move(form);

    auto* viewer = Expect<TBenchViewer>(Find("GLSceneViewer1"), "GLSceneViewer1");
    FBuffer = &viewer->Buffer();
    // Set before the size and the context, so that changes reported by those two calls are counted
    // as well.
    FBuffer->OnChange = [this](TObject*) { ++FRedrawRequests; };
    FBuffer->SetViewportSize(AWidth, AHeight);
    // Works without a device because the null context ignores it; BenchRegistry has registered
    // that context class by now.
    FBuffer->OpenContext(nullptr);

    // These pointers are borrowed: the objects belong to the form's tree and go with it.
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
        // Exactly one effect is accepted: with none or two the pointer stays null and the check
        // below throws. FFireEffects thus ends up with Sphere1's fire at index 0 and Sprite1's at
        // index 1.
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
    // The picture takes over the bitmap, which has the viewport's size as a capture of the whole
    // screen would.
    image->Picture()->TakeGraphic(MakeCaptureBitmap(AWidth, AHeight));
}

TBenchScene::~TBenchScene() {
    // The form goes while the clock is still installed, so its cadencers never outlive it. The
    // clock is a member and must be replaced before this object ends.
    FForm.reset();
    SetCadencerClock(FPreviousClock);
}

// Throws instead of returning null, so a failed Expect on its result means that the class was
// wrong.
TComponent* TBenchScene::Find(const char* AName) const {
    TComponent* component = FForm->FindComponent(AName);
    if (!component)
        throw EReadError(Format("the scene description has no %s", AName));
    return component;
}

// Moves the clock only; with the cadencers in manual mode nothing advances until the caller asks
// them to. The fraction of a nanosecond is cut off: 1/60 s adds 16,666,666 counts, so 60 such
// steps end 40 ns short of a second.
void TBenchScene::Step(double ASeconds) {
    FNow += static_cast<int64_t>(ASeconds * 1e9);
}

} // namespace vorlgl
