#pragma once
// The material a scene node draws its geometry with: face colours, culling, blending, fog and
// lighting suppression and a texture, sent around the node's drawing; and the OpenGL state caches the
// scene resets at the start of every frame.

#include "base/notification.h"
#include "base/small_set.h"
#include "texture/face_properties.h"
#include "texture/material_cache.h"
#include "texture/texture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorlgl {

struct TRenderContextInfo;

/// How a material's colours combine with what is already drawn.
enum class TBlendingMode : uint8_t { bmOpaque, bmTransparency, bmAdditive };
/// What a material switches off while its node is drawn.
enum class TMaterialOption : uint8_t { moIgnoreFog, moNoLighting };
/// Set of TMaterialOption.
using TMaterialOptions = TSet<TMaterialOption>;
/// Back-face culling of a material: the scene buffer's choice, always, or never.
enum class TFaceCulling : uint8_t { fcBufferDefault, fcCull, fcNoCull };

/// A node's material (owned by the node, which it tells of its changes): front and back face
/// properties, blending, culling, options and a texture, applied before the node's geometry is drawn
/// and unapplied after it.
class TGLMaterial : public TGLUpdateAbleObject {
public:
    /// AOwner is the node that owns the material and is told of its changes. Front properties and
    /// texture are made at once, back properties on first use.
    explicit TGLMaterial(TPersistent* AOwner);
    ~TGLMaterial() override;
    VORLGL_CLASS_NAME(TGLMaterial)

    /// From another material: back properties (or none), front properties, blending, options,
    /// texture and library name, then signals; FaceCulling is not copied. Other sources raise the
    /// assignment error.
    void Assign(TPersistent* ASource) override;
    /// A node owner hears SignalChange(this material); any other owner hears nothing.
    void SignalChange(TObject* Sender) override;

    TGLFaceProperties* FrontProperties() const { return FFrontProperties.get(); }
    /// Copies AValue into the front properties, then signals.
    void SetFrontProperties(TGLFaceProperties* AValue);
    /// The back properties, made with their defaults on first access.
    TGLFaceProperties* BackProperties();
    /// Whether the back properties have been made.
    bool HasBackProperties() const { return FBackProperties != nullptr; }
    /// Copies AValue into the back properties (made if needed), then signals.
    void SetBackProperties(TGLFaceProperties* AValue);

    TBlendingMode BlendingMode() const { return FBlendingMode; }
    /// Stores a different mode and signals.
    void SetBlendingMode(TBlendingMode AValue);
    TMaterialOptions MaterialOptions() const { return FMaterialOptions; }
    /// Stores different options and signals.
    void SetMaterialOptions(TMaterialOptions AValue);
    TFaceCulling FaceCulling() const { return FFaceCulling; }
    /// Stores a different culling and signals.
    void SetFaceCulling(TFaceCulling AValue);
    TGLTexture* Texture() const { return FTexture.get(); }
    /// Copies AValue into the texture.
    void SetTexture(TGLTexture* AValue);
    /// Name of a library material; kept and copied only (this engine has no material libraries).
    const std::string& LibMaterialName() const { return FLibMaterialName; }
    void SetLibMaterialName(const std::string& AValue) { FLibMaterialName = AValue; }

    /// Sends the material before the owner's geometry: lighting suppression, front face, culling
    /// (back face when it is drawn), blending, fog suppression, texture, in this order.
    void ApplyMaterial(TRenderContextInfo& rci);
    /// Undoes the suppressions and the texture's coordinate generation after the geometry; true
    /// would ask the owner to draw it once more, which this material never does.
    bool UnapplyMaterial(TRenderContextInfo& rci);
    /// Releases the texture object (it belongs to one rendering context).
    void ReleaseGLObjects();

    VORLGL_PROPERTIES

private:
    std::unique_ptr<TGLFaceProperties> FFrontProperties;
    std::unique_ptr<TGLFaceProperties> FBackProperties;
    std::unique_ptr<TGLTexture> FTexture;
    TBlendingMode FBlendingMode = TBlendingMode::bmOpaque;
    TMaterialOptions FMaterialOptions;
    TFaceCulling FFaceCulling = TFaceCulling::fcBufferDefault;
    std::string FLibMaterialName;
};

} // namespace vorlgl
