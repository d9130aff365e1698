#pragma once
// The frame-rate display: the scene buffer's frame rate written over a viewer's frames in its
// bottom-left corner, with an X bitmap font made into display lists, after the scene and before the
// buffers swap.

#include "base/component.h"

#include <chrono>
#include <memory>
#include <string>

namespace vorlgl {

class TGLSceneBuffer;
class TGLSceneViewer;
class TGLVirtualHandle;

/// Draws "FPS: n.n" over every frame of its viewer. The figure is the buffer's FrameRate: followed
/// frame by frame until the first sample period has passed, then read and restarted once a period.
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

    /// The figure shown on the last frame drawn, and its text.
    float ShownFrameRate() const { return FShownRate; }
    const std::string& Text() const { return FText; }
    /// Number of frames the text was drawn over (0 while no font could be had).
    int DrawnFrames() const { return FDrawnFrames; }

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void Detach();
    void UpdateFigure(TGLSceneBuffer& ABuffer);
    bool FontReady();
    void Draw(TGLSceneBuffer& ABuffer);

    TGLSceneViewer* FViewer = nullptr;
    TNotifyEvent FChainedPostRender;
    double FSamplePeriod = 1.0;
    std::chrono::steady_clock::time_point FPeriodStart{};
    bool FSampled = false;
    float FShownRate = 0;
    std::string FText;
    int FDrawnFrames = 0;

    // The X font (an XID) and the metrics the layout needs; the lists are one per printable character.
    unsigned long FFont = 0;
    bool FFontTried = false;
    int FDescent = 0;
    int FSpaceAdvance = 0;
    std::unique_ptr<TGLVirtualHandle> FLists;
};

} // namespace vorlgl
