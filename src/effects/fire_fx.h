#pragma once
// Fire: a manager that keeps a fixed-capacity set of short-lived particles born around a reference
// node and accelerated along the fire direction, ticked by a cadencer; and the effect that a node
// carries to draw its manager's particles as additive camera-facing glows.

#include "base/notification.h"
#include "base/vector_geometry.h"
#include "effects/fx_manager.h"
#include "effects/object_effects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

class TGLBFireFX;
class TGLBaseSceneObject;
class TGLColor;
class TGLCoordinates;

/// One fire particle: eleven float32, in this order.
struct TFlameParticle {
    TFloat4 Location;   ///< where it is; w = 1 for a particle born around a reference
    TFloat4 Velocity;   ///< world units per cadencer second
    float BirthDensity; ///< the manager's FireDensity at birth
    float TimeLeft;     ///< remaining life in cadencer seconds; dead when no longer above 0
    float LifeSpan;     ///< the whole life, fixed at birth
};
static_assert(sizeof(TFlameParticle) == 44, "TFlameParticle is eleven packed float32");

/// Owns one particle system and advances it on every tick of its cadencer; the effects bound to it draw it.
class TGLFireFXManager : public TGLFXManager<TGLFireFXManager, TGLBFireFX> {
public:
    /// Registers the manager by name for effects that load later; starts with no particles.
    explicit TGLFireFXManager(TComponent* AOwner);
    VORLGL_CLASS_NAME(TGLFireFXManager)

    // Published properties.
    /// Acceleration of every particle, world units per cadencer second squared; default (0, 0.5, 0, 0).
    TGLCoordinates* FireDir() const { return FFireDir.get(); }
    void SetFireDir(const TGLCoordinates* AValue);
    /// Velocity of a new particle, world units per cadencer second; default (0, 1, 0, 0).
    TGLCoordinates* InitialDir() const { return FInitialDir.get(); }
    void SetInitialDir(const TGLCoordinates* AValue);
    /// Capacity of the particle array; default 256; values below 0 are taken as 0.
    int32_t MaxParticles() const { return FMaxParticles; }
    void SetMaxParticles(int32_t AValue);
    /// Half-width of a particle's glow, world units; default 1.
    float ParticleSize() const { return FParticleSize; }
    void SetParticleSize(float AValue) { FParticleSize = AValue; }
    /// Colour at a particle's centre; default yellow (1, 1, 0, 1).
    TGLColor* InnerColor() const { return FInnerColor.get(); }
    /// Copies AValue (unless it is the manager's own) and removes every particle.
    void SetInnerColor(const TGLColor* AValue);
    /// Colour at a particle's rim; default orange (1, 0.5, 0, 1).
    TGLColor* OuterColor() const { return FOuterColor.get(); }
    /// Copies AValue (unless it is the manager's own) and removes every particle.
    void SetOuterColor(const TGLColor* AValue);
    /// Density of a new particle (its glow's alpha scale); default 1.
    float FireDensity() const { return FFireDensity; }
    void SetFireDensity(float AValue) { FFireDensity = AValue; }
    /// Height of a glow relative to its width; default 0.86.
    float FireEvaporation() const { return FFireEvaporation; }
    void SetFireEvaporation(float AValue) { FFireEvaporation = AValue; }
    /// Offset of the birth cube along z before its random turn, world units; default 0.
    float FireCrown() const { return FFireCrown; }
    void SetFireCrown(float AValue) { FFireCrown = AValue; }
    /// Longest particle life, cadencer seconds; default 3.
    int32_t ParticleLife() const { return FParticleLife; }
    void SetParticleLife(int32_t AValue) { FParticleLife = AValue; }
    /// Time step multiplier (1 + |FireBurst|); default 0.
    float FireBurst() const { return FFireBurst; }
    void SetFireBurst(float AValue) { FFireBurst = AValue; }
    /// Half-edge of the birth cube, world units; default 1.
    float FireRadius() const { return FFireRadius; }
    void SetFireRadius(float AValue) { FFireRadius = AValue; }
    /// Stops births while the existing particles live on; default false.
    bool Disabled() const { return FDisabled; }
    void SetDisabled(bool AValue) { FDisabled = AValue; }
    /// Freezes the particles; default false.
    bool Paused() const { return FPaused; }
    void SetPaused(bool AValue) { FPaused = AValue; }
    /// Cadencer seconds between births with UseInterval; 0 or below stops the simulation; default 0.1.
    float ParticleInterval() const { return FParticleInterval; }
    void SetParticleInterval(float AValue) { FParticleInterval = AValue; }
    /// At most one birth per tick, once an interval has passed; false refills every slot; default true.
    bool UseInterval() const { return FUseInterval; }
    void SetUseInterval(bool AValue) { FUseInterval = AValue; }
    /// Particles do not write depth; default true.
    bool NoZWrite() const { return FNoZWrite; }
    void SetNoZWrite(bool AValue) { FNoZWrite = AValue; }
    /// The node around which particles are born (not owned); default none, births at the origin.
    TGLBaseSceneObject* Reference() const { return FReference; }
    void SetReference(TGLBaseSceneObject* AValue);

