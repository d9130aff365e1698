/*
 * Draws a scene into a native window: the control owns a scene buffer and the rendering device its
 * context is opened on. Making the window leads through CreateWnd to OpenContextOn, which fills
 * FDevice before the buffer opens its context there; WMDestroy takes both down again, context
 * first. A paint message renders a frame unless a reason recorded in FUnseen says nobody can see
 * it. ReportUnseen sets and clears these reasons and pauses or resumes the cadencer with them.
 * Changes in the buffer come back as a repaint or, when structural, as a new window.
 */
#include "platform/scene_viewer.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "base/timer.h"
#include "gl/gl_api.h"
#include "platform/forms.h"
#include "platform/glx_context.h"
#include "platform/native_windows.h"
#include "platform/wayland/egl_context.h"
#include "platform/x11_display.h"
#include "scene/camera.h"
#include "stream/class_registry.h"
#include "timing/cadencer.h"

namespace vorlgl {

namespace {

// Powering down is noticed within a quarter of a second; powering up again within a frame at the
// default delay, since that is when the user looks.
constexpr uint32_t kOutputPowerPollMs = 250;
constexpr uint32_t kOutputPowerWakePollMs = 20;

} // namespace

TGLSceneViewer::TGLSceneViewer(TComponent* AOwner) : TWinControl(AOwner) {
    // A failed load is only remembered: CreateWnd then makes a plain window and WMPaint draws
    // nothing.
    FOpenGLAvailable = LoadGLLibraries();
    SetBounds(Left(), Top(), 100, 100);
    FBuffer = std::make_unique<TGLSceneBuffer>(this);
    FBuffer->BeforeRender = [this](TObject* Sender) { SyncSwapInterval(Sender); };
    FBuffer->OnChange = [this](TObject* Sender) { BufferChanged(Sender); };
    FBuffer->OnStructuralChange = [this](TObject* Sender) { BufferNeedsNewContext(Sender); };
}

TGLSceneViewer::~TGLSceneViewer() {
    // The buffer goes first, because its context was opened on a plain pointer to the device.
    FBuffer.reset();
    FDevice.reset();
}

void TGLSceneViewer::SetCamera(TGLCamera* ACamera) {
    // Must come before FCameraComponent is overwritten, or the old camera would keep this viewer
    // on its notification list.
    if (FCameraComponent)
        RemoveFreeNotification(FCameraComponent);
    FBuffer->SetCamera(ACamera);
    // Read back from the buffer, so that the viewer watches the camera the buffer really holds.
    FCamera = FBuffer->Camera();
    FCameraComponent = FCamera;
    if (FCameraComponent)
        FreeNotification(FCameraComponent);
}

void TGLSceneViewer::Notification(TComponent* AComponent, TOperation AOperation) {
    if (AOperation == TOperation::opRemove && AComponent && AComponent == FCameraComponent) {
        TGLCamera* removed = FCamera;
        FCamera = nullptr;
        FCameraComponent = nullptr;
        // The buffer lets go only if it still holds the camera being removed; one set on it
        // directly in the meantime stays.
        if (FBuffer && FBuffer->Camera() == removed)
            FBuffer->SetCamera(nullptr);
    }
    TWinControl::Notification(AComponent, AOperation);
}

void TGLSceneViewer::Loaded() {
    TWinControl::Loaded();
    HandleNeeded();
}

void TGLSceneViewer::CreateWnd() {
    // The parent's window comes first. Whether this control has one is checked only afterwards, so
    // a window it got along the way is not made twice.
    if (Parent())
        Parent()->HandleNeeded();
    if (HandleAllocated())
        return;
    if (!FOpenGLAvailable && !AdoptedWindow()) {
        // An ordinary window then: the server erases it to black, and nothing ever paints over it.
        TCreateParams params;
        CreateParams(params);
        params.Opaque = false;
        CreateWindowHandle(params);
        return;
    }
    if (!FOpenGLAvailable || AdoptedWindow()) {
        // An adopted window comes with its visual: the context takes a configuration of that visual.
        TWinControl::CreateWnd();
        // Without OpenGL an adopted window is still taken over, but gets no context.
        if (FOpenGLAvailable)
            OpenContextOn(Handle());
        return;
    }
    // Zero means no window exists yet: OpenContextOn makes it, on X11 only once the visual is
    // known.
    OpenContextOn(0);
}

void TGLSceneViewer::OpenContextOn(TWindowHandle AWindow) {
    if (!FPowerWatch) {
        FPowerWatch = std::make_unique<TUtilityWindow>([this](TMessage& AMessage) {
            if (AMessage.Msg == WM_TIMER)
                WatchOutputPower();
        });
        // Set once, with the first context; the watch is kept when the window is made anew.
        Application->SetTimer(FPowerWatch.get(), 1, kOutputPowerPollMs);
    }
    FBuffer->SetViewportSize(Width(), Height());
    FBuffer->SetDisplayDpi(NativeWindows().ScreenDpi());
    if (ActiveWindowSystem() == TWindowSystem::wsWayland) {
        // A Wayland surface takes any configuration: the window comes first, the context onto it.
        if (!AWindow) {
            TCreateParams params;
            CreateParams(params);
            CreateWindowHandle(params);
            AWindow = Handle();
        }
        FDevice = NewEGLWindowDevice(AWindow);
        FBuffer->OpenContext(FDevice.get());
        return;
    }
    auto device = std::make_unique<TGLXDevice>();
    device->XDisplay = XDisplay();
    device->Screen = XScreen();
    XWindowAttributes attributes{};
    // With no window yet, or one that cannot be queried, the default screen set above stays.
    if (AWindow && XGetWindowAttributes(XDisplay(), AWindow, &attributes))
        device->Screen = XScreenNumberOfScreen(attributes.screen); // a daemon's window may be on any screen
    device->XWindow = AWindow;
    // Runs when the device has picked a visual. GLX needs window and context to agree on it, and
    // an X window's visual cannot be changed after creation.
    device->CreateWindow = [this](XVisualInfo* AVisual) -> Window {
        TCreateParams params;
        CreateParams(params);
        params.Visual = AVisual->visual;
        params.Depth = AVisual->depth;
        CreateWindowHandle(params);
        return Handle();
    };
    FDevice = std::move(device);
    // The local pointer is empty after the move, so the device is reached through FDevice, which
    // must outlive the context.
    FBuffer->OpenContext(FDevice.get());
}

void TGLSceneViewer::ReleaseContextAndDevice() {
    if (FBuffer)
        FBuffer->DiscardContext();
    FDevice.reset();
}

void TGLSceneViewer::WMDestroy(TMessage& AMessage) {
    // Done before the base class handles the message, while the context's window is still there.
    ReleaseContextAndDevice();
    // What was seen of the window that goes says nothing of the next one (an adopted window's maker
    // may hand over another); the outputs' power stays as it is.
    for (TUnseenReason reason :
         {TUnseenReason::urObscured, TUnseenReason::urUnmapped, TUnseenReason::urFramesStalled})
        ReportUnseen(reason, false);
    TWinControl::WMDestroy(AMessage);
}

void TGLSceneViewer::WMPaint(TMessage& AMessage) {
    AMessage.Result = 0;
    if (!FOpenGLAvailable)
        return;
    if (HandleAllocated() && NativeWindows().FramesStalled(Handle()))
        ReportUnseen(TUnseenReason::urFramesStalled, true);
    // Checked after the stall report, so a stall found just now already skips this frame, and
    // before the pacer, so an unseen window waits for nothing.
    if (Unseen())
        return; // drawn again when it can be seen
    FFramePacer.WaitForFrame();
    FBuffer->RenderFrame();
}

void TGLSceneViewer::ReportUnseen(TUnseenReason AReason, bool AUnseen) {
    const bool wasUnseen = Unseen();
    // One bit per reason, so they overlap freely. With FUnseen at 1, a reason of value 2 adds bit
    // 4 and gives 5; clearing the first leaves 4, still paused, and clearing the second gives 0
    // and resumes.
    const unsigned bit = 1u << static_cast<unsigned>(AReason);
    FUnseen = AUnseen ? FUnseen | bit : FUnseen & ~bit;
    // Only the first reason to come and the last to go pass here, which keeps Pause and Resume
    // paired and makes repeated reports harmless.
    if (Unseen() == wasUnseen)
        return;
    if (Unseen()) {
        ++FPauseCount;
        FPausedSince = CadencerClockNanoseconds();
        FCadencerPause->Pause();
    } else {
        FPausedBefore += CadencerClockNanoseconds() - FPausedSince;
        FCadencerPause->Resume();
        // Paint messages were dropped while unseen, so a new one has to be asked for.
        Invalidate();
    }
}

int64_t TGLSceneViewer::PausedNanoseconds() const {
    // Finished pauses plus the running one: 400 ms before and 100 ms so far give 500 ms, in
    // nanoseconds.
    return FPausedBefore + (Unseen() ? CadencerClockNanoseconds() - FPausedSince : 0);
}

void TGLSceneViewer::WatchOutputPower() {
    const bool off = NativeWindows().OutputsOff();
    // Read before ReportUnseen changes the bit. Unseen() would not do, as other reasons may be set
    // too.
    const bool wasOff = (FUnseen & (1u << static_cast<unsigned>(TUnseenReason::urOutputsOff))) != 0;
    ReportUnseen(TUnseenReason::urOutputsOff, off);
    if (off != wasOff)
        Application->SetTimer(FPowerWatch.get(), 1, off ? kOutputPowerWakePollMs : kOutputPowerPollMs);
}

void TGLSceneViewer::WMSize(TMessage& AMessage) {
    TWinControl::WMSize(AMessage);
    FBuffer->SetViewportSize(Width(), Height());
}

void TGLSceneViewer::BufferChanged(TObject* Sender) {
    (void)Sender;
    // A change made while rendering asks for no repaint, or a frame that alters its own scene
    // would call for the next one without end.
    if (!FBuffer->IsRendering())
        Invalidate();
}

void TGLSceneViewer::BufferNeedsNewContext(TObject* Sender) {
    (void)Sender;
    RecreateWnd();
}

void TGLSceneViewer::SyncSwapInterval(TObject* Sender) {
    (void)Sender;
    if (!WGL_EXT_swap_control || !wglGetSwapIntervalEXT || !wglSwapIntervalEXT)
        return;
    // Sets the interval only when it differs: under vsmSync 0 or 2 becomes 1, under the other mode
    // 1 becomes 0. Without the extension the driver's own setting stays.
    const int interval = wglGetSwapIntervalEXT();
    if (FVSync == TVSyncMode::vsmSync) {
        if (interval != 1)
            wglSwapIntervalEXT(1);
    } else if (interval != 0) {
        wglSwapIntervalEXT(0);
    }
}

const TPropertyTable& TGLSceneViewer::StaticProperties() {
    static const TPropertyTable table(
        {&TWinControl::StaticProperties()},
        {Property("Camera", TPropertyKind::Reference, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      TGLSceneViewer& self = As<TGLSceneViewer>(AObject);
                      // The reference may be delivered after this reader returns, so the callback
                      // holds the viewer itself, not AObject's local cast.
                      AReader.ReadReference([&self](TComponent* AComponent) {
                          auto* camera = dynamic_cast<TGLCamera*>(AComponent);
                          // The cast also gives null for a null component, which is allowed and
                          // clears the camera; only a component of another class is an error.
                          if (AComponent && !camera)
                              throw EReadError("Camera: " + AComponent->Name() + " is not a camera");
                          self.SetCamera(camera);
                      });
                  }),
         Property("VSync", TPropertyKind::Enum, "vsmNoSync",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneViewer>(AObject).SetVSync(ReadEnum<TVSyncMode>(
                          AReader, {{"vsmSync", TVSyncMode::vsmSync}, {"vsmNoSync", TVSyncMode::vsmNoSync}}));
                  }),
         Property("BeforeRender", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneViewer>(AObject).FBuffer->BeforeRender = ReadEvent<TNotifyEvent>(AReader);
                  }),
         Property("PostRender", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneViewer>(AObject).FBuffer->PostRender = ReadEvent<TNotifyEvent>(AReader);
                  }),
         Property("AfterRender", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLSceneViewer>(AObject).FBuffer->AfterRender = ReadEvent<TNotifyEvent>(AReader);
                  }),
         ObjectProperty("Buffer", [](TPersistent& AObject) -> TPersistent* {
             return As<TGLSceneViewer>(AObject).FBuffer.get();
         })});
    return table;
}

} // namespace vorlgl
