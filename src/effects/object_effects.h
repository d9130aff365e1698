#pragma once
// The scene-graph layer over item collections: behaviours that act on a node as time passes, effects
// that also draw around it, the node's two collections with their stored payloads, and the registry
// through which a loaded effect finds its manager by name.

#include "base/notification.h"
#include "base/tagged_values.h"
#include "effects/xcollection.h"
#include "scene/node_collections.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {

class TGLAbstractSceneBuffer;
class TGLBaseSceneObject;
struct TRenderContextInfo;

/// An item that acts on the scene node whose collection holds it; stores only its archive version.
class TGLBaseBehaviour : public TXCollectionItem {
public:
    explicit TGLBaseBehaviour(TXCollection* AOwner) : TGLBaseBehaviour(AOwner, StaticItemClass()) {}
    VORLGL_CLASS_NAME(TGLBaseBehaviour)
    static const TXCollectionItemClass& StaticItemClass();

    /// Advances with the node's progress; nothing here.
    virtual void Tick(const TTickTimes& ATimes) { (void)ATimes; }
    /// The scene node that carries the item (its collection's owner), or null.
    TGLBaseSceneObject* OwnerNode() const;

    /// Archive version 0 only.
    void WriteItemData(TValueWriter& AWriter) const override;
    void ReadItemData(TValueReader& AReader) override;

protected:
    TGLBaseBehaviour(TXCollection* AOwner, const TXCollectionItemClass& AClass)
        : TXCollectionItem(AOwner, AClass) {}
};

/// A behaviour proper: the item class of a node's Behaviours.
class TGLBehaviour : public TGLBaseBehaviour {
public:
    explicit TGLBehaviour(TXCollection* AOwner) : TGLBehaviour(AOwner, StaticItemClass()) {}
    VORLGL_CLASS_NAME(TGLBehaviour)
    static const TXCollectionItemClass& StaticItemClass();

protected:
    TGLBehaviour(TXCollection* AOwner, const TXCollectionItemClass& AClass)
        : TGLBaseBehaviour(AOwner, AClass) {}
};

/// A behaviour that can also draw around its node: the item class of a node's Effects.
class TGLObjectEffect : public TGLBehaviour {
public:
    explicit TGLObjectEffect(TXCollection* AOwner) : TGLObjectEffect(AOwner, StaticItemClass()) {}
    VORLGL_CLASS_NAME(TGLObjectEffect)
    static const TXCollectionItemClass& StaticItemClass();

    /// Draws the effect with the current model-view matrix; nothing here.
    virtual void DrawEffect(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) {
        (void)ABuffer;
        (void)rci;
    }

protected:
    TGLObjectEffect(TXCollection* AOwner, const TXCollectionItemClass& AClass)
        : TGLBehaviour(AOwner, AClass) {}
};

/// An effect drawn after its node and the node's children, in the node's frame.
class TGLObjectPostEffect : public TGLObjectEffect {
public:
    explicit TGLObjectPostEffect(TXCollection* AOwner) : TGLObjectPostEffect(AOwner, StaticItemClass()) {}
    VORLGL_CLASS_NAME(TGLObjectPostEffect)
    static const TXCollectionItemClass& StaticItemClass();

protected:
    TGLObjectPostEffect(TXCollection* AOwner, const TXCollectionItemClass& AClass)
        : TGLObjectEffect(AOwner, AClass) {}
};

/// A node's behaviours: every behaviour class except the effects; owned by the node.
class TGLBehaviours : public TXCollection, public TGLNodeCollection {
public:
    /// AOwner must be a scene node (assertion failure otherwise).
    explicit TGLBehaviours(TPersistent* AOwner);
    VORLGL_CLASS_NAME(TGLBehaviours)

    const TXCollectionItemClass& BaseItemClass() const override { return TGLBehaviour::StaticItemClass(); }
    /// Refuses TGLObjectEffect and its descendants, then applies the singleton rule.
    bool AcceptsItemClass(const TXCollectionItemClass& AClass) const override;
    /// Item AIndex as a behaviour.
    TGLBaseBehaviour* Behaviour(int AIndex) const;

    int Count() const override { return TXCollection::Count(); }
    /// Ticks every item in index order.
    void Tick(const TTickTimes& ATimes) override;
    void FinishLoading() override { TXCollection::FinishLoading(); }
    /// ReadItems over the "BehavioursData" bytes.
    void ReadItemsData(const std::vector<uint8_t>& AData) override;
    /// WriteItems into fresh bytes, the "BehavioursData" payload.
    std::vector<uint8_t> WriteItemsData() const override;
};

