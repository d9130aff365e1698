/*
 * Connects items stored in collections to the scene node that carries them. A node holds one
 * collection for behaviours and one for effects; both pass time on to their items, turn them into
 * bytes and back, and the effects collection also draws post effects. Descriptors linked from
 * class to parent decide which collection takes an item. A separate process-wide list of managers
 * lets a loaded effect look up its manager by name once loading completes.
 */
#include "effects/object_effects.h"

#include "base/exceptions.h"
#include "base/tagged_values.h"
#include "scene/scene_object.h"

#include <algorithm>

namespace vorlgl {

// ---------------------------------------------------------------------------------------------------
// Item classes

const TXCollectionItemClass& TGLBaseBehaviour::StaticItemClass() {
    // Built on the first call. The initialiser asks the parent for its descriptor, so the parent's
    // exists before its address is stored, whichever class is asked for first.
    static const TXCollectionItemClass itemClass{"TGLBaseBehaviour",
                                                 &TXCollectionItem::StaticItemClass(),
                                                 "",
                                                 nullptr,
                                                 "",
                                                 false,
                                                 &CreateXCollectionItem<TGLBaseBehaviour>};
    return itemClass;
}

const TXCollectionItemClass& TGLBehaviour::StaticItemClass() {
    static const TXCollectionItemClass itemClass{
        "TGLBehaviour", &TGLBaseBehaviour::StaticItemClass(), "", nullptr, "",
        false,          &CreateXCollectionItem<TGLBehaviour>};
    return itemClass;
}

// Effects descend from TGLBehaviour, so descent alone does not keep them out of a node's
// behaviours; TGLBehaviours::AcceptsItemClass excludes this branch explicitly.
const TXCollectionItemClass& TGLObjectEffect::StaticItemClass() {
    static const TXCollectionItemClass itemClass{"TGLObjectEffect",
                                                 &TGLBehaviour::StaticItemClass(),
                                                 "",
                                                 nullptr,
                                                 "",
                                                 false,
                                                 &CreateXCollectionItem<TGLObjectEffect>};
    return itemClass;
}

const TXCollectionItemClass& TGLObjectPostEffect::StaticItemClass() {
    static const TXCollectionItemClass itemClass{"TGLObjectPostEffect",
                                                 &TGLObjectEffect::StaticItemClass(),
                                                 "",
                                                 nullptr,
                                                 "",
                                                 false,
                                                 &CreateXCollectionItem<TGLObjectPostEffect>};
    return itemClass;
}

// Climbs two owners: from the item to its collection, then to the collection's owner. An item
// without a collection, or one whose collection belongs to something other than a scene node,
// yields null.
TGLBaseSceneObject* TGLBaseBehaviour::OwnerNode() const {
    return Owner() ? dynamic_cast<TGLBaseSceneObject*>(Owner()->Owner()) : nullptr;
}

// The version number is the whole payload at this level. ReadItemData must consume exactly what is
// written here, or whatever follows in the stream is misread.
void TGLBaseBehaviour::WriteItemData(TValueWriter& AWriter) const {
    AWriter.WriteInteger(0);
}

void TGLBaseBehaviour::ReadItemData(TValueReader& AReader) {
    ReadArchiveVersion(AReader);
}

// ---------------------------------------------------------------------------------------------------
// Collections

namespace {

void ReadCollection(TXCollection& ACollection, const std::vector<uint8_t>& AData) {
    TValueReader reader(AData);
    ACollection.ReadItems(reader);
}

std::vector<uint8_t> WriteCollection(const TXCollection& ACollection) {
    TValueWriter writer;
    ACollection.WriteItems(writer);
    return writer.TakeBytes();
}

} // namespace

TGLBehaviours::TGLBehaviours(TPersistent* AOwner) : TXCollection(AOwner) {
    VORLGL_ASSERT(dynamic_cast<TGLBaseSceneObject*>(AOwner) != nullptr);
}

// The exclusion comes first: TGLObjectPostEffect, for example, is refused here although it
// descends from TGLBehaviour.
bool TGLBehaviours::AcceptsItemClass(const TXCollectionItemClass& AClass) const {
    return !AClass.InheritsFrom(TGLObjectEffect::StaticItemClass()) && TXCollection::AcceptsItemClass(AClass);
}

// The cast is unchecked, so the item at AIndex must be a TGLBaseBehaviour.
TGLBaseBehaviour* TGLBehaviours::Behaviour(int AIndex) const {
    return static_cast<TGLBaseBehaviour*>(Item(AIndex));
}

// Count is read again before each item, so a Tick that shortens the collection cannot leave the
// index past its end.
void TGLBehaviours::Tick(const TTickTimes& ATimes) {
    for (int i = 0; i < Count(); ++i)
        if (auto* behaviour = dynamic_cast<TGLBaseBehaviour*>(Item(i)))
            behaviour->Tick(ATimes);
}

void TGLBehaviours::ReadItemsData(const std::vector<uint8_t>& AData) {
    ReadCollection(*this, AData);
}

std::vector<uint8_t> TGLBehaviours::WriteItemsData() const {
    return WriteCollection(*this);
}

TGLObjectEffects::TGLObjectEffects(TPersistent* AOwner) : TXCollection(AOwner) {
    VORLGL_ASSERT(dynamic_cast<TGLBaseSceneObject*>(AOwner) != nullptr);
}

bool TGLObjectEffects::AcceptsItemClass(const TXCollectionItemClass& AClass) const {
    return AClass.InheritsFrom(TGLObjectEffect::StaticItemClass()) && TXCollection::AcceptsItemClass(AClass);
}

TGLObjectEffect* TGLObjectEffects::ObjectEffect(int AIndex) const {
    return static_cast<TGLObjectEffect*>(Item(AIndex));
}

void TGLObjectEffects::Tick(const TTickTimes& ATimes) {
    for (int i = 0; i < Count(); ++i)
        if (auto* behaviour = dynamic_cast<TGLBaseBehaviour*>(Item(i)))
            behaviour->Tick(ATimes);
}

void TGLObjectEffects::ReadItemsData(const std::vector<uint8_t>& AData) {
    ReadCollection(*this, AData);
}

std::vector<uint8_t> TGLObjectEffects::WriteItemsData() const {
    return WriteCollection(*this);
}

void TGLObjectEffects::RenderEffectsBefore(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) {
    // Only effects of the pre-drawn kind would draw here, and this engine has none.
    (void)ABuffer;
    (void)rci;
}

// A plain TGLObjectEffect is passed over. Index order is drawing order, which matters where
// effects overlap.
void TGLObjectEffects::RenderEffectsAfter(TGLAbstractSceneBuffer* ABuffer, TRenderContextInfo& rci) {
    for (int i = 0; i < Count(); ++i)
        if (auto* effect = dynamic_cast<TGLObjectPostEffect*>(Item(i)))
            effect->DrawEffect(ABuffer, rci);
}

// ---------------------------------------------------------------------------------------------------
// Manager registry

namespace {

// Created on first use, so a manager constructed during static initialisation can already
// register. The pointers are not owned.
std::vector<TComponent*>& ManagerRegistry() {
    static std::vector<TComponent*> registry;
    return registry;
}

} // namespace

// Called from the manager's base constructor, so only the pointer is kept; FindManager reads the
// name at lookup time, and a name set later is still found.
void RegisterManager(TComponent* AManager) {
    auto& registry = ManagerRegistry();
    if (AManager && std::find(registry.begin(), registry.end(), AManager) == registry.end())
        registry.push_back(AManager);
}

// Does nothing for a manager that is not listed.
void UnregisterManager(TComponent* AManager) {
    auto& registry = ManagerRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), AManager), registry.end());
}

// This is the live list, not a copy: registering or unregistering a manager while walking it
// invalidates the iterators.
const std::vector<TComponent*>& RegisteredManagers() {
    return ManagerRegistry();
}

} // namespace vorlgl
