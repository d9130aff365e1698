/*
 * Holds a light's settings as a scene node and sends the scene's lights to OpenGL. The setters
 * store and signal without touching OpenGL; SendLights later walks the scene's slots and turns the
 * stored values into light state. It must run with the camera's view in the model-view matrix,
 * because OpenGL transforms positions and spot directions by that matrix at the moment they are
 * given. The light node itself draws nothing and is not hit by rays, but it still renders its
 * children.
 */
#include "scene/light.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "gl/gl_api.h"
#include "gl/gl_scopes.h"
#include "scene/scene.h"
#include "stream/class_registry.h"

#include <algorithm>

namespace vorlgl {

namespace {

// The w of 0 marks a direction rather than a point, which SendLights relies on for parallel
// lights.
constexpr TFloat4 InitialSpotDirection{0, 0, -1, 0};
// A cut-off of 180 degrees is OpenGL's "no spot cone".
constexpr float NoSpotCutOff = 180.0f;

TLightStyle ReadLightStyle(TPropertyReader& AReader) {
    return ReadEnum<TLightStyle>(AReader, {{"lsSpot", TLightStyle::lsSpot},
                                           {"lsOmni", TLightStyle::lsOmni},
                                           {"lsParallel", TLightStyle::lsParallel}});
}

} // namespace

TGLLightSource::TGLLightSource(TComponent* AOwner)
    : TGLBaseSceneObject(AOwner),
      FSpotDirection(new TGLCoordinates(this, TCoordinatesKind::ckVector, InitialSpotDirection)),
      FAmbient(new TGLColor(this)), FDiffuse(new TGLColor(this)), FSpecular(new TGLColor(this)) {
    // Only the diffuse part contributes at first; ambient light and highlights stay off until
    // their colours are set.
    FAmbient->InitColor(ColorBlack);
    FDiffuse->InitColor(ColorWhite);
    FSpecular->InitColor(ColorBlack);
}

TGLLightSource::~TGLLightSource() = default;

// AValue must not be null. Its components are copied into the light's own object, which stays in
// place. There is no test for an equal value, so setting the same direction signals again.
void TGLLightSource::SetSpotDirection(const TGLCoordinates* AValue) {
    // Copied in place (no signal), then w := 0 through the setter, which reaches CoordinatesChanged.
    FSpotDirection->Value() = AValue->Value();
    FSpotDirection->SetComponent(3, 0.0f);
    SignalChange(this);
}

void TGLLightSource::SetSpotExponent(float AValue) {
    if (AValue == FSpotExponent)
        return;
    FSpotExponent = AValue;
    SignalChange(this);
}

// The angle runs from the cone's axis to its edge, so 45 gives a cone 90 degrees across. OpenGL
// accepts 0 to 90 or exactly 180, and the value is stored as given.
void TGLLightSource::SetSpotCutOff(float AValue) {
    if (AValue == FSpotCutOff)
        return;
    FSpotCutOff = AValue;
    SignalChange(this);
}

void TGLLightSource::SetConstAttenuation(float AValue) {
    if (AValue == FConstAttenuation)
        return;
    FConstAttenuation = AValue;
    SignalChange(this);
}

void TGLLightSource::SetLinearAttenuation(float AValue) {
    if (AValue == FLinearAttenuation)
        return;
    FLinearAttenuation = AValue;
    SignalChange(this);
}

void TGLLightSource::SetQuadraticAttenuation(float AValue) {
    if (AValue == FQuadraticAttenuation)
        return;
    FQuadraticAttenuation = AValue;
    SignalChange(this);
}

// A light switched off is not taken out of its slot; SendLights disables it and skips the rest of
// its set-up.
void TGLLightSource::SetShining(bool AValue) {
    if (AValue == FShining)
        return;
    FShining = AValue;
    SignalChange(this);
}

void TGLLightSource::SetLightStyle(TLightStyle AValue) {
    if (AValue == FLightStyle)
        return;
    FLightStyle = AValue;
    SignalChange(this);
}

// Shared by the three colour setters. The value goes into the light's existing colour object, so
// pointers to that object stay valid; AValue must not be null. Like the spot direction, it signals
// even when nothing differs.
void TGLLightSource::SetColor(TGLColor& AColor, const TGLColor* AValue) {
    AColor.SetRgba(AValue->RgbaRef());
    SignalChange(this);
}

void TGLLightSource::SetAmbient(const TGLColor* AValue) {
    SetColor(*FAmbient, AValue);
}

void TGLLightSource::SetDiffuse(const TGLColor* AValue) {
    SetColor(*FDiffuse, AValue);
}

void TGLLightSource::SetSpecular(const TGLColor* AValue) {
    SetColor(*FSpecular, AValue);
}

// Overrides the node's registration so that the scene learns of the light as a light, not just as
// a node in the tree.
void TGLLightSource::RegisterWithScene(TGLScene& AScene) {
    AScene.RegisterLight(this);
}

uint32_t TGLLightSource::CompiledList(TRenderContextInfo& rci) {
    (void)rci;
    // Zero is never a valid display list name in OpenGL, so it stands for having no list.
    return 0;
}

void TGLLightSource::RenderContent(TRenderContextInfo& rci, bool ADrawSelf, bool ADrawChildren) {
    (void)ADrawSelf;
    // Children are drawn whether or not the light shines, as Shining is not consulted here. The
    // count test avoids a range ending at -1.
    if (ADrawChildren && ChildCount() > 0)
        RenderChildRange(0, ChildCount() - 1, rci);
}

bool TGLLightSource::RayIntersect(const TFloat4& ARayStart, const TFloat4& ARayVector,
                                  TFloat4* AIntersectPoint, TFloat4* AIntersectNormal) {
    (void)ARayStart;
    (void)ARayVector;
    (void)AIntersectPoint;
    (void)AIntersectNormal;
    // The output points are left unwritten, so callers must look at the result first.
    return false;
}

// Built once, on the first call. The scalar properties go through the setters, which skip values
// equal to the current one. The object properties hand out the light's own colours and
// coordinates, so what is read into those does not pass through SetAmbient, SetSpotDirection and
// the like.
const TPropertyTable& TGLLightSource::StaticProperties() {
    static const TPropertyTable table(
        {&TGLBaseSceneObject::StaticProperties()},
        {Property("ConstAttenuation", TPropertyKind::Float, "1",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).SetConstAttenuation(ReadSingle(AReader));
                  }),
         Property("LinearAttenuation", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).SetLinearAttenuation(ReadSingle(AReader));
                  }),
         Property("QuadraticAttenuation", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).SetQuadraticAttenuation(ReadSingle(AReader));
                  }),
         Property("SpotCutOff", TPropertyKind::Float, "180",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).SetSpotCutOff(ReadSingle(AReader));
                  }),
         Property("SpotExponent", TPropertyKind::Float, "0",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).SetSpotExponent(ReadSingle(AReader));
                  }),
         Property("Shining", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).SetShining(AReader.ReadBoolean());
                  }),
         Property("LightStyle", TPropertyKind::Enum, "lsSpot",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).SetLightStyle(ReadLightStyle(AReader));
                  }),
         Property("OnProgress", TPropertyKind::Event, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLLightSource>(AObject).OnProgress = ReadEvent<TGLProgressEvent>(AReader);
                  }),
         ObjectProperty(
             "Ambient",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLLightSource>(AObject).FAmbient.get(); }),
         ObjectProperty(
             "Diffuse",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLLightSource>(AObject).FDiffuse.get(); }),
         ObjectProperty("Specular",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLLightSource>(AObject).FSpecular.get();
                        }),
         ObjectProperty("SpotDirection",
                        [](TPersistent& AObject) -> TPersistent* {
                            return As<TGLLightSource>(AObject).FSpotDirection.get();
                        }),
         ObjectProperty("Position", [](TPersistent& AObject) -> TPersistent* {
             return As<TGLLightSource>(AObject).Position();
         })});
    return table;
}

