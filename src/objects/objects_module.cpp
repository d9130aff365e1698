#include "objects/objects_module.h"

#include "objects/annulus.h"
#include "objects/cube.h"
#include "objects/sphere.h"
#include "objects/sprite.h"
#include "stream/class_registry.h"

namespace vorlgl {

void RegisterObjectClasses(TClassRegistry& ARegistry) {
    // A name already taken keeps its first factory, so a second call is harmless.
    ARegistry.RegisterComponentClass<TDummyCube>("TDummyCube");
    ARegistry.RegisterComponentClass<TCube>("TCube");
    ARegistry.RegisterComponentClass<TSphere>("TSphere");
    ARegistry.RegisterComponentClass<TAnnulus>("TAnnulus");
    ARegistry.RegisterComponentClass<TSprite>("TSprite");
}

} // namespace vorlgl
