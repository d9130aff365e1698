/*
 * Draws a textured rectangle turned towards the viewer and keeps the settings it is built from.
 * The setters and Assign only store values and signal a change; no vertices are kept. At each draw
 * DrawGeometry reads the current model-view matrix, takes the viewer's axes from it and emits one
 * quad, so the matrix must already hold the node's transform when it is called. The alpha and
 * depth-mask settings touch GL state around that quad. The property table feeds streamed values
 * through the same setters.
 */
#include "objects/sprite.h"

#include "base/property_reader.h"
#include "gl/gl_api.h"
#include "texture/material.h"
#include "texture/material_cache.h"
#include "texture/tex_coords.h"

#include <cmath>

namespace vorlgl {

TSprite::TSprite(TComponent* AOwner) : TGLSceneObject(AOwner) {
    IncludeRenderStyle(TGLObjectStyle::DrawImmediate);
    IncludeRenderStyle(TGLObjectStyle::NeverCulled);
}

void TSprite::Assign(TPersistent* ASource) {
    if (auto* sprite = dynamic_cast<TSprite*>(ASource)) {
        FWidth = sprite->FWidth;
        FHeight = sprite->FHeight;
        FRotation = sprite->FRotation;
        FAlphaChannel = sprite->FAlphaChannel;
        FNoZWrite = sprite->FNoZWrite;
    }
    // The node classes below have no assignment of their own: copy what a node carries here, and
    // leave anything that is not a node to the persistent base's assignment error.
    auto* node = dynamic_cast<TGLCustomSceneObject*>(ASource);
    // A sprite passes this test too, so it gets both halves of the copy. Another kind of node,
    // such as a sphere, changes only the node settings and leaves size, rotation and alpha as they
    // were.
    if (!node) {
        TGLSceneObject::Assign(ASource);
        return;
    }
    if (node == this)
        return;
    Position()->Assign(node->Position());
    Direction()->Assign(node->Direction());
    Up()->Assign(node->Up());
    Scale()->Assign(node->Scale());
    SetVisible(node->Visible());
    SetShowAxes(node->ShowAxes());
    SetObjectsSorting(node->ObjectsSorting());
    SetVisibilityCulling(node->VisibilityCulling());
    SetTagFloat(node->TagFloat());
    SetMaterial(node->Material());
    MarkTransformChanged();
    SignalChange(this);
}

// Shared by the float setters so that an equal value causes no signal. NaN differs from itself, so
// it is stored and signalled each time.
void TSprite::SetValue(float& AField, float AValue) {
    if (AValue != AField) {
        AField = AValue;
        SignalChange(this);
    }
}

void TSprite::SetWidth(float AValue) {
    SetValue(FWidth, AValue);
}

void TSprite::SetHeight(float AValue) {
    SetValue(FHeight, AValue);
}

void TSprite::SetRotation(float AValue) {
    SetValue(FRotation, AValue);
}

void TSprite::SetAlphaChannel(float AValue) {
    // NaN has to be stopped here because both comparisons in the clamp below are false for it and
    // would let it through.
    if (std::isnan(AValue) || AValue == FAlphaChannel)
        return;
    // The test above compares the raw value, so setting 1.5 twice stores 1 and signals both times.
    FAlphaChannel = AValue < 0.0f ? 0.0f : AValue > 1.0f ? 1.0f : AValue;
    SignalChange(this);
}

void TSprite::SetNoZWrite(bool AValue) {
    FNoZWrite = AValue;
    SignalChange(this);
}

void TSprite::DrawGeometry(TRenderContextInfo& rci) {
    (void)rci;
    if (FAlphaChannel != 1.0f)
        SetFaceDiffuseAlpha(GL_FRONT, FAlphaChannel);
    if (FNoZWrite)
        glDepthMask(GL_FALSE);
    TFloat4x4 m;
    // The matrix must be read before glBegin, because GL rejects queries between glBegin and
    // glEnd.
    glGetFloatv(GL_MODELVIEW_MATRIX, &m.M[0][0]);
    glBegin(GL_QUADS);
    // The camera's right and up axes as seen in the node's frame, made half the rectangle long.
    TFloat3 right{m.M[0][0], m.M[1][0], m.M[2][0]};
    TFloat3 up{m.M[0][1], m.M[1][1], m.M[2][1]};
    const float halfWidth = FWidth * 0.5f;
    const float halfHeight = FHeight * 0.5f;
    // Dividing by the length removes the matrix's scale from the axis: with Width 4 the vector
    // ends up 2 long. GL still applies the node's scale when it transforms the vertices.
    Float3Scale(&right, static_cast<float>(double(halfWidth) / double(Float3Length(right))));
    Float3Scale(&up, static_cast<float>(double(halfHeight) / double(Float3Length(up))));
    // Half-diagonals to the top right (p) and top left (q) corners.
    const double p[3] = {double(right.X) + up.X, double(right.Y) + up.Y, double(right.Z) + up.Z};
    const double q[3] = {double(up.X) - right.X, double(up.Y) - right.Y, double(up.Z) - right.Z};
    double cs = 1, sn = 0;
    if (FRotation != 0.0f) {
        // Converts degrees to radians: 90 becomes about 1.5708.
        const float angle = static_cast<float>(double(FRotation) * double(0.017453292f));
        const TSineCosine sc = SineCosine(angle);
        sn = sc.Sin;
        cs = sc.Cos;
    }
    const auto corner = [](double a, const double* u, double b, const double* v) {
        glVertex3f(static_cast<float>(a * u[0] + b * v[0]), static_cast<float>(a * u[1] + b * v[1]),
                   static_cast<float>(a * u[2] + b * v[2]));
    };
    // Without rotation the corners are p, q, -p and -q, counter-clockwise from the top right. For
    // a 2 x 2 sprite seen straight on, p is (1, 1) and q is (-1, 1); at 90 degrees cs is 0 and sn
    // is 1, so the first corner lands on q.
    EmitTexCoord2f(1, 1);
    corner(cs, p, sn, q);
    EmitTexCoord2f(0, 1);
    corner(cs, q, -sn, p);
    EmitTexCoord2f(0, 0);
    corner(-cs, p, -sn, q);
    EmitTexCoord2f(1, 0);
    corner(sn, p, -cs, q);
    glEnd();
    if (FNoZWrite)
        glDepthMask(GL_TRUE);
}

const TPropertyTable& TSprite::StaticProperties() {
    // Built once, on the first call, on top of the scene object's table. Readers use the setters,
    // so a streamed AlphaChannel of 2 is clamped to 1.
    static const TPropertyTable table({&TGLSceneObject::StaticProperties()},
                                      {Property("Width", TPropertyKind::Float, "1",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TSprite>(AObject).SetWidth(ReadSingle(AReader));
                                                }),
                                       Property("Height", TPropertyKind::Float, "1",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TSprite>(AObject).SetHeight(ReadSingle(AReader));
                                                }),
                                       Property("Rotation", TPropertyKind::Float, "0",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TSprite>(AObject).SetRotation(ReadSingle(AReader));
                                                }),
                                       Property("AlphaChannel", TPropertyKind::Float, "1",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TSprite>(AObject).SetAlphaChannel(ReadSingle(AReader));
                                                }),
                                       Property("NoZWrite", TPropertyKind::Boolean, "False",
                                                [](TPersistent& AObject, TPropertyReader& AReader) {
                                                    As<TSprite>(AObject).SetNoZWrite(AReader.ReadBoolean());
                                                })});
    return table;
}

} // namespace vorlgl