/// A node's effects: TGLObjectEffect and its descendants only; owned by the node.
class TGLObjectEffects : public TXCollection, public TGLNodeCollection {
public:
    /// AOwner must be a scene node (assertion failure otherwise).
    explicit TGLObjectEffects(TPersistent* AOwner);
    VORLGL_CLASS_NAME(TGLObjectEffects)

    const TXCollectionItemClass& BaseItemClass() const override { return TGLObjectEffect::StaticItemClass(); }
    /// Accepts TGLObjectEffect and its descendants only, then applies the singleton rule.
    bool AcceptsItemClass(const TXCollectionItemClass& AClass) const override;
    /// Item AIndex as an effect.
    TGLObjectEffect* ObjectEffect(int AIndex) const;

    int Count() const override { return TXCollection::Count(); }
    /// Ticks every item in index order.
    void Tick(const TTickTimes& ATimes) override;
    void FinishLoading() override { TXCollection::FinishLoading(); }
    /// ReadItems over the "EffectsData" bytes.
    void ReadItemsData(const std::vector<uint8_t>& AData) override;
    /// WriteItems into fresh bytes, the "EffectsData" payload.
    std::vector<uint8_t> WriteItemsData() const override;
    /// Draws the effects drawn before a node; no effect class of this engine is of that kind.
    void RenderEffectsBefore(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) override;
    /// Draws every post effect in index order.
    void RenderEffectsAfter(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) override;
};

// ---- Effect managers, found by name when loading completes ----

/// Adds AManager to the process-wide manager registry unless it is listed already.
void RegisterManager(TComponent* AManager);
/// Removes AManager from the registry.
void UnregisterManager(TComponent* AManager);
/// The registered managers, in registration order.
const std::vector<TComponent*>& RegisteredManagers();

/// The first registered manager of class TManager (or derived) whose name equals AName exactly, or null.
template <typename TManager>
TManager* FindManager(const std::string& AName) {
    for (TComponent* manager : RegisteredManagers())
        if (auto* found = dynamic_cast<TManager*>(manager))
            if (found->Name() == AName)
                return found;
    return nullptr;
}

/// A post effect TEffect bound by name to a manager of class TManager (not owned), which draws what
/// the manager simulates. Stores its archive version and the manager's name; binds when loading
/// completes. TManager keeps its list of effects and sets the binding through AttachEffect(TEffect*)
/// and DetachEffect(TEffect*). TEffect's destructor calls SetManager(nullptr), while it is still whole.
template <typename TEffect, typename TManager>
class TGLManagedPostEffect : public TGLObjectPostEffect {
public:
    /// The bound manager (not owned), or null.
    TManager* Manager() const { return FManager; }
    void SetManager(TManager* AValue) {
        if (AValue == FManager)
            return;
        if (FManager)
            FManager->DetachEffect(static_cast<TEffect*>(this));
        if (AValue)
            AValue->AttachEffect(static_cast<TEffect*>(this));
    }
    /// The manager name read from the stored payload, until loading completes.
    const std::string& PendingManagerName() const { return FManagerName; }

    /// From an effect of the same kind: binds to its manager, then copies Name; otherwise as inherited.
    void Assign(TPersistent* ASource) override {
        if (auto* source = dynamic_cast<TGLManagedPostEffect*>(ASource))
            SetManager(source->FManager);
        TGLObjectPostEffect::Assign(ASource);
    }
    /// Archive version 0, then the manager's name (empty without manager).
    void WriteItemData(TValueWriter& AWriter) const override {
        AWriter.WriteInteger(0);
        AWriter.WriteString(FManager ? FManager->Name() : std::string());
    }
    /// Keeps the stored manager name for FinishLoading and unbinds the effect.
    void ReadItemData(TValueReader& AReader) override {
        ReadArchiveVersion(AReader);
        FManagerName = AReader.ReadString();
        SetManager(nullptr);
    }
    /// Binds to the manager named by the stored name, if there is one.
    void FinishLoading() override {
        if (!FManagerName.empty())
            if (auto* manager = FindManager<TManager>(FManagerName))
                SetManager(manager);
        FManagerName.clear();
    }

protected:
    TGLManagedPostEffect(TXCollection* AOwner, const TXCollectionItemClass& AClass)
        : TGLObjectPostEffect(AOwner, AClass) {}

private:
    template <typename, typename>
    friend class TGLFXManager;

    TManager* FManager = nullptr;
    std::string FManagerName;
};

} // namespace vorlgl
