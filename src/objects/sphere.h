#pragma once
// Round primitives: the quadric base with the normal settings GLU quadrics are configured from, and
// the sphere (or a band of one between two latitudes and two longitudes) drawn as triangle strips.

#include "gl/gl_api.h"
#include "objects/object_types.h"
#include "scene/scene_object.h"

#include <cstdint>
#include <string>

namespace vorlgl {

/// Node with the normal settings shared by the round primitives; configures GLU quadrics.
class TQuadricObject : public TGLSceneObject {
public:
    /// Smooth, outward normals.
    explicit TQuadricObject(TComponent* AOwner) : TGLSceneObject(AOwner) {}
    VORLGL_CLASS_NAME(TQuadricObject)

    TNormalSmoothing Normals() const { return FNormals; }
    void SetNormals(TNormalSmoothing AValue);
    TNormalDirection NormalDirection() const { return FNormalDirection; }
    void SetNormalDirection(TNormalDirection AValue);

    /// Fill style, normals from Normals, orientation from NormalDirection, texture coordinates on.
    void SetupQuadric(GLUquadric* AQuadric) const;
    /// The orientation opposite to NormalDirection (for the pieces seen from the other side).
    void InvertQuadricOrientation(GLUquadric* AQuadric) const;

    VORLGL_PROPERTIES

private:
    TNormalSmoothing FNormals = TNormalSmoothing::nsSmooth;
    TNormalDirection FNormalDirection = TNormalDirection::ndOutside;
};

/// How a partial sphere's open edge is closed: not at all, by a fan to the centre, or by a flat disk.
enum class TCapType : uint8_t { ctNone, ctCenter, ctFlat };

/// Sphere of Radius about the node's origin, compiled into the node's display list; latitudes Top and
/// Bottom (-90 to 90) and longitudes Start and Stop (0 to 360, Start <= Stop) bound it, in degrees.
class TSphere : public TQuadricObject {
public:
    /// Radius 0.5, 16 x 16, the whole sphere, no caps.
    explicit TSphere(TComponent* AOwner) : TQuadricObject(AOwner) {}
    VORLGL_CLASS_NAME(TSphere)

    float Radius() const { return FRadius; }
    void SetRadius(float AValue);
    int32_t Slices() const { return FSlices; }
    /// 0 is stored as 1; negative values are kept and draw no vertices.
    void SetSlices(int32_t AValue);
    int32_t Stacks() const { return FStacks; }
    /// 0 is stored as 1; negative values are kept and draw no vertices.
    void SetStacks(int32_t AValue);
    int32_t Top() const { return FTop; }
    void SetTop(int32_t AValue);
    int32_t Bottom() const { return FBottom; }
    void SetBottom(int32_t AValue);
    int32_t Start() const { return FStart; }
    /// A value above Stop is an assertion failure and is not stored.
    void SetStart(int32_t AValue);
    int32_t Stop() const { return FStop; }
    /// A value below Start is an assertion failure and is not stored.
    void SetStop(int32_t AValue);
    TCapType TopCap() const { return FTopCap; }
    void SetTopCap(TCapType AValue);
    TCapType BottomCap() const { return FBottomCap; }
    void SetBottomCap(TCapType AValue);

    /// Caps and body strips on the unit sphere under glScalef(Radius); an inward sphere negates its
    /// normals and turns the front-face convention around the drawing.
    void DrawGeometry(TRenderContextInfo& rci) override;
    /// Scale times |Radius| (all four components).
    TFloat4 AxisAlignedHalfExtents() override;
    /// First hit of the ray (world coordinates) on the sphere of Radius about the node's origin.
    bool RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                      TFloat4* AIntersectNormal) override;

    VORLGL_PROPERTIES

private:
    void DrawCap(bool ATop, bool AInward, double ALatitude, double AFirst, double AStep);

    float FRadius = 0.5f;
    int32_t FSlices = 16;
    int32_t FStacks = 16;
    int8_t FTop = 90;
    int8_t FBottom = -90;
    uint16_t FStart = 0;
    uint16_t FStop = 360;
    TCapType FTopCap = TCapType::ctNone;
    TCapType FBottomCap = TCapType::ctNone;
};

} // namespace vorlgl
