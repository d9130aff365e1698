#pragma once
// Lightning: a manager that rebuilds, on every tick of its cadencer, a jagged bolt from the origin
// toward a target point by recursive midpoint displacement; and the effect that a node carries to
// draw its manager's bolt as a core line with a glow around every point.

#include "base/notification.h"
#include "base/vector_geometry.h"
#include "effects/fx_manager.h"
#include "effects/object_effects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

class TGLBThorFX;
class TGLColor;
class TGLCoordinates;

/// Lets the application move point PointNo (x, y, z, in the bolt's frame along +Z) before the bolt
/// is aimed at its target.
using TCalcPointEvent = std::function<void(TObject* Sender, int32_t PointNo, float& x, float& y, float& z)>;

/// Rebuilds one lightning bolt on every tick of its cadencer; the effects bound to it draw it.
class TGLThorFXManager : public TGLFXManager<TGLThorFXManager, TGLBThorFX> {
public:
    /// Registers the manager by name for effects that load later; no points until the first rebuild.
    explicit TGLThorFXManager(TComponent* AOwner);
    VORLGL_CLASS_NAME(TGLThorFXManager)

    // Published properties.
    /// End point of the bolt in the carrier's frame; default (0, 1, 0, 0).
    TGLCoordinates* Target() const { return FTarget.get(); }
    /// Copies AValue; the point array keeps its contents.
    void SetTarget(const TGLCoordinates* AValue);
    /// Number of points of the bolt; default 64; values below 1 are stored as 1.
    int32_t Maxpoints() const { return FMaxpoints; }
    /// Resizes the point array (contents kept) and lowers PointCount to fit.
    void SetMaxpoints(int32_t AValue);
    /// Size of the glow around each point; default 0.2.
    float GlowSize() const { return FGlowSize; }
    void SetGlowSize(float AValue) { FGlowSize = AValue; }
    /// Amplitude of the extra jitter of every subdivided point; default 0.
    float Vibrate() const { return FVibrate; }
    void SetVibrate(float AValue) { FVibrate = AValue; }
    /// Glow colour at a point; default white.
    TGLColor* InnerColor() const { return FInnerColor.get(); }
    void SetInnerColor(const TGLColor* AValue);
    /// Glow colour at the rim; default (0, 0, 1, 0).
    TGLColor* OuterColor() const { return FOuterColor.get(); }
    void SetOuterColor(const TGLColor* AValue);
    /// Colour of the core line; default white.
    TGLColor* CoreColor() const { return FCoreColor.get(); }
    void SetCoreColor(const TGLColor* AValue);
    /// Stored only; changes nothing. Default false.
    bool Disabled() const { return FDisabled; }
    void SetDisabled(bool AValue) { FDisabled = AValue; }
    /// The bolt is not rebuilt while paused; default false.
    bool Paused() const { return FPaused; }
    void SetPaused(bool AValue) { FPaused = AValue; }
    /// Draw the core line; default true.
    bool Core() const { return FCore; }
    void SetCore(bool AValue) { FCore = AValue; }
    /// Draw the glow; default true.
    bool Glow() const { return FGlow; }
    void SetGlow(bool AValue) { FGlow = AValue; }
    /// Amplitude of the midpoint displacement; default 1.
    float Wildness() const { return FWildness; }
    void SetWildness(float AValue) { FWildness = AValue; }
    /// Called for every point of a rebuild; default none.
    TCalcPointEvent OnCalcPoint;

    // The bolt.
    /// Recomputes every point: two random values per subdivision, all x offsets, then all y offsets.
    void RebuildBolt();
    /// Points valid for drawing: 0 until the first rebuild, then Maxpoints.
    int32_t PointCount() const { return FPointCount; }
    /// The point array, Maxpoints values; point 0 is the start.
    const TFloat4* Points() const { return FPoints.data(); }

    /// Rebuilds the bolt (unless paused), then tells every carrier node.
    void Tick(const TTickTimes& ATimes) override;

    VORLGL_PROPERTIES
    /// The published properties that a stored description would hold, in published order, named as
    /// stored ("Target.Coordinates", "Maxpoints", ...).
    std::vector<std::string> StoredProperties() const;

private:
    void SubdivideBolt(int32_t ALo, int32_t AHi, float AValueLo, float AValueHi, int AComponent);
    void ResizePoints() { FPoints.resize(static_cast<size_t>(FMaxpoints), TFloat4{0, 0, 0, 0}); }

    std::unique_ptr<TGLCoordinates> FTarget;
    std::unique_ptr<TGLColor> FInnerColor;
    std::unique_ptr<TGLColor> FOuterColor;
    std::unique_ptr<TGLColor> FCoreColor;
    int32_t FMaxpoints = 64;
    float FGlowSize = 0.2f;
    float FVibrate = 0;
    bool FDisabled = false;
    bool FPaused = false;
    bool FCore = true;
    bool FGlow = true;
    float FWildness = 1;

    std::vector<TFloat4> FPoints;
    int32_t FPointCount = 0;
};

/// The effect a node carries to draw the bolt of its lightning manager, in the node's frame.
class TGLBThorFX : public TGLManagedPostEffect<TGLBThorFX, TGLThorFXManager> {
public:
    explicit TGLBThorFX(TXCollection* AOwner) : TGLManagedPostEffect(AOwner, StaticItemClass()) {}
    /// Unbinds the effect from its manager.
    ~TGLBThorFX() override { SetManager(nullptr); }
    VORLGL_CLASS_NAME(TGLBThorFX)
    /// "TGLBThorFX": default name "ThorFX", description "Thor FX".
    static const TXCollectionItemClass& StaticItemClass();

    /// Draws the core line and the glows, farthest first, in the carrier's frame.
    void DrawEffect(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) override;
};

} // namespace vorlgl
