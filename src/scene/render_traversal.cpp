// The per-node drawing of a frame: visibility and culling, the matrix bracket, effects, materials,
// display lists, and the order in which children are drawn.

#include "base/exceptions.h"
#include "base/vector_lists.h"
#include "gl/context.h"
#include "gl/context_handles.h"
#include "gl/gl_api.h"
#include "gl/gl_scopes.h"
#include "gl/gl_state.h"
#include "gl/gl_state_cache.h"
#include "scene/abstract_scene_buffer.h"
#include "scene/scene.h"
#include "scene/scene_object.h"
#include "texture/material.h"

#include <cmath>
#include <string>
#include <vector>

namespace vorlgl {

namespace {

// OpenGL reads a stipple pattern from its lowest bit, so each hex digit C gives two pixels off,
// then two on. DrawAxes passes it with a repeat factor of 1, which leaves dashes two pixels long.
constexpr uint16_t AxesStipplePattern = 0xCCCC;

// Distance from the sphere (ACentre, ARadius) to the view cone is positive: the sphere cannot be seen.
// The lateral distance used is a lower bound of the true distance to the cone, so nothing visible is
// ever rejected.
bool SphereOutsideCone(const TRenderContextClippingInfo& AClip, const TFloat4& ACentre, float ARadius) {
    // AClip.Direction must have unit length: only then is along the centre's distance down the
    // view axis, and the subtraction under the root below the squared distance from that axis.
    const double vx = double(ACentre.X) - AClip.Origin.X;
    const double vy = double(ACentre.Y) - AClip.Origin.Y;
    const double vz = double(ACentre.Z) - AClip.Origin.Z;
    const double along = vx * AClip.Direction.X + vy * AClip.Direction.Y + vz * AClip.Direction.Z;
    // A sphere whose near side lies past the far distance is out whatever its angle: with
    // FarDistance 101 and radius 2, along 104 gives 102 and is rejected.
    if (along - ARadius > AClip.FarDistance)
        return true;
    // For a centre on the axis, rounding can push the difference just below zero; the clamp keeps
    // the root from becoming NaN.
    const double across = std::sqrt(std::max(0.0, vx * vx + vy * vy + vz * vz - along * along));
    const double slope = AClip.ViewportRadius; // tangent of the cone's half angle
    // The left side is the distance to the cone's edge times sqrt(1 + slope * slope), so the
    // radius is scaled alike. With slope 1 and radius 1 the limit is about 1.41: at along 10,
    // across 11.5 gives 1.5 and is rejected, across 11 gives 1 and is kept.
    return across - along * slope > double(ARadius) * std::sqrt(1.0 + slope * slope);
}

} // namespace

TGLAbstractSceneBuffer* TGLBaseSceneObject::RenderingBuffer() const {
    return FScene ? FScene->RenderingBuffer() : nullptr;
}

// Grows ARadius about the fixed ACentre until it also covers this node and, by recursion, its
// descendants. A node 5 units away whose half extents have length 1 needs a radius of 6. Invisible
// children count too, which can only enlarge the sphere.
void TGLBaseSceneObject::MergeSubtreeSphere(const TFloat4& ACentre, float& ARadius) {
    const TFloat4 position = WorldPosition();
    const float reach =
        std::sqrt(Float3DistanceSquared(position, ACentre)) + Float4Length(AxisAlignedHalfExtents());
    ARadius = std::max(ARadius, reach);
    for (TGLBaseSceneObject* child : FChildren)
        child->MergeSubtreeSphere(ACentre, ARadius);
}

bool TGLBaseSceneObject::OutsideViewCone(const TRenderContextClippingInfo& AClip, bool ASubtree) {
    const TFloat4 centre = WorldPosition();
    float radius = Float4Length(AxisAlignedHalfExtents());
    if (ASubtree)
        MergeSubtreeSphere(centre, radius);
    return SphereOutsideCone(AClip, centre, radius);
}

// A hidden node takes its whole subtree with it. The culling mode found in rci was set by the
// scene or by an ancestor's RenderChildRange.
void TGLBaseSceneObject::RenderNode(TRenderContextInfo& rci) {
    if (!FVisible)
        return;
    const bool neverCulled = FRenderStyle.Contains(TGLObjectStyle::NeverCulled);
    bool accept = true;
    bool drawChildren = true;
    switch (rci.Culling) {
    case TGLVisibilityCulling::vcInherited:
    case TGLVisibilityCulling::vcNone:
        break;
    // The sphere covers this node alone, so a rejected node still has its children visited: they
    // may lie inside the cone.
    case TGLVisibilityCulling::vcObjectBased:
        accept = neverCulled || !OutsideViewCone(rci.ClipInfo, false);
        break;
    // The sphere covers the whole subtree, so one rejection skips the children as well, without
    // testing them.
    case TGLVisibilityCulling::vcHierarchical:
        accept = neverCulled || !OutsideViewCone(rci.ClipInfo, true);
        drawChildren = accept;
        break;
    default:
        VORLGL_ASSERT_MSG(false, "Unknown visibility culling option");
    }

    // The children are drawn while this scope is open, so their matrices build on this node's.
    const TGLMatrixScope nodeMatrix;
    RebuildNodeMatrix();
    glMultMatrixf(FNodeMatrix.Data());
    if (accept) {
        if (FShowAxes)
            DrawAxes(rci, AxesStipplePattern);
        if (FEffects && FEffects->Count() > 0) {
            {
                // A scope of its own keeps matrix changes made by the effects from moving the node
                // drawn next.
                const TGLMatrixScope effectsBefore;
                FEffects->RenderEffectsBefore(RenderingBuffer(), rci);
            }
            const TGLMatrixScope self;
            RenderSelf(rci, drawChildren);
            FEffects->RenderEffectsAfter(RenderingBuffer(), rci);
        } else {
            RenderSelf(rci, drawChildren);
        }
    } else {
        TGLAbstractSceneBuffer* buffer = RenderingBuffer();
        if (FRenderStyle.Contains(TGLObjectStyle::NoDepthTest) && buffer && buffer->DepthTest())
            RenderContentWithoutDepthTest(rci, false, drawChildren);
        else
            RenderContent(rci, false, drawChildren);
    }
}

// The children are drawn inside RenderContent, so the state cache is reset after the whole
// subtree, not just after this node's geometry.
void TGLBaseSceneObject::RenderSelf(TRenderContextInfo& rci, bool ADrawChildren) {
    if (FRenderStyle.Contains(TGLObjectStyle::NoDepthTest))
        RenderContentWithoutDepthTest(rci, true, ADrawChildren);
    else
        RenderContent(rci, true, ADrawChildren);
    if (FRenderStyle.Contains(TGLObjectStyle::RestoreStateAfter))
        CurrentGLStateCache().Reset();
}

// The children are drawn between the two switches, together with the node's own geometry. Both
// calls go through rci.EnabledFeatures, so the recorded features follow the OpenGL state.
void TGLBaseSceneObject::RenderContentWithoutDepthTest(TRenderContextInfo& rci, bool ADrawSelf,
                                                       bool ADrawChildren) {
    DisableFeature(rci.EnabledFeatures, gfDepthTest);
    RenderContent(rci, ADrawSelf, ADrawChildren);
    EnableFeature(rci.EnabledFeatures, gfDepthTest);
}

void TGLBaseSceneObject::RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren) {
    if (ADrawSelf) {
        if (FRenderStyle.Contains(TGLObjectStyle::DrawImmediate))
            DrawGeometry(rci);
        else
            glCallList(CompiledList(rci));
    }
    if (ADrawChildren && ChildCount() > 0)
        RenderChildRange(0, ChildCount() - 1, rci);
}

