#pragma once
// The frame-rate display: the scene buffer's frame rate and the saver's load written over a viewer's
// frames in its bottom-left corner, on a dark panel, after the scene and before the buffers swap.

#include "base/component.h"

#include <cstdint>
#include <string>

namespace vorlgl {

class TGLSceneBuffer;
class TGLSceneViewer;

/// Draws "FPS: n.n" and "Load: n.n%" over every frame of its viewer. The frame rate is the buffer's
/// FrameRate: followed frame by frame until the first sample period has passed, then read and
/// restarted once a period. The load is the share of the period's time the saver was neither sleeping
/// in its viewer's frame pacer nor paused: the time it spent making frames (moving the scene and
/// drawing). The load line names the states that slowed the drawing: "battery", "paused".
class TFrameRateOverlay : public TComponent {
public:
    explicit TFrameRateOverlay(TComponent* AOwner);
    /// Leaves the viewer as it found it and frees the font's display lists and the font.
    ~TFrameRateOverlay() override;
    VORLGL_CLASS_NAME(TFrameRateOverlay)

    TGLSceneViewer* Viewer() const { return FViewer; }
    /// Draws over AViewer's frames (null: no viewer), after the PostRender handler it had, if any.
    void SetViewer(TGLSceneViewer* AViewer);
    /// Seconds between two readings of the buffer's frame rate; 1 by default.
    double SamplePeriod() const { return FSamplePeriod; }
    void SetSamplePeriod(double ASeconds) { FSamplePeriod = ASeconds; }
    /// The machine runs on battery (the frames are spaced further apart).
    bool OnBattery() const { return FOnBattery; }
    void SetOnBattery(bool AValue) { FOnBattery = AValue; }

    /// The figure shown on the last frame drawn, and its text.
    float ShownFrameRate() const { return FShownRate; }
    const std::string& Text() const { return FText; }
    /// The load share (0 to 1) shown on the last frame drawn, and its text.
    double ShownLoad() const { return FShownLoad; }
    const std::string& LoadLine() const { return FLoadText; }
    /// Number of frames the panel was drawn over.
    int DrawnFrames() const { return FDrawnFrames; }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void Detach();
    void StartPeriod();
    void UpdateFigure(TGLSceneBuffer& ABuffer);
    void Draw(TGLSceneBuffer& ABuffer);

    TGLSceneViewer* FViewer = nullptr;
    TNotifyEvent FChainedPostRender;
    double FSamplePeriod = 1.0;
    // The cadencers' clock and the pacer's sleep total (nanoseconds) when the period began.
    int64_t FPeriodStart = 0;
    int64_t FPeriodSleptStart = 0;
    int64_t FPeriodPausedStart = 0;
    int FPeriodPauseCount = 0;
    bool FOnBattery = false;
    bool FShownPaused = false;
    bool FSampled = false;
    float FShownRate = 0;
    double FShownLoad = 0;
    std::string FText;
    std::string FLoadText;
    int FDrawnFrames = 0;
};

} // namespace vorlgl
