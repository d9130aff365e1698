#pragma once
// Registration of the primitive node classes with the scene description's class registry.

#include "stream/class_registry.h"

namespace vorlgl {

/// Registers TDummyCube, TCube, TSphere, TAnnulus and TSprite with ARegistry; the one place they are
/// registered. Calling it again changes nothing.
void RegisterObjectClasses(TClassRegistry& ARegistry = GlobalClassRegistry());

} // namespace vorlgl
