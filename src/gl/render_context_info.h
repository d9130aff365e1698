#pragma once
// The record that travels by reference through one frame's node traversal, and the sorting and culling
// choices that nodes and the scene make for it.

#include "base/vector_geometry.h"
#include "gl/gl_state.h"

#include <cstdint>

namespace vorlgl {

/// Order in which a node draws its children; osInherited takes the one in force above it.
enum class TGLObjectsSorting : uint8_t { osInherited, osNone, osRenderFarthestFirst, osRenderBlendedLast };

/// Visibility culling applied to a node's children; vcInherited takes the one in force above it.
enum class TGLVisibilityCulling : uint8_t { vcInherited, vcNone, vcObjectBased, vcHierarchical };

/// The view cone used by visibility culling, in world coordinates.
struct TRenderContextClippingInfo {
    TFloat4 Origin;       ///< eye position (w = 1)
    TFloat4 Direction;    ///< normalised viewing direction (w = 0)
    float ViewportRadius; ///< radius of the view cone at unit distance from the eye
    float FarDistance;    ///< distance from the eye beyond which nothing is seen
};

/// Frame state handed to every node, material and effect drawn in one frame.
struct TRenderContextInfo {
    TFloat4 EyePosition;           ///< camera world position (w = 1)
    TFloat4 EyeDirection;          ///< camera viewing direction, normalised, w = 0
    TFloat4x4* ModelViewMatrixRef; ///< the buffer's copy of the view matrix (not owned)
    int32_t ViewportWidth;         ///< viewport size in pixels
    int32_t ViewportHeight;
    int32_t RenderDpi;             ///< resolution of the frame (96)
    int32_t FogSuppressCount;      ///< nested materials that switched fog off
    int32_t LightingSuppressCount; ///< nested materials that switched lighting off
    uint8_t DrawPurpose;           ///< 0 drawing for display, 1 picking
    TGLObjectsSorting Sorting;     ///< sorting in force at the current node
    TGLVisibilityCulling Culling;  ///< culling in force at the current node
    GLFeatureSet EnabledFeatures;  ///< working copy of the buffer's capability set
    TRenderContextClippingInfo ClipInfo;
    bool FaceCullingMode; ///< the buffer's face culling setting
    bool NestedPick;
    bool SkipMaterials; ///< no colour buffer: geometry is drawn without materials
};

} // namespace vorlgl
