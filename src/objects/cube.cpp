/*
 * Draws boxes straight from vertex calls and describes their size to the rest of the scene.
 * DrawWireCube outlines a cube inside a pushed attribute scope; TDummyCube uses it to show itself
 * when asked, and otherwise serves as a node whose barycentre comes from its children and which no
 * ray hits. TCube walks a constant face table, scaling unit corners by half its width, height and
 * depth. Its three sizes can be read one by one or as a 12-byte block, for which PutFloat32 and
 * GetFloat32 fix the byte order.
 */
#include "objects/cube.h"

#include "base/exceptions.h"
#include "base/float_bits.h"
#include "gl/gl_api.h"
#include "gl/gl_scopes.h"
#include "texture/color.h"
#include "texture/material_cache.h"
#include "texture/tex_coords.h"

#include <cmath>
#include <utility>

namespace vorlgl {

// Outlines a cube of edge ASize centred on the origin of the current matrix. The attribute groups
// pushed first have to cover all the state changed below: the blend function, the enable flags,
// the material and colour tracking, the line width and stipple, and the current colour. A new
// state change here may need another bit in the mask.
void DrawWireCube(bool AStippled, const TFloat4& AColor, float ASize) {
    const TGLAttribScope attribs(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT |
                                 GL_CURRENT_BIT);
    // Straight to OpenGL rather than through the feature set: glPopAttrib undoes all of it.
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    // Blending is switched on only for the stippled form; a solid outline keeps the caller's blend
    // state, and so does the effect of AColor's alpha.
    if (AStippled) {
        glEnable(GL_LINE_STIPPLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The pattern is used from its lowest bit up, one pixel per bit: two pixels off, two on,
        // repeated.
        glLineStipple(1, 0xCCCC);
    }
    glLineWidth(1);
    ResetFaceMaterials();
    // The tracked face and parameter are chosen before tracking is enabled. The other way round,
    // the current colour would at once overwrite whatever material parameter was selected before.
    glColorMaterial(GL_FRONT, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(&AColor.X);
    const float h = ASize * 0.5f;
    // Ten vertices give nine edges: the four of the +X square, one across to -X, three of the -X
    // square, and one back to +X. A single strip cannot cover all twelve edges without drawing
    // some twice.
    glBegin(GL_LINE_STRIP);
    glVertex3f(h, -h, -h);
    glVertex3f(h, h, -h);
    glVertex3f(h, h, h);
    glVertex3f(h, -h, h);
    glVertex3f(h, -h, -h);
    glVertex3f(-h, -h, -h);
    glVertex3f(-h, -h, h);
    glVertex3f(-h, h, h);
    glVertex3f(-h, h, -h);
    glVertex3f(h, h, -h);
    glEnd();
    // The three edges the strip left out: two more between the +X and -X squares, and the one that
    // closes the -X square.
    glBegin(GL_LINES);
    glVertex3f(h, h, h);
    glVertex3f(-h, h, h);
    glVertex3f(-h, -h, -h);
    glVertex3f(-h, h, -h);
    glVertex3f(h, -h, h);
    glVertex3f(-h, -h, h);
    glEnd();
}

// ---- TDummyCube ----

TDummyCube::TDummyCube(TComponent* AOwner)
    : TGLImmaterialSceneObject(AOwner), FEdgeColor(std::make_unique<TGLColor>(this)) {
    IncludeRenderStyle(TGLObjectStyle::DrawImmediate);
    FEdgeColor->InitColor(ColorWhite);
}

// Defined here, where TGLColor is a complete type, as deleting the owned colour requires.
TDummyCube::~TDummyCube() = default;

void TDummyCube::SetCubeSize(float AValue) {
    SetGeometryValue(FCubeSize, AValue);
}

// The owned colour object stays in place and only takes on the new value, so the caller keeps
// ownership of AValue. Passing the object itself or an equal colour returns early and does not
// mark the geometry as changed. A null argument skips the comparison and goes on to Assign.
void TDummyCube::SetEdgeColor(TGLColor* AValue) {
    if (AValue == FEdgeColor.get())
        return;
    if (AValue && Float4Equal(AValue->RgbaRef(), FEdgeColor->RgbaRef()))
        return;
    FEdgeColor->Assign(AValue);
    MarkGeometryChanged();
}

void TDummyCube::SetVisibleAtRunTime(bool AValue) {
    SetGeometryValue(FVisibleAtRunTime, AValue);
}

void TDummyCube::DrawGeometry(TRenderContextInfo& rci) {
    (void)rci;
    if (FVisibleAtRunTime)
        DrawWireCube(true, FEdgeColor->RgbaRef(), FCubeSize);
}

// The absolute value keeps a negative CubeSize from flipping the signs: size -3 with Scale (1, 2,
// 1) gives 1.5, 3 and 1.5. The extents are the same whether or not the cube is visible.
TFloat4 TDummyCube::AxisAlignedHalfExtents() {
    return Float4Scale(Scale()->Value(), std::fabs(FCubeSize) * 0.5f);
}

// With children, the cube's own position does not count: the result is the plain mean of their
// barycentres, each child weighing the same whatever its size. Children at x = 0 and x = 4 give x
// = 2. Without children the node's own position is returned, which also avoids dividing by zero.
TFloat4 TDummyCube::BarycenterPosition() {
    const int count = ChildCount();
    if (count == 0)
        return WorldPosition();
    // Starting with w = 0 lets the average of points with w = 1 come out with w = 1 again.
    TFloat4 sum{0, 0, 0, 0};
    for (int i = 0; i < count; ++i)
        Float4Add(&sum, ChildAt(i)->BarycenterPosition());
    return Float4Scale(sum, 1.0f / static_cast<float>(count));
}

// No ray ever hits this node, even while its outline is drawn. The output pointers are left
// untouched, so a caller may not read them after the call.
bool TDummyCube::RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector, TFloat4* AIntersectPoint,
                              TFloat4* AIntersectNormal) {
    (void)ARayStart;
    (void)ARayVector;
    (void)AIntersectPoint;
    (void)AIntersectNormal;
    return false;
}

const TPropertyTable& TDummyCube::StaticProperties() {
    static const TPropertyTable table({&TGLImmaterialSceneObject::StaticProperties()},
                                      {Property("CubeSize", TPropertyKind::Float, "1",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TDummyCube>(AObject).SetCubeSize(ReadSingle(AReader));
                                                }),
                                       Property("VisibleAtRunTime", TPropertyKind::Boolean, "False",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TDummyCube>(AObject).SetVisibleAtRunTime(
                                                        AReader.ReadBoolean());
                                                }),
                                       ObjectProperty("EdgeColor", [](TPersistent& AObject) -> TPersistent* {
                                           // Hands out the owned colour object itself instead of
                                           // calling SetEdgeColor, unlike the two properties
                                           // above.
                                           return As<TDummyCube>(AObject).EdgeColor();
                                       })});
    return table;
}

