/*
 * Lets code that talks to a scene buffer run without a renderer. A test writes the public fields,
 * the overrides hand them back unchanged, and the calls that would cause work only bump counters.
 * The fields are independent: moving Eye does not update ModelView, so a test that needs a
 * consistent camera sets both.
 */
#pragma once
// A scene buffer stand-in: counts redraw requests and answers the frame values a test prepares.

#include "base/vector_geometry.h"
#include "gl/render_context_info.h"
#include "scene/abstract_scene_buffer.h"

#include <vector>

namespace vorlgl::test {

/// Scene buffer whose frame values are plain fields; records redraw requests and deferred-effect calls.
class TFakeSceneBuffer : public TGLAbstractSceneBuffer {
public:
    TFakeSceneBuffer() : TGLAbstractSceneBuffer(nullptr) {}

    int Changes = 0;
    // One entry per SignalChange, in call order, so its size matches Changes unless a test edits
    // either.
    std::vector<TObject*> ChangeSenders;
    TGLContext* Context = nullptr;
    bool FaceCullingOn = true;
    bool DepthTestOn = true;
    bool NoColor = false;
    int32_t Dpi = 96;
    GLFeatureSet Features;
    TFloat4x4 ModelView = Float4x4Identity;
    // A point (w = 1) 80 units up the z axis; adding ViewDirection, a direction (w = 0) that is
    // not normalised, leads to the origin.
    TFloat4 Eye{0, 0, 80, 1};
    TFloat4 ViewDirection{0, 0, -80, 0};
    float ConeRadius = 0.94074076f;
    float NearDistance = 0.66437006f;
    float DepthOfView = 100.0f;
    int DeferredCleared = 0;
    int DeferredDrawn = 0;

    void SignalChange(TObject* Sender) override {
        ++Changes;
        ChangeSenders.push_back(Sender);
    }
    TGLContext* RenderingContext() const override { return Context; }
    bool FaceCulling() const override { return FaceCullingOn; }
    bool DepthTest() const override { return DepthTestOn; }
    bool NoColorBuffer() const override { return NoColor; }
    int32_t RenderDpi() const override { return Dpi; }
    GLFeatureSet EnabledFeatures() const override { return Features; }
    // Hands out the address of the field itself, so writes through the pointer stay in ModelView
    // for later calls.
    TFloat4x4* ModelViewMatrixCopy() override { return &ModelView; }
    TFloat4 EyePosition() const override { return Eye; }
    TFloat4 CameraViewDirection() const override { return ViewDirection; }
    float CameraViewConeRadius() const override { return ConeRadius; }
    float CameraNearDistance() const override { return NearDistance; }
    float CameraDepthOfView() const override { return DepthOfView; }
    void ClearDeferredEffects() override { ++DeferredCleared; }
    void DrawDeferredEffects(TRenderContextInfo& rci) override {
        (void)rci;
        ++DeferredDrawn;
    }
};

} // namespace vorlgl::test
