/*
 * Registers the object classes twice, to show that a second call is accepted, then looks up five
 * names, creates each class through its factory and checks that it reports the same name and is a
 * scene object.
 */
#include "objects/annulus.h"
#include "objects/cube.h"
#include "objects/objects_module.h"
#include "objects/sphere.h"
#include "objects/sprite.h"
#include "stream/class_registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorlgl {
namespace {

TEST(ObjectsModuleTest, RegistersEveryPrimitiveByItsClassName) {
    RegisterObjectClasses();
    RegisterObjectClasses();
    for (const char* name : {"TDummyCube", "TCube", "TSphere", "TAnnulus", "TSprite"}) {
        const TComponentFactory* factory = GlobalClassRegistry().Find(name);
        ASSERT_NE(factory, nullptr) << name;
        std::unique_ptr<TComponent> component((*factory)(nullptr));
        EXPECT_EQ(component->ClassName(), name);
        EXPECT_NE(dynamic_cast<TGLBaseSceneObject*>(component.get()), nullptr) << name;
    }
}

} // namespace
} // namespace vorlgl