    // Particles.
    /// Removes every particle and restarts the birth accumulator.
    void ResetParticles();
    /// Live particles, in slots 0 .. ParticleCount - 1 of Particles().
    int32_t ParticleCount() const { return FParticleCount; }
    /// The particle array, MaxParticles records.
    TFlameParticle* Particles() { return FParticles.data(); }
    const TFlameParticle* Particles() const { return FParticles.data(); }
    /// Elapsed cadencer time in intervals, carried between ticks.
    float BirthAccumulator() const { return FBirthAccumulator; }

    /// Ages, moves and replaces the particles (unless paused), then tells every carrier node.
    void Tick(const TTickTimes& ATimes) override;

    VORLGL_PROPERTIES
    /// The published properties that a stored description would hold, in published order, named as
    /// stored ("FireDir.Coordinates", "MaxParticles", ...).
    std::vector<std::string> StoredProperties() const;

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    void AdvanceParticles(double ADeltaTime, float AInterval, float ALife, float ADensity);

    std::unique_ptr<TGLCoordinates> FFireDir;
    std::unique_ptr<TGLCoordinates> FInitialDir;
    std::unique_ptr<TGLColor> FInnerColor;
    std::unique_ptr<TGLColor> FOuterColor;
    TGLBaseSceneObject* FReference = nullptr;
    TComponent* FReferenceComponent = nullptr; ///< the same, for notices while it is being destroyed
    int32_t FMaxParticles = 256;
    float FParticleSize = 1.0f;
    float FFireDensity = 1.0f;
    float FFireEvaporation = 0.86f;
    float FFireCrown = 0.0f;
    int32_t FParticleLife = 3;
    float FFireBurst = 0.0f;
    float FFireRadius = 1.0f;
    bool FDisabled = false;
    bool FPaused = false;
    float FParticleInterval = 0.1f;
    bool FUseInterval = true;
    bool FNoZWrite = true;

    std::vector<TFlameParticle> FParticles;
    int32_t FParticleCount = 0;
    float FBirthAccumulator = 0.0f;
};

/// The effect a node carries to draw the particles of its fire manager after itself.
class TGLBFireFX : public TGLManagedPostEffect<TGLBFireFX, TGLFireFXManager> {
public:
    explicit TGLBFireFX(TXCollection* AOwner) : TGLManagedPostEffect(AOwner, StaticItemClass()) {}
    /// Unbinds the effect from its manager.
    ~TGLBFireFX() override { SetManager(nullptr); }
    VORLGL_CLASS_NAME(TGLBFireFX)
    /// "TGLBFireFX": default name "FireFX", description "Fire FX".
    static const TXCollectionItemClass& StaticItemClass();

    /// Draws every live particle of the manager, farthest first, as additive glows.
    void DrawEffect(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) override;

private:
    // Per hexagon: its centre and six rim vertices, and six triangles around the centre.
    static constexpr int cHexagonRim = 6;
    static constexpr size_t cHexagonVertices = 7;
    static constexpr size_t cHexagonIndices = 18;

    // The glows of the last draw, kept so that drawing allocates only when the particles outgrow them.
    std::vector<TFloat3> FVertices;
    std::vector<TFloat4> FColors;
    std::vector<uint32_t> FIndices;
};

} // namespace vorlgl
