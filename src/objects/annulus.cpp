/*
 * Stores the dimensions of a cylinder-like node and draws a ring from them with GLU. The setters
 * hand their value to SetGeometryValue, and the property tables call those same setters, so a
 * value read from a stream meets the same checks as one set from code. TAnnulus::DrawGeometry then
 * reads the fields of both classes: it turns GLU's Z axis onto the node's Y axis, draws the pieces
 * that face GLU's default way, inverts the quadric and draws the others. The bounding extents come
 * from the same fields, but from the outer radii only.
 */
#include "objects/annulus.h"

#include "base/exceptions.h"
#include "gl/gl_api.h"
#include "gl/gl_scopes.h"

#include <cmath>
#include <utility>

namespace vorlgl {

// ---- TCylinderBase ----

void TCylinderBase::SetBottomRadius(float AValue) {
    SetGeometryValue(FBottomRadius, AValue);
}

void TCylinderBase::SetHeight(float AValue) {
    SetGeometryValue(FHeight, AValue);
}

void TCylinderBase::SetSlices(int32_t AValue) {
    SetGeometryValue(FSlices, AValue);
}

void TCylinderBase::SetStacks(int32_t AValue) {
    SetGeometryValue(FStacks, AValue);
}

// Zero and negative counts are dropped silently and the previous count stays, so FLoops, which
// starts at 1, is at least 1 whenever gluDisk gets it. Slices and stacks have no such check here.
void TCylinderBase::SetLoops(int32_t AValue) {
    if (AValue > 0)
        SetGeometryValue(FLoops, AValue);
}

// The table is built on the first call and shared by every object of the class. It links to the
// parent's table, so inherited properties need no entry here. The default texts repeat the member
// initialisers in the header; change both together.
const TPropertyTable& TCylinderBase::StaticProperties() {
    static const TPropertyTable table(
        {&TQuadricObject::StaticProperties()},
        {Property("BottomRadius", TPropertyKind::Float, "0.5",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCylinderBase>(AObject).SetBottomRadius(ReadSingle(AReader));
                  }),
         Property("Height", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCylinderBase>(AObject).SetHeight(ReadSingle(AReader));
                  }),
         Property("Slices", TPropertyKind::Integer, "16",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCylinderBase>(AObject).SetSlices(ReadInt32(AReader));
                  }),
         Property("Stacks", TPropertyKind::Integer, "4",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCylinderBase>(AObject).SetStacks(ReadInt32(AReader));
                  }),
         Property("Loops", TPropertyKind::Integer, "1", [](TPersistent& AObject, TPropertyReader& AReader) {
             // Goes through the setter, so a streamed 0 leaves the loop count as it was.
             As<TCylinderBase>(AObject).SetLoops(ReadInt32(AReader));
         })});
    return table;
}

// ---- TAnnulus ----

void TAnnulus::SetParts(TAnnulusParts AValue) {
    SetGeometryValue(FParts, AValue);
}

void TAnnulus::SetBottomInnerRadius(float AValue) {
    SetGeometryValue(FBottomInnerRadius, AValue);
}

void TAnnulus::SetTopInnerRadius(float AValue) {
    SetGeometryValue(FTopInnerRadius, AValue);
}

void TAnnulus::SetTopRadius(float AValue) {
    SetGeometryValue(FTopRadius, AValue);
}

void TAnnulus::DrawGeometry(TRenderContextInfo& rci) {
    (void)rci;
    // Pops the matrix on every way out, including the early return below.
    const TGLMatrixScope matrix;
    GLUquadric* quadric = gluNewQuadric();
    // Without a quadric GLU cannot draw anything: leave the matrix as found and draw nothing.
    if (!quadric)
        return;
    // Quadric settings affect only what is drawn after them, so this comes before the first piece.
    SetupQuadric(quadric);
    // The quadric's +Z becomes the node's +Y; its z = 0 lies at the node's y = -Height / 2.
    glRotatef(-90, 1, 0, 0);
    // Issued after the rotation, so it moves along the turned axis. With Height 2 the quadric's z
    // = 0 lands at y = -1 and its z = 2 at y = 1.
    glTranslatef(0, 0, -Height() * 0.5f);
    if (FParts.Contains(TAnnulusPart::anOuterSides))
        gluCylinder(quadric, BottomRadius(), FTopRadius, Height(), Slices(), Stacks());
    if (FParts.Contains(TAnnulusPart::anTop)) {
        // The inner scope undoes the shift to the upper end. Without it the bottom ring and the
        // inner wall below would start at the top of the ring instead of at z = 0.
        const TGLMatrixScope top;
        glTranslatef(0, 0, Height());
        gluDisk(quadric, FTopInnerRadius, FTopRadius, Slices(), Loops());
    }
    // Inverting stays in force for the rest of the quadric's life, so these two pieces must come
    // after the outer wall and the top ring. One inversion serves both, and it needs no undoing
    // because the quadric is deleted next.
    if (FParts.Contains(TAnnulusPart::anInnerSides) || FParts.Contains(TAnnulusPart::anBottom)) {
        // The bottom ring and the inner wall are seen from the other side of GLU's default.
        InvertQuadricOrientation(quadric);
        if (FParts.Contains(TAnnulusPart::anBottom))
            gluDisk(quadric, FBottomInnerRadius, BottomRadius(), Slices(), Loops());
        if (FParts.Contains(TAnnulusPart::anInnerSides))
            gluCylinder(quadric, FBottomInnerRadius, FTopInnerRadius, Height(), Slices(), Stacks());
    }
    gluDeleteQuadric(quadric);
}

// The inner radii and the chosen parts play no role. With TopRadius 0.5, BottomRadius 0.8, Height
// 2 and Scale (1, 2, 1) the result is (0.8, 2, 0.8, 0).
TFloat4 TAnnulus::AxisAlignedHalfExtents() {
    const float r = std::fmax(std::fabs(FTopRadius), std::fabs(BottomRadius()));
    TFloat4 extents{r, Height() * 0.5f, r, 0};
    Float4MultiplyComponents(&extents, Scale()->Value());
    return extents;
}

// Adds the ring's own properties to those of TCylinderBase, which supplies the bottom outer
// radius, the height and the subdivisions. The default of Parts names all four pieces, matching
// cAllAnnulusParts.
const TPropertyTable& TAnnulus::StaticProperties() {
    static const TPropertyTable table(
        {&TCylinderBase::StaticProperties()},
        {Property("BottomInnerRadius", TPropertyKind::Float, "0.3",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TAnnulus>(AObject).SetBottomInnerRadius(ReadSingle(AReader));
                  }),
         Property("TopInnerRadius", TPropertyKind::Float, "0.3",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TAnnulus>(AObject).SetTopInnerRadius(ReadSingle(AReader));
                  }),
         Property("TopRadius", TPropertyKind::Float, "0.5",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TAnnulus>(AObject).SetTopRadius(ReadSingle(AReader));
                  }),
         Property("Parts", TPropertyKind::Set, "[anInnerSides, anOuterSides, anBottom, anTop]",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // The names are the spellings accepted in a stream; a new part needs an
                      // entry here as well as in the enum.
                      As<TAnnulus>(AObject).SetParts(
                          ReadEnumSet<TAnnulusPart>(AReader, {{"anInnerSides", TAnnulusPart::anInnerSides},
                                                              {"anOuterSides", TAnnulusPart::anOuterSides},
                                                              {"anBottom", TAnnulusPart::anBottom},
                                                              {"anTop", TAnnulusPart::anTop}}));
                  })});
    return table;
}

} // namespace vorlgl
