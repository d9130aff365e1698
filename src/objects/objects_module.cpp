#include "objects/objects_module.h"

#include "objects/annulus.h"
#include "objects/cube.h"
#include "objects/sphere.h"
#include "objects/sprite.h"
#include "stream/class_registry.h"

namespace vorlgl {

void RegisterObjectClasses() {
    TClassRegistry& registry = GlobalClassRegistry();
    // A name already taken keeps its first factory, so a second call is harmless.
    registry.RegisterComponentClass<TDummyCube>("TDummyCube");
    registry.RegisterComponentClass<TCube>("TCube");
    registry.RegisterComponentClass<TSphere>("TSphere");
    registry.RegisterComponentClass<TAnnulus>("TAnnulus");
    registry.RegisterComponentClass<TSprite>("TSprite");
}

} // namespace vorlgl
