#pragma once
// The sprite: a flat textured rectangle that always faces the viewer, rebuilt from the model-view
// matrix at every draw.

#include "scene/scene_object.h"

#include <string>

namespace vorlgl {

/// Camera-facing rectangle of Width x Height centred on the node's origin, drawn immediately every
/// frame and never culled; (0, 0) of its texture is at the bottom left corner.
class TSprite : public TGLSceneObject {
public:
    /// Drawn immediately and never culled; 1 x 1, no rotation, alpha 1, writes depth.
    explicit TSprite(TComponent* AOwner);
    VORLGL_CLASS_NAME(TSprite)

    /// From a sprite: its size, rotation, alpha and NoZWrite; then, from any node, the node settings.
    void Assign(TPersistent* ASource) override;

    float Width() const { return FWidth; }
    void SetWidth(float AValue);
    float Height() const { return FHeight; }
    void SetHeight(float AValue);
    /// Degrees, counter-clockwise in the rectangle's plane.
    float Rotation() const { return FRotation; }
    void SetRotation(float AValue);
    float AlphaChannel() const { return FAlphaChannel; }
    /// Kept in [0, 1]; NaN is ignored.
    void SetAlphaChannel(float AValue);
    /// Whether the stored form holds AlphaChannel (it differs from 1).
    bool AlphaChannelStored() const { return FAlphaChannel != 1.0f; }
    bool NoZWrite() const { return FNoZWrite; }
    /// Stores and signals, also when unchanged.
    void SetNoZWrite(bool AValue);

    /// One glGetFloatv and one GL_QUADS block of four corners with their texture coordinates.
    void DrawGeometry(TRenderContextInfo& rci) override;

    VORLGL_PROPERTIES

private:
    void SetValue(float& AField, float AValue);

    float FWidth = 1.0f;
    float FHeight = 1.0f;
    float FRotation = 0.0f;
    float FAlphaChannel = 1.0f;
    bool FNoZWrite = false;
};

} // namespace vorlgl
