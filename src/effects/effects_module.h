#pragma once
// Start-up of the effects module.

#include "stream/class_registry.h"

namespace vorlgl {

/// Registers the effects layer's component classes (TGLFireFXManager, TGLThorFXManager) with
/// ARegistry; the one place they are registered.
void RegisterEffectClasses(TClassRegistry& ARegistry = GlobalClassRegistry());

/// Registers the effect item classes (TGLBFireFX, TGLBThorFX) for stored collections and the
/// manager classes (RegisterEffectClasses) with the scene description's class registry, and installs
/// the makers of every node's Behaviours and Effects collections. Runs at program start; calling it
/// again does no harm and puts back makers that someone replaced.
void InitializeEffects();

} // namespace vorlgl
