#pragma once
// Box-shaped nodes: the invisible dummy cube that groups other nodes (its wireframe drawn only on
// request) and the solid cube with per-face normals and texture coordinates. Both draw immediately.

#include "base/small_set.h"
#include "objects/object_types.h"
#include "scene/scene_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlgl {

class TGLColor;

/// Draws the twelve edges of a cube of edge ASize centred on the origin in AColor, lighting off,
/// optionally stippled and blended; every OpenGL state it touches is restored by glPopAttrib.
void DrawWireCube(bool AStippled, const TFloat4& AColor, float ASize);

/// Invisible grouping node; draws its wireframe only when VisibleAtRunTime.
class TDummyCube : public TGLImmaterialSceneObject {
public:
    /// Drawn immediately; CubeSize 1, white edges, wireframe hidden.
    explicit TDummyCube(TComponent* AOwner);
    ~TDummyCube() override;
    VORLGL_CLASS_NAME(TDummyCube)

    float CubeSize() const { return FCubeSize; }
    void SetCubeSize(float AValue);
    /// The node's own colour object (never null).
    TGLColor* EdgeColor() const { return FEdgeColor.get(); }
    /// Copies AValue into the node's colour; the node's own object is ignored.
    void SetEdgeColor(TGLColor* AValue);
    bool VisibleAtRunTime() const { return FVisibleAtRunTime; }
    void SetVisibleAtRunTime(bool AValue);

    /// The stippled wireframe when VisibleAtRunTime, else nothing.
    void DrawGeometry(TRenderContextInfo& rci) override;
    /// Scale times |CubeSize| / 2 (all four components).
    TFloat4 AxisAlignedHalfExtents() override;
    /// WorldPosition without children, else the mean of the children's barycentres.
    TFloat4 BarycenterPosition() override;
    /// Never hit.
    bool RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                      TFloat4* AIntersectNormal) override;

    VORLGL_PROPERTIES

private:
    float FCubeSize = 1.0f;
    std::unique_ptr<TGLColor> FEdgeColor;
    bool FVisibleAtRunTime = false;
};

/// Faces of a cube (bit values 1, 2, 4, 8, 16, 32).
enum class TCubePart : uint8_t { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using TCubeParts = TSet<TCubePart>;
/// All six faces.
inline constexpr TCubeParts cAllCubeParts{TCubePart::cpTop,  TCubePart::cpBottom, TCubePart::cpFront,
                                          TCubePart::cpBack, TCubePart::cpLeft,   TCubePart::cpRight};

/// Solid box centred on the node's origin, one quad per face, each face carrying the whole texture.
class TCube : public TGLSceneObject {
public:
    /// Drawn immediately; a unit cube with all faces and outward normals.
    explicit TCube(TComponent* AOwner);
    VORLGL_CLASS_NAME(TCube)

    float CubeWidth() const { return FCubeWidth; }
    float CubeHeight() const { return FCubeHeight; }
    float CubeDepth() const { return FCubeDepth; }
    void SetCubeWidth(float AValue);
    void SetCubeHeight(float AValue);
    void SetCubeDepth(float AValue);
    TCubeParts Parts() const { return FParts; }
    void SetParts(TCubeParts AValue);
    TNormalDirection NormalDirection() const { return FNormalDirection; }
    /// ndInside flips the normals only; the winding stays counter-clockwise seen from outside.
    void SetNormalDirection(TNormalDirection AValue);

    /// Whether the stored form holds "CubeSize" (one of the sizes differs from 1).
    bool CubeSizeStored() const;
    /// The stored "CubeSize" payload: width, height, depth as little-endian float32, 12 bytes.
    std::vector<uint8_t> CubeSizeData() const;
    /// Copies a 12-byte "CubeSize" payload into the sizes without notification; EReadError for
    /// any other length.
    void ReadCubeSizeData(const std::vector<uint8_t>& AData);

    /// One GL_QUADS block with the faces of Parts.
    void DrawGeometry(TRenderContextInfo& rci) override;
    /// (width * Scale.x, height * Scale.y, depth * Scale.z) / 2, w 0.
    TFloat4 AxisAlignedHalfExtents() override;

    VORLGL_PROPERTIES

private:
    float FCubeWidth = 1.0f;
    float FCubeHeight = 1.0f;
    float FCubeDepth = 1.0f;
    TCubeParts FParts = cAllCubeParts;
    TNormalDirection FNormalDirection = TNormalDirection::ndOutside;
};

} // namespace vorlgl
