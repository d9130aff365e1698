#include "effects/effects_module.h"

#include "effects/object_effects.h"
#include "scene/node_collections.h"
#include "scene/scene_object.h"

#include <memory>

namespace vorlgl {

void InitializeEffects() {
    TGLNodeCollectionMakers& makers = NodeCollectionMakers();
    makers.Behaviours = [](TGLBaseSceneObject* ANode) -> std::unique_ptr<TGLNodeCollection> {
        return std::make_unique<TGLBehaviours>(ANode);
    };
    makers.Effects = [](TGLBaseSceneObject* ANode) -> std::unique_ptr<TGLNodeCollection> {
        return std::make_unique<TGLObjectEffects>(ANode);
    };
}

} // namespace vorlgl
