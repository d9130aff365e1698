/*
 * Keeps the look of one polygon side and hands it to OpenGL on request. Edits to the scalars and
 * whole-colour copies end in SignalChange here, while a component edited directly on an owned
 * colour arrives by the same route, because each colour has this object as its owner. The property
 * table feeds stored values through the same setters, and ApplyFace only reads the state.
 */
#include "texture/face_properties.h"

#include "base/property_reader.h"
#include "gl/gl_api.h"
#include "texture/material_cache.h"

namespace vorlgl {

TGLFaceProperties::TGLFaceProperties(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), FAmbient(std::make_unique<TGLColor>(this)),
      FDiffuse(std::make_unique<TGLColor>(this)), FEmission(std::make_unique<TGLColor>(this)),
      FSpecular(std::make_unique<TGLColor>(this)) {
    // InitColor rather than SetRgba, so no change notice travels to an owner that may itself still
    // be under construction.
    FAmbient->InitColor(ColorGray20);
    FDiffuse->InitColor(ColorGray80);
}

TGLFaceProperties::~TGLFaceProperties() = default;

void TGLFaceProperties::Assign(TPersistent* ASource) {
    // The cast also yields null for a null ASource, so one test covers both a foreign type and no
    // source.
    auto* source = dynamic_cast<TGLFaceProperties*>(ASource);
    if (!source)
        return;
    // TGLColor::Assign would signal per colour and show listeners a half-copied state, hence the
    // silent InitColor here and one signal at the end.
    FAmbient->InitColor(source->FAmbient->RgbaRef());
    FDiffuse->InitColor(source->FDiffuse->RgbaRef());
    FSpecular->InitColor(source->FSpecular->RgbaRef());
    FShininess = source->FShininess;
    FPolygonMode = source->FPolygonMode;
    FEmission->InitColor(source->FEmission->RgbaRef());
    SignalChange(this);
}

// Unlike the scalar setters, this does not compare first: storing an equal colour still signals.
void TGLFaceProperties::SetColor(TGLColor& AOwned, const TGLColor& AValue) {
    AOwned.InitColor(AValue.RgbaRef());
    SignalChange(this);
}

void TGLFaceProperties::SetShininess(TShininess AValue) {
    if (AValue != FShininess) {
        FShininess = AValue;
        SignalChange(this);
    }
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode AValue) {
    if (AValue != FPolygonMode) {
        FPolygonMode = AValue;
        SignalChange(this);
    }
}

void TGLFaceProperties::ApplyFace(uint32_t AFace, bool ALit) const {
    // glColor4fv sets one current colour for both sides, so when unlit AFace affects only the
    // polygon mode; after applying front and then back, the back's diffuse colour stays in force.
    if (ALit)
        SetFaceMaterial(AFace, FEmission->RgbaRef(), FAmbient->RgbaRef(), FDiffuse->RgbaRef(),
                        FSpecular->RgbaRef(), FShininess);
    else
        glColor4fv(FDiffuse->RgbaRef().Data());
    uint32_t mode = GL_FILL;
    if (FPolygonMode == TPolygonMode::pmLines)
        mode = GL_LINE;
    else if (FPolygonMode == TPolygonMode::pmPoints)
        mode = GL_POINT;
    SetFacePolygonMode(AFace, mode);
}

const TPropertyTable& TGLFaceProperties::StaticProperties() {
    static const TPropertyTable table(
        {&NoProperties()},
        {Property("Shininess", TPropertyKind::Integer, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      const int64_t value = AReader.ReadInteger();
                      // The range is tested on the 64-bit value, before the narrowing cast, which
                      // would turn 256 into 0.
                      if (value < 0 || value > 255)
                          AReader.Error("shininess outside 0..255");
                      As<TGLFaceProperties>(AObject).SetShininess(static_cast<TShininess>(value));
                  }),
         Property("PolygonMode", TPropertyKind::Enum, "pmFill",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLFaceProperties>(AObject).SetPolygonMode(
                          ReadEnum<TPolygonMode>(AReader, {{"pmFill", TPolygonMode::pmFill},
                                                           {"pmLines", TPolygonMode::pmLines},
                                                           {"pmPoints", TPolygonMode::pmPoints}}));
                  }),
         ObjectProperty(
             "Ambient",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLFaceProperties>(AObject).Ambient(); }),
         ObjectProperty(
             "Diffuse",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLFaceProperties>(AObject).Diffuse(); }),
         ObjectProperty("Emission",
                        [](TPersistent& AObject) -> TPersistent* {
                            // The reader gets the owned colour itself and fills it in place;
                            // ownership stays with the face.
                            return As<TGLFaceProperties>(AObject).FEmission.get();
                        }),
         ObjectProperty("Specular", [](TPersistent& AObject) -> TPersistent* {
             return As<TGLFaceProperties>(AObject).FSpecular.get();
         })});
    return table;
}

} // namespace vorlgl
