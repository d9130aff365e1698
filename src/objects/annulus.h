#pragma once
// Cylinder-like primitives built from GLU quadrics: the base with radius, height and subdivisions, and
// the annulus, a thick ring (outer and inner walls closed by flat rings) about the node's Y axis.

#include "base/small_set.h"
#include "objects/sphere.h"

#include <cstdint>
#include <string>

namespace vorlgl {

/// Radius, height and subdivisions shared by the cylinder-like primitives.
class TCylinderBase : public TQuadricObject {
public:
    /// Bottom radius 0.5, height 1, 16 slices, 4 stacks, 1 loop.
    explicit TCylinderBase(TComponent* AOwner) : TQuadricObject(AOwner) {}
    VORLGL_CLASS_NAME(TCylinderBase)

    float BottomRadius() const { return FBottomRadius; }
    void SetBottomRadius(float AValue);
    float Height() const { return FHeight; }
    void SetHeight(float AValue);
    int32_t Slices() const { return FSlices; }
    void SetSlices(int32_t AValue);
    int32_t Stacks() const { return FStacks; }
    void SetStacks(int32_t AValue);
    int32_t Loops() const { return FLoops; }
    /// Only values above 0 are taken.
    void SetLoops(int32_t AValue);

    VORLGL_PROPERTIES

private:
    float FBottomRadius = 0.5f;
    float FHeight = 1.0f;
    int32_t FSlices = 16;
    int32_t FStacks = 4;
    int32_t FLoops = 1;
};

/// Pieces of an annulus (bit values 1, 2, 4, 8).
enum class TAnnulusPart : uint8_t { anInnerSides, anOuterSides, anBottom, anTop };
using TAnnulusParts = TSet<TAnnulusPart>;
/// All four pieces.
inline constexpr TAnnulusParts cAllAnnulusParts{TAnnulusPart::anInnerSides, TAnnulusPart::anOuterSides,
                                                TAnnulusPart::anBottom, TAnnulusPart::anTop};

/// Thick ring centred on the node's origin, its axis along the node's Y axis, compiled into the node's
/// display list from GLU cylinders and disks.
class TAnnulus : public TCylinderBase {
public:
    /// All pieces; inner radii 0.3, top radius 0.5.
    explicit TAnnulus(TComponent* AOwner) : TCylinderBase(AOwner) {}
    VORLGL_CLASS_NAME(TAnnulus)

    TAnnulusParts Parts() const { return FParts; }
    void SetParts(TAnnulusParts AValue);
    float BottomInnerRadius() const { return FBottomInnerRadius; }
    void SetBottomInnerRadius(float AValue);
    float TopInnerRadius() const { return FTopInnerRadius; }
    void SetTopInnerRadius(float AValue);
    float TopRadius() const { return FTopRadius; }
    void SetTopRadius(float AValue);

    /// Outer wall, top ring, then (with the orientation inverted) bottom ring and inner wall.
    void DrawGeometry(TRenderContextInfo& rci) override;
    /// (r, Height / 2, r, 0) times Scale, r the larger of |TopRadius| and |BottomRadius|.
    TFloat4 AxisAlignedHalfExtents() override;

    VORLGL_PROPERTIES

private:
    TAnnulusParts FParts = cAllAnnulusParts;
    float FBottomInnerRadius = 0.3f;
    float FTopInnerRadius = 0.3f;
    float FTopRadius = 0.5f;
};

} // namespace vorlgl