// The scene's share of lighting lives beside the light it sends.
void TGLScene::SendLights(int32_t AMaxLights) {
    // The current model-view matrix is the camera's view: each light starts again from it.
    TGLMatrixScope view;
    // The lower limit wins, which keeps the index inside the slot array and within what the caller
    // allows; a limit of 0 or less sends nothing. OpenGL lights past the count are left as they
    // were.
    const int count = std::min(AMaxLights, MaxLightSlots);
    for (int i = 0; i < count; ++i) {
        TGLLightSource* light = LightSlots()[static_cast<size_t>(i)];
        if (!light) {
            // OpenGL keeps a light enabled until told otherwise, so an empty slot is switched off
            // explicitly or a light that once used it would go on shining. There is no light
            // object to ask here, so the number comes from the index.
            glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
            continue;
        }
        const GLenum number = light->GLLightNumber();
        if (!light->Shining()) {
            glDisable(number);
            continue;
        }
        glEnable(number);
        // Discards the previous light's glMultMatrixf. Without it the second light would be placed
        // inside the first one's frame.
        view.Restore();
        light->RebuildNodeMatrix();
        if (light->LightStyle() == TLightStyle::lsParallel) {
            // A parallel light uses its full world matrix, its own rotation included, so turning
            // the node turns the light. The vector's w of 0 makes OpenGL treat it as directional,
            // with no position.
            glMultMatrixf(&light->WorldMatrix().M[0][0]);
            glLightfv(number, GL_POSITION, &light->SpotDirection()->Value().X);
        } else {
            // A point or spot light sits at its Position in its parent's frame.
            const TFloat4x4 frame = light->Parent() ? light->Parent()->WorldMatrix() : Float4x4Identity;
            // The position is already expressed in the parent's frame, so applying the light's own
            // matrix as well would move it twice. The spot direction sent below goes through this
            // same matrix, so a spot is aimed by SpotDirection and its parents, not by the node's
            // own rotation.
            glMultMatrixf(&frame.M[0][0]);
            glLightfv(number, GL_POSITION, &light->Position()->Value().X);
        }
        glLightfv(number, GL_AMBIENT, &light->Ambient()->RgbaRef().X);
        glLightfv(number, GL_DIFFUSE, &light->Diffuse()->RgbaRef().X);
        glLightfv(number, GL_SPECULAR, &light->Specular()->RgbaRef().X);
        switch (light->LightStyle()) {
        case TLightStyle::lsSpot: {
            // With a cut-off of exactly 180 OpenGL ignores direction and exponent, so they are not
            // sent.
            if (light->SpotCutOff() != NoSpotCutOff) {
                const float exponent = light->SpotExponent();
                glLightfv(number, GL_SPOT_DIRECTION, &light->SpotDirection()->Value().X);
                glLightfv(number, GL_SPOT_EXPONENT, &exponent);
            }
            const float cutOff = light->SpotCutOff();
            // Sent even when it is 180, because a narrower cone left from an earlier frame would
            // otherwise persist.
            glLightfv(number, GL_SPOT_CUTOFF, &cutOff);
            break;
        }
        case TLightStyle::lsOmni:
            // An omni light ignores its stored SpotCutOff, which takes effect again if the style
            // returns to lsSpot.
            glLightf(number, GL_SPOT_CUTOFF, NoSpotCutOff);
            break;
        case TLightStyle::lsParallel:
            break;
        }
        // Locals, because glLightfv takes the address of a value and the accessors are used here
        // as plain values.
        const float constant = light->ConstAttenuation();
        const float linear = light->LinearAttenuation();
        const float quadratic = light->QuadraticAttenuation();
        // OpenGL divides a positioned light's strength by constant + linear * d + quadratic * d *
        // d. The defaults 1, 0, 0 give no fall-off; 1, 0, 0.25 give half strength at distance 2.
        // Directional lights are not attenuated, so for lsParallel these have no effect.
        glLightfv(number, GL_CONSTANT_ATTENUATION, &constant);
        glLightfv(number, GL_LINEAR_ATTENUATION, &linear);
        glLightfv(number, GL_QUADRATIC_ATTENUATION, &quadratic);
    }
}

} // namespace vorlgl
