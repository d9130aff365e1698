#pragma once
// The material a scene node draws its geometry with, and the texture binding cache the scene resets at
// the start of every frame.

#include "scene/notification.h"
#include "texture/material_cache.h"

#include <cstdint>
#include <string>

namespace vorlgl {

struct TRenderContextInfo;

/// How a material's colours combine with what is already drawn.
enum class TBlendingMode : uint8_t { bmOpaque, bmTransparency, bmAdditive };

/// A node's material: applied before the node's geometry is drawn and unapplied after it.
class TGLMaterial : public TGLUpdateAbleObject {
public:
    /// AOwner is the node that owns the material and is told of its changes.
    explicit TGLMaterial(TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {}
    VORLGL_CLASS_NAME(TGLMaterial)

    /// Copies another material's settings, then signals.
    void Assign(TPersistent* ASource) override;

    TBlendingMode BlendingMode() const { return FBlendingMode; }
    /// Stores a different mode and signals.
    void SetBlendingMode(TBlendingMode AValue);

    /// Sends the material to OpenGL before the owner's geometry is drawn.
    void ApplyMaterial(TRenderContextInfo& rci);
    /// Undoes ApplyMaterial after the geometry; true asks the owner to draw it once more.
    bool UnapplyMaterial(TRenderContextInfo& rci);
    /// Releases the OpenGL objects the material holds (they belong to one rendering context).
    void ReleaseGLObjects();

    /// "BlendingMode".
    bool ReadProperty(const std::string& AName, TPropertyReader& AReader) override;
    TPersistent* PublishedObject(const std::string& AName) override;

private:
    TBlendingMode FBlendingMode = TBlendingMode::bmOpaque;
};

/// Forgets the cached texture bindings of every unit.
void ResetTextureBindings();

} // namespace vorlgl
