#pragma once
// Start-up of the effects module.

namespace vorlgl {

/// Registers the effect item classes (TGLBFireFX, TGLBThorFX) for stored collections and the
/// manager classes with the scene description's class registry, and installs the makers of every node's
/// Behaviours and Effects collections. Runs at program start; calling it again does no harm and puts back
/// makers that someone replaced.
void InitializeEffects();

} // namespace vorlgl