// ---- TCube ----

namespace {

// Face table: the part, the normal before NormalDirection is applied, and four (s, t) -> corner pairs
// whose corner signs multiply (hw, hh, hd). Every face is counter-clockwise seen from outside.
struct TCubeFace {
    TCubePart Part;
    float Normal[3];
    // Entry i belongs to corner i, so the two arrays must be reordered together.
    GLfloat TexCoords[4][2];
    float Corners[4][3];
};

// The corner order carries the winding, and with it which side face culling removes. For a cube of
// width 2, height 4 and depth 6, the third front corner (-1, -1, 1) becomes (-1, -2, 3) with
// texture coordinates (0, 0).
const TCubeFace cCubeFaces[] = {
    {TCubePart::cpFront,
     {0, 0, 1},
     {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
     {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
    {TCubePart::cpBack,
     {0, 0, -1},
     {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
     {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
    {TCubePart::cpLeft,
     {-1, 0, 0},
     {{1, 1}, {0, 1}, {0, 0}, {1, 0}},
     {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {TCubePart::cpRight,
     {1, 0, 0},
     {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
     {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
    {TCubePart::cpTop,
     {0, 1, 0},
     {{0, 1}, {0, 0}, {1, 0}, {1, 1}},
     {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {TCubePart::cpBottom,
     {0, -1, 0},
     {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
};

// Appends the lowest byte first by shifting, so the result does not depend on the machine's byte
// order: 1.0 is bits 0x3F800000 and becomes 00 00 80 3F.
void PutFloat32(std::vector<uint8_t>& AData, float AValue) {
    const uint32_t bits = FloatBits(AValue);
    for (int i = 0; i < 4; ++i)
        AData.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// The inverse of PutFloat32. It reads exactly four bytes and cannot check for them, so the caller
// must have verified the length.
float GetFloat32(const uint8_t* AData) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(AData[i]) << (8 * i);
    return BitsFloat(bits);
}

} // namespace

TCube::TCube(TComponent* AOwner) : TGLSceneObject(AOwner) {
    IncludeRenderStyle(TGLObjectStyle::DrawImmediate);
}

void TCube::SetCubeWidth(float AValue) {
    SetGeometryValue(FCubeWidth, AValue);
}

void TCube::SetCubeHeight(float AValue) {
    SetGeometryValue(FCubeHeight, AValue);
}

void TCube::SetCubeDepth(float AValue) {
    SetGeometryValue(FCubeDepth, AValue);
}

void TCube::SetParts(TCubeParts AValue) {
    SetGeometryValue(FParts, AValue);
}

void TCube::SetNormalDirection(TNormalDirection AValue) {
    SetGeometryValue(FNormalDirection, AValue);
}

// False only while all three sides are exactly 1, the default given in the property table. An
// exact comparison works because 1 has an exact float value.
bool TCube::CubeSizeStored() const {
    return FCubeWidth != 1.0f || FCubeHeight != 1.0f || FCubeDepth != 1.0f;
}

// Width at offset 0, height at 4, depth at 8; ReadCubeSizeData relies on this same layout.
std::vector<uint8_t> TCube::CubeSizeData() const {
    std::vector<uint8_t> data;
    data.reserve(12);
    PutFloat32(data, FCubeWidth);
    PutFloat32(data, FCubeHeight);
    PutFloat32(data, FCubeDepth);
    return data;
}

// The length is tested before the first field is written, so a refused block leaves all three
// sizes as they were.
void TCube::ReadCubeSizeData(const std::vector<uint8_t>& AData) {
    // A shorter payload would leave the sizes half read; refuse it rather than read past its end.
    if (AData.size() != 12)
        throw EReadError(Format("CubeSize: expected 12 bytes, got %zu", AData.size()));
    FCubeWidth = GetFloat32(AData.data());
    FCubeHeight = GetFloat32(AData.data() + 4);
    FCubeDepth = GetFloat32(AData.data() + 8);
}

void TCube::DrawGeometry(TRenderContextInfo& rci) {
    (void)rci;
    const float half[3] = {FCubeWidth * 0.5f, FCubeHeight * 0.5f, FCubeDepth * 0.5f};
    // Only the normals turn for the inside direction. The vertex order stays the same, so the
    // faces keep their outward winding.
    const float n = FNormalDirection == TNormalDirection::ndOutside ? 1.0f : -1.0f;
    glBegin(GL_QUADS);
    for (const TCubeFace& face : cCubeFaces) {
        // With no parts chosen each face is skipped and the begin/end pair stays empty.
        if (!FParts.Contains(face.Part))
            continue;
        // One normal per face is enough: it stays current for the four vertices that follow.
        glNormal3f(face.Normal[0] * n, face.Normal[1] * n, face.Normal[2] * n);
        for (int i = 0; i < 4; ++i) {
            // Must precede glVertex3f, which takes the texture coordinates current at that moment.
            EmitTexCoord2fv(face.TexCoords[i]);
            glVertex3f(face.Corners[i][0] * half[0], face.Corners[i][1] * half[1],
                       face.Corners[i][2] * half[2]);
        }
    }
    glEnd();
}

// Half of each side times the scale of its axis: width 2 with a scale X of 3 gives 3. The w
// component is 0, as the result is a size and not a point.
TFloat4 TCube::AxisAlignedHalfExtents() {
    const TFloat4& scale = Scale()->Value();
    return {FCubeWidth * scale.X * 0.5f, FCubeHeight * scale.Y * 0.5f, FCubeDepth * scale.Z * 0.5f, 0};
}

const TPropertyTable& TCube::StaticProperties() {
    static const TPropertyTable table(
        {&TGLSceneObject::StaticProperties()},
        {Property("CubeSize", TPropertyKind::Binary, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      const std::vector<uint8_t> data = AReader.ReadBinary();
                      // Checked here as well as in ReadCubeSizeData so that a bad length in a
                      // stream is reported through the reader; the check there covers direct
                      // callers.
                      if (data.size() != 12)
                          AReader.Error(Format("expected 12 bytes, got %zu", data.size()));
                      As<TCube>(AObject).ReadCubeSizeData(data);
                  }),
         Property("CubeWidth", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCube>(AObject).SetCubeWidth(ReadSingle(AReader));
                  }),
         Property("CubeHeight", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCube>(AObject).SetCubeHeight(ReadSingle(AReader));
                  }),
         Property("CubeDepth", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCube>(AObject).SetCubeDepth(ReadSingle(AReader));
                  }),
         Property("NormalDirection", TPropertyKind::Enum, "ndOutside",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCube>(AObject).SetNormalDirection(ReadNormalDirection(AReader));
                  }),
         Property("Parts", TPropertyKind::Set, "[cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight]",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TCube>(AObject).SetParts(
                          ReadEnumSet<TCubePart>(AReader, {{"cpTop", TCubePart::cpTop},
                                                           {"cpBottom", TCubePart::cpBottom},
                                                           {"cpFront", TCubePart::cpFront},
                                                           {"cpBack", TCubePart::cpBack},
                                                           {"cpLeft", TCubePart::cpLeft},
                                                           {"cpRight", TCubePart::cpRight}}));
                  })});
    return table;
}

} // namespace vorlgl
