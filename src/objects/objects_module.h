#pragma once
// Registration of the primitive node classes with the scene description's class registry.

namespace vorlgl {

/// Registers TDummyCube, TCube, TSphere, TAnnulus and TSprite in GlobalClassRegistry(); calling it
/// again changes nothing.
void RegisterObjectClasses();

} // namespace vorlgl
