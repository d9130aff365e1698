/*
 * Makes the fire and thor effects loadable from stored scenes and gives nodes their collection
 * makers. Item classes go through RegisterItemClass, while managers go to a class registry, by
 * default the global one.
 */
#include "effects/effects_module.h"

#include "effects/fire_fx.h"
#include "effects/object_effects.h"
#include "effects/thor_fx.h"
#include "scene/node_collections.h"
#include "scene/scene_object.h"
#include "stream/class_registry.h"

#include <memory>

namespace vorlgl {

void RegisterEffectClasses(TClassRegistry& ARegistry) {
    ARegistry.RegisterComponentClass<TGLFireFXManager>("TGLFireFXManager");
    ARegistry.RegisterComponentClass<TGLThorFXManager>("TGLThorFXManager");
}

void InitializeEffects() {
    RegisterItemClass(TGLBFireFX::StaticItemClass());
    RegisterItemClass(TGLBThorFX::StaticItemClass());
    RegisterEffectClasses();
    TGLNodeCollectionMakers& makers = NodeCollectionMakers();
    // Plain assignment, so a later call overwrites whatever maker is installed; each invocation
    // hands the caller a new collection to own.
    makers.Behaviours = [](TGLBaseSceneObject* ANode) -> std::unique_ptr<TGLNodeCollection> {
        return std::make_unique<TGLBehaviours>(ANode);
    };
    makers.Effects = [](TGLBaseSceneObject* ANode) -> std::unique_ptr<TGLNodeCollection> {
        return std::make_unique<TGLObjectEffects>(ANode);
    };
}

} // namespace vorlgl
