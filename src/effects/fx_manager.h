#pragma once
// The manager side of the effects: a component ticked by a cadencer that simulates something the
// effects bound to it draw. It registers by name for effects that load later, follows its
// cadencer's removal, and keeps the list of bound effects.

#include "base/notification.h"
#include "effects/object_effects.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {

class TGLCadencer;

/// What every effect manager shares: the registry entry, the cadencer binding and its stored reading.
class TGLBaseFXManager : public TGLCadenceAbleComponent {
public:
    /// Registers the manager by name for effects that load later.
    explicit TGLBaseFXManager(TComponent* AOwner);
    /// Leaves the registry; the cadencer hears of the removal from the component destructor's notices.
    ~TGLBaseFXManager() override;
    VORLGL_CLASS_NAME(TGLBaseFXManager)

    /// The cadencer that ticks the manager (not owned); default none.
    TGLCadencer* Cadencer() const { return FCadencer; }
    /// Leaves the old cadencer's subscribers and joins the new one's.
    void SetCadencer(TGLCadencer* AValue);

    VORLGL_PROPERTIES

protected:
    void Notification(TComponent* AComponent, TOperation AOperation) override;

    /// Reads "Cadencer", a reference to a cadencer (the managers' tables list it).
    static void ReadCadencer(TPersistent& AObject, TPropertyReader& AReader);

private:
    TGLCadencer* FCadencer = nullptr;
    TComponent* FCadencerComponent = nullptr; ///< the same, for notices while it is being destroyed
};

/// An effect manager TManager whose effects are TEffect (a TGLManagedPostEffect<TEffect, TManager>).
template <typename TManager, typename TEffect>
class TGLFXManager : public TGLBaseFXManager {
public:
    /// Unbinds every attached effect, last first.
    ~TGLFXManager() override {
        while (!FAttachedEffects.empty())
            DetachEffect(FAttachedEffects.back());
    }

    /// Binds AEffect to this manager unless it is bound already.
    void AttachEffect(TEffect* AEffect) {
        if (!AEffect ||
            std::find(FAttachedEffects.begin(), FAttachedEffects.end(), AEffect) != FAttachedEffects.end())
            return;
        FAttachedEffects.push_back(AEffect);
        AEffect->FManager = static_cast<TManager*>(this);
    }
    /// Unbinds AEffect.
    void DetachEffect(TEffect* AEffect) {
        if (!AEffect)
            return;
        if (AEffect->FManager == this)
            AEffect->FManager = nullptr;
        FAttachedEffects.erase(std::remove(FAttachedEffects.begin(), FAttachedEffects.end(), AEffect),
                               FAttachedEffects.end());
    }
    /// The bound effects, in the order they were attached.
    const std::vector<TEffect*>& AttachedEffects() const { return FAttachedEffects; }

protected:
    explicit TGLFXManager(TComponent* AOwner) : TGLBaseFXManager(AOwner) {}

    /// Tells the node carrying each bound effect that its effect changed, so it is drawn again.
    void NotifyCarriers() {
        // Index-based: a carrier's change notice may reach code that detaches effects.
        for (size_t i = 0; i < FAttachedEffects.size(); ++i) {
            TEffect* effect = FAttachedEffects[i];
            if (auto* node = effect->OwnerNode())
                node->SignalChange(effect);
        }
    }

private:
    std::vector<TEffect*> FAttachedEffects;
};

} // namespace vorlgl