// Returns the existing list while it is current, and otherwise records DrawGeometry into it. The
// list is compiled without being executed, so the caller still has to call it.
uint32_t TGLBaseSceneObject::CompiledList(TRenderContextInfo& rci) {
    TGLListHandle& handle = *FListHandle;
    if (handle.GLName() != 0 && !FChangeFlags.Contains(TGLObjectChange::ListStale))
        return handle.GLName();
    // Without a current rendering context there is nowhere to allocate a list.
    if (handle.GLName() == 0 && CurrentContext())
        handle.Allocate();
    if (handle.GLName() == 0)
        AssertionFailed(("Handle=0 for " + ClassName()).c_str(), __FILE__, __LINE__);
    // OpenGL does not allow one list to be opened inside another, so DrawGeometry must not come
    // back here for a list that needs compiling.
    glNewList(handle.GLName(), GL_COMPILE);
    try {
        DrawGeometry(rci);
    } catch (...) {
        // The list must be closed whatever the drawing did; it stays stale.
        glEndList();
        throw;
    }
    glEndList();
    // Cleared after the list is closed, so a drawing that threw is recorded again on the next
    // request.
    FChangeFlags.Exclude(TGLObjectChange::ListStale);
    return handle.GLName();
}

void TGLBaseSceneObject::RenderChildRange(int AFirst, int ALast, TRenderContextInfo& rci) {
    // Restored at the end, so this node's culling mode reaches its descendants but not its
    // siblings.
    const TGLVisibilityCulling savedCulling = rci.Culling;
    if (FVisibilityCulling != TGLVisibilityCulling::vcInherited)
        rci.Culling = FVisibilityCulling;
    if (AFirst == ALast) {
        ChildAt(AFirst)->RenderNode(rci);
    } else if (AFirst < ALast) {
        const TGLObjectsSorting savedSorting = rci.Sorting;
        if (FObjectsSorting != TGLObjectsSorting::osInherited)
            rci.Sorting = FObjectsSorting;
        const TGLObjectsSorting sorting = rci.Sorting;
        VORLGL_ASSERT(sorting == TGLObjectsSorting::osNone ||
                      sorting == TGLObjectsSorting::osRenderFarthestFirst ||
                      sorting == TGLObjectsSorting::osRenderBlendedLast);
        if (sorting == TGLObjectsSorting::osNone) {
            for (int i = AFirst; i <= ALast; ++i)
                ChildAt(i)->RenderNode(rci);
        } else {
            if (!FSortKeys)
                FSortKeys.reset(new TSingleList);
            TSingleList& keys = *FSortKeys;
            // The key list stays with the node between frames and is refilled here; keys and
            // candidates must stay index for index in step.
            keys.SetCount(0);
            std::vector<TGLBaseSceneObject*> candidates;
            for (int i = AFirst; i <= ALast; ++i) {
                TGLBaseSceneObject* child = ChildAt(i);
                // Opaque children are drawn at once in index order, so their depth values are in
                // place before the blended ones. Blended children are ordered among these siblings
                // only, each with its own subtree.
                if (sorting == TGLObjectsSorting::osRenderBlendedLast && !child->IsBlended()) {
                    child->RenderNode(rci);
                } else if (child->FVisible) {
                    candidates.push_back(child);
                    // Squared distances sort in the same order as the distances and save the root.
                    keys.Add(Float3DistanceSquared(child->BarycenterPosition(), rci.EyePosition));
                }
            }
            const int count = static_cast<int>(candidates.size());
            if (count >= 2)
                SortByKeyBits(0, count - 1, keys, candidates);
            // Walks from the largest key down: distances 2, 5 and 3 have the keys 4, 25 and 9, and
            // are drawn as 5, 3, 2.
            for (int i = count - 1; i >= 0; --i)
                candidates[static_cast<size_t>(i)]->RenderNode(rci);
        }
        rci.Sorting = savedSorting;
    }
    rci.Culling = savedCulling;
}

