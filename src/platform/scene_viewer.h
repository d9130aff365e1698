#pragma once
// The scene viewer: a child window that owns a scene buffer, gives it the window to render into,
// renders a frame whenever it is asked to paint, and turns every change of the scene into a repaint.

#include "platform/controls.h"
#include "render/scene_buffer.h"
#include "timing/cadencer_pause.h"
#include "timing/frame_pacer.h"

#include <cstdint>
#include <memory>

namespace vorlgl {

class TGLCamera;
class TGLDevice;

/// Vertical sync of buffer swaps.
enum class TVSyncMode { vsmSync, vsmNoSync };

/// Window control that shows a scene through its buffer's camera.
class TGLSceneViewer : public TWinControl {
public:
    /// Loads the OpenGL libraries (their availability decides whether the viewer ever renders).
    explicit TGLSceneViewer(TComponent* AOwner);
    /// Frees the buffer (and with it the context), then the window.
    ~TGLSceneViewer() override;
    VORLGL_CLASS_NAME(TGLSceneViewer)

    TGLSceneBuffer& Buffer() { return *FBuffer; }
    TGLCamera* Camera() const { return FBuffer->Camera(); }
    void SetCamera(TGLCamera* ACamera);
    TVSyncMode VSync() const { return FVSync; }
    void SetVSync(TVSyncMode AValue) { FVSync = AValue; }
    bool OpenGLAvailable() const { return FOpenGLAvailable; }
    /// Spaces the frames drawn on paint requests; no pacing unless given a delay.
    TFramePacer& FramePacer() { return FFramePacer; }
    /// The buffer's event slots; assigning BeforeRender replaces the swap-interval management.
    TNotifyEvent& BeforeRender() { return FBuffer->BeforeRender; }
    TNotifyEvent& PostRender() { return FBuffer->PostRender; }
    TNotifyEvent& AfterRender() { return FBuffer->AfterRender; }

    /// While any reason holds nobody sees the frames: the viewer draws nothing and the enrolled
    /// cadencers are paused (their time stands still); once none holds they go on and a frame is
    /// drawn at once. The viewer asks the window system itself whether the outputs are off.
    void ReportUnseen(TUnseenReason AReason, bool AUnseen) override;
    bool Unseen() const { return FUnseen != 0; }
    /// How many times the drawing paused, and the nanoseconds of the cadencers' clock it spent
    /// paused (the current pause included).
    int PauseCount() const { return FPauseCount; }
    int64_t PausedNanoseconds() const;

    /// After loading the window is created at once, so the context exists before the form's OnCreate.
    void Loaded() override;
    VORLGL_PROPERTIES

protected:
    /// Chooses the framebuffer first: the window is made with the visual of the context's choice. An
    /// adopted window keeps its visual, and the context takes a configuration of it.
    void CreateWnd() override;
    void WMPaint(TMessage& AMessage) override;
    void WMSize(TMessage& AMessage) override;
    void WMDestroy(TMessage& AMessage) override;
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void BufferChanged(TObject* Sender);
    void BufferNeedsNewContext(TObject* Sender);
    void SyncSwapInterval(TObject* Sender);
    void ReleaseContextAndDevice();
    /// Opens the buffer's context on AWindow, or on a window made with the chosen visual when 0.
    void OpenContextOn(TWindowHandle AWindow);
    /// Asks whether the outputs are off, and when to ask again.
    void WatchOutputPower();

    bool FOpenGLAvailable = false;
    TVSyncMode FVSync = TVSyncMode::vsmNoSync;
    std::unique_ptr<TGLSceneBuffer> FBuffer;
    std::unique_ptr<TGLDevice> FDevice;
    /// The camera given to the buffer through the viewer, and the same as a component, both taken
    /// while it is whole: its removal notice comes when it is no longer a camera.
    TGLCamera* FCamera = nullptr;
    TComponent* FCameraComponent = nullptr;
    TFramePacer FFramePacer;
    unsigned FUnseen = 0; // a bit per TUnseenReason
    int FPauseCount = 0;
    int64_t FPausedSince = 0;
    int64_t FPausedBefore = 0; // nanoseconds of the pauses that ended
    std::unique_ptr<TCadencerPause> FCadencerPause = std::make_unique<TCadencerPause>();
    std::unique_ptr<TUtilityWindow> FPowerWatch;
};

} // namespace vorlgl
