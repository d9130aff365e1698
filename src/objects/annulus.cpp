/*
 * Draws an upright tube with GLU quadrics from up to four parts, the outer wall, the inner wall,
 * the top ring and the bottom ring, and loads its dimensions through property tables. The setters
 * compare before they store and call MarkGeometryChanged only for a real change. The property
 * readers go through those same setters, so loading follows the same rules as assigning.
 * DrawGeometry and AxisAlignedHalfExtents both work from the stored dimensions, centred on the
 * node's origin.
 */
#include "objects/annulus.h"

#include "base/exceptions.h"
#include "gl/gl_api.h"
#include "gl/gl_scopes.h"

#include <cmath>
#include <utility>

namespace vorlgl {

namespace {

// The range is checked before the cast, which would otherwise wrap silently: 4294967312 would
// arrive as 16.
int32_t ReadInt32(TPropertyReader& AReader) {
    const int64_t value = AReader.ReadInteger();
    if (value < INT32_MIN || value > INT32_MAX)
        AReader.Error(Format("%lld is outside the 32-bit range", static_cast<long long>(value)));
    return static_cast<int32_t>(value);
}

// Names must match exactly, including case; an unknown one is reported through the reader's Error
// rather than skipped.
TAnnulusPart ReadAnnulusPartName(const std::string& AName, TPropertyReader& AReader) {
    static const std::pair<const char*, TAnnulusPart> names[] = {{"anInnerSides", TAnnulusPart::anInnerSides},
                                                                 {"anOuterSides", TAnnulusPart::anOuterSides},
                                                                 {"anBottom", TAnnulusPart::anBottom},
                                                                 {"anTop", TAnnulusPart::anTop}};
    for (const auto& entry : names)
        if (AName == entry.first)
            return entry.second;
    AReader.Error("unknown value '" + AName + "'");
    __builtin_unreachable(); // Error never returns; GCC does not see that through the virtual call
}

} // namespace

// ---- TCylinderBase ----

void TCylinderBase::SetGeometryValue(float& AField, float AValue) {
    // A NaN never equals itself, so storing one counts as a change every time.
    if (AValue != AField) {
        AField = AValue;
        MarkGeometryChanged();
    }
}

void TCylinderBase::SetBottomRadius(float AValue) {
    SetGeometryValue(FBottomRadius, AValue);
}

void TCylinderBase::SetHeight(float AValue) {
    SetGeometryValue(FHeight, AValue);
}

void TCylinderBase::SetSlices(int32_t AValue) {
    if (AValue != FSlices) {
        FSlices = AValue;
        MarkGeometryChanged();
    }
}

void TCylinderBase::SetStacks(int32_t AValue) {
    if (AValue != FStacks) {
        FStacks = AValue;
        MarkGeometryChanged();
    }
}

void TCylinderBase::SetLoops(int32_t AValue) {
    // Zero and negative counts are ignored and the previous value stays, as gluDisk needs at least
    // one loop.
    if (AValue > 0 && AValue != FLoops) {
        FLoops = AValue;
        MarkGeometryChanged();
    }
}

// The table is built on the first call. Fetching the parent's table through its own function
// builds that one first, so the order in which source files are initialised does not matter.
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
             As<TCylinderBase>(AObject).SetLoops(ReadInt32(AReader));
         })});
    return table;
}

// ---- TAnnulus ----

void TAnnulus::SetParts(TAnnulusParts AValue) {
    if (AValue != FParts) {
        FParts = AValue;
        MarkGeometryChanged();
    }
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
    const TGLMatrixScope matrix;
    GLUquadric* quadric = gluNewQuadric();
    // Without a quadric GLU cannot draw anything: leave the matrix as found and draw nothing.
    if (!quadric)
        return;
    SetupQuadric(quadric);
    // The quadric's +Z becomes the node's +Y; its z = 0 lies at the node's y = -Height / 2.
    glRotatef(-90, 1, 0, 0);
    // OpenGL applies the latest transform to the vertices first, so this shift runs along the
    // quadric's own axis, before the rotation. With Height 2, z from 0 to 2 becomes -1 to 1 and
    // ends up as the node's y.
    glTranslatef(0, 0, -Height() * 0.5f);
    if (FParts.Contains(TAnnulusPart::anOuterSides))
        gluCylinder(quadric, BottomRadius(), FTopRadius, Height(), Slices(), Stacks());
    if (FParts.Contains(TAnnulusPart::anTop)) {
        // The inner scope undoes the lift to the top, because the bottom ring and inner wall that
        // follow start from z = 0 again.
        const TGLMatrixScope top;
        glTranslatef(0, 0, Height());
        gluDisk(quadric, FTopInnerRadius, FTopRadius, Slices(), Loops());
    }
    // These two parts must come after the outer wall and the top ring: the inversion changes the
    // shared quadric and stays in force for everything drawn with it afterwards.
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

// Takes the wider of the two outer radii, whatever FParts holds; fabs lets a negative radius count
// by its size. With TopRadius 0.5, BottomRadius 0.8 and Height 2 the unscaled half extents are
// (0.8, 1, 0.8, 0), which are then multiplied by the node's scale.
TFloat4 TAnnulus::AxisAlignedHalfExtents() {
    const float r = std::fmax(std::fabs(FTopRadius), std::fabs(BottomRadius()));
    TFloat4 extents{r, Height() * 0.5f, r, 0};
    Float4MultiplyComponents(&extents, Scale()->Value());
    return extents;
}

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
                      // Starts from an empty set, so the list read replaces the old parts instead
                      // of adding to them: [anTop] leaves the top ring alone, and an empty list
                      // draws nothing. SetParts runs only after every name has been recognised, so
                      // an unknown name leaves the old set in place.
                      TAnnulusParts parts;
                      for (const std::string& name : AReader.ReadSet())
                          parts.Include(ReadAnnulusPartName(name, AReader));
                      As<TAnnulus>(AObject).SetParts(parts);
                  })});
    return table;
}

} // namespace vorlgl