void TGLBaseSceneObject::DrawAxes(TRenderContextInfo& rci, uint16_t APattern) {
    (void)rci;
    TGLAbstractSceneBuffer* buffer = RenderingBuffer();
    // The axes reach as far as the camera sees; without a buffer drawing there is no camera.
    if (!buffer)
        return;
    const float l = buffer->CameraDepthOfView();
    // Gives back the enable flags, line width and stipple when the function returns.
    const TGLAttribScope attribs(GL_ENABLE_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1);
    glLineStipple(1, APattern);
    glBegin(GL_LINES);
    // Each axis is two lines from the origin, a half-bright one to the negative side and a full
    // one to the positive: X red, Y green, Z blue.
    struct Segment {
        float R, G, B, X, Y, Z;
    } const segments[] = {
        {0.5f, 0, 0, -l, 0, 0}, {1, 0, 0, l, 0, 0},     {0, 0.5f, 0, 0, -l, 0},
        {0, 1, 0, 0, l, 0},     {0, 0, 0.5f, 0, 0, -l}, {0, 0, 1, 0, 0, l},
    };
    for (const Segment& s : segments) {
        glColor3f(s.R, s.G, s.B);
        glVertex3f(0, 0, 0);
        glVertex3f(s.X, s.Y, s.Z);
    }
    glEnd();
}

// Runs once per material pass. A stale list is compiled in the first pass and merely called in
// later ones, while immediate geometry is issued anew each time.
void TGLCustomSceneObject::DrawSelf(TRenderContextInfo& rci) {
    if (RenderStyle().Contains(TGLObjectStyle::DrawImmediate))
        DrawGeometry(rci);
    else
        glCallList(CompiledList(rci));
}

void TGLCustomSceneObject::RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren) {
    if (ADrawSelf) {
        if (!rci.SkipMaterials) {
            FMaterial->ApplyMaterial(rci);
            // UnapplyMaterial returns true when the material needs another pass, so the geometry
            // is drawn at least once. The children come after the last pass, outside this node's
            // material.
            do
                DrawSelf(rci);
            while (FMaterial->UnapplyMaterial(rci));
        } else {
            DrawSelf(rci);
        }
    }
    if (ADrawChildren && ChildCount() > 0)
        RenderChildRange(0, ChildCount() - 1, rci);
}

} // namespace vorlgl
