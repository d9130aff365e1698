/*
 * Turns a material's stored settings into OpenGL state around a node's drawing and passes changes
 * on to the owning node. ApplyMaterial and UnapplyMaterial work as a pair over the render context:
 * the first reads and updates its feature set and raises the lighting and fog suppression counts,
 * the second lowers them again. Culling and blending are not restored afterwards; the next
 * material applied sets them from the state it finds. The setters for blending, options and
 * culling signal only on a real change, and the property table feeds stored values through those
 * same setters.
 */
#include "texture/material.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "gl/gl_state.h"
#include "gl/render_context_info.h"

namespace vorlgl {

TGLMaterial::TGLMaterial(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), FFrontProperties(std::make_unique<TGLFaceProperties>(this)),
      FTexture(std::make_unique<TGLTexture>(this)) {
}

// Fixes the order in which the parts go: back, front, then texture. Implicit destruction would run
// against the declaration order and take the texture first.
TGLMaterial::~TGLMaterial() {
    FBackProperties.reset();
    FFrontProperties.reset();
    FTexture.reset();
}

void TGLMaterial::Assign(TPersistent* ASource) {
    auto* source = dynamic_cast<TGLMaterial*>(ASource);
    if (!source) {
        TGLUpdateAbleObject::Assign(ASource);
        return;
    }
    if (source == this)
        return;
    // Tests the source's field directly, because calling its BackProperties() would create the
    // object in a source that had none.
    if (source->FBackProperties)
        BackProperties()->Assign(source->FBackProperties.get());
    else
        FBackProperties.reset();
    FFrontProperties->Assign(source->FFrontProperties.get());
    FBlendingMode = source->FBlendingMode;
    FMaterialOptions = source->FMaterialOptions;
    FTexture->Assign(source->FTexture.get());
    FLibMaterialName = source->FLibMaterialName;
    SignalChange(this);
}

// Sender is dropped: the node is handed this material whatever raised the change. The cast gives
// null for a missing owner as well as for one that is not a node, so both are passed over quietly.
void TGLMaterial::SignalChange(TObject* Sender) {
    (void)Sender;
    if (auto* node = dynamic_cast<TGLNodeNotices*>(Owner()))
        node->NodePropertyChanged(this);
}

void TGLMaterial::SetFrontProperties(TGLFaceProperties* AValue) {
    FFrontProperties->Assign(AValue);
    SignalChange(this);
}

TGLFaceProperties* TGLMaterial::BackProperties() {
    if (!FBackProperties)
        FBackProperties = std::make_unique<TGLFaceProperties>(this);
    return FBackProperties.get();
}

void TGLMaterial::SetBackProperties(TGLFaceProperties* AValue) {
    BackProperties()->Assign(AValue);
    SignalChange(this);
}

void TGLMaterial::SetBlendingMode(TBlendingMode AValue) {
    if (AValue == FBlendingMode)
        return;
    FBlendingMode = AValue;
    SignalChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions AValue) {
    if (AValue == FMaterialOptions)
        return;
    FMaterialOptions = AValue;
    SignalChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling AValue) {
    if (AValue == FFaceCulling)
        return;
    FFaceCulling = AValue;
    SignalChange(this);
}

void TGLMaterial::SetTexture(TGLTexture* AValue) {
    FTexture->Assign(AValue);
}

// Expects rci.EnabledFeatures to match what OpenGL currently has switched on, since the choices
// below rest on it.
void TGLMaterial::ApplyMaterial(TRenderContextInfo& rci) {
    if (FMaterialOptions.Contains(TMaterialOption::moNoLighting) &&
        rci.EnabledFeatures.Contains(gfLighting)) {
        DisableFeature(rci.EnabledFeatures, gfLighting);
        // Counted only when lighting was really on. If it was off and the count is 0, the count
        // stays 0 and UnapplyMaterial does not switch on lighting that the scene never had.
        ++rci.LightingSuppressCount;
    }
    // The feature set is read after the suppression above, so a material with moNoLighting sends
    // its front face as unlit.
    FFrontProperties->ApplyFace(GL_FRONT, rci.EnabledFeatures.Contains(gfLighting));

    // Back faces are drawn (and so need their colours) whenever culling ends up off; they are always
    // sent as lit.
    if (rci.EnabledFeatures.Contains(gfCullFace)) {
        switch (FFaceCulling) {
        case TFaceCulling::fcBufferDefault:
            if (!rci.FaceCullingMode) {
                DisableFeature(rci.EnabledFeatures, gfCullFace);
                // BackProperties() makes default back properties if there are none, so merely
                // drawing with culling off can turn HasBackProperties() true.
                BackProperties()->ApplyFace(GL_BACK, true);
            }
            break;
        case TFaceCulling::fcCull:
            break;
        case TFaceCulling::fcNoCull:
            DisableFeature(rci.EnabledFeatures, gfCullFace);
            BackProperties()->ApplyFace(GL_BACK, true);
            break;
        default:
            VORLGL_ASSERT(false);
        }
    } else {
        // Culling is off on entry, perhaps left so by an earlier material. With fcBufferDefault
        // and FaceCullingMode set it is switched back on and no back colours are sent; with
        // FaceCullingMode clear it stays off and they are.
        switch (FFaceCulling) {
        case TFaceCulling::fcBufferDefault:
            if (rci.FaceCullingMode)
                EnableFeature(rci.EnabledFeatures, gfCullFace);
            else
                BackProperties()->ApplyFace(GL_BACK, true);
            break;
        case TFaceCulling::fcCull:
            EnableFeature(rci.EnabledFeatures, gfCullFace);
            break;
        case TFaceCulling::fcNoCull:
            BackProperties()->ApplyFace(GL_BACK, true);
            break;
        default:
            VORLGL_ASSERT(false);
        }
    }

    switch (FBlendingMode) {
    case TBlendingMode::bmOpaque:
        DisableFeature(rci.EnabledFeatures, gfBlend);
        break;
    case TBlendingMode::bmTransparency:
        EnableFeature(rci.EnabledFeatures, gfBlend);
        // Source alpha weighs the new colour against the old: at alpha 0.25 the result is 0.25 of
        // the new plus 0.75 of what is already drawn, so the drawing order of overlapping surfaces
        // matters.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case TBlendingMode::bmAdditive:
        EnableFeature(rci.EnabledFeatures, gfBlend);
        // The old colour keeps its full weight: at alpha 0.25, a quarter of the new colour is
        // added to it, so the result can only get brighter.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    default:
        VORLGL_ASSERT(false);
    }

    if (FMaterialOptions.Contains(TMaterialOption::moIgnoreFog) && rci.EnabledFeatures.Contains(gfFog)) {
        DisableFeature(rci.EnabledFeatures, gfFog);
        ++rci.FogSuppressCount;
    }
    FTexture->ApplyTexture(rci);
}

// Must see the same material options as the matching ApplyMaterial. If moNoLighting were cleared
// in between, the count would stay raised and lighting would stay off.
bool TGLMaterial::UnapplyMaterial(TRenderContextInfo& rci) {
    if (FMaterialOptions.Contains(TMaterialOption::moNoLighting) && rci.LightingSuppressCount > 0) {
        --rci.LightingSuppressCount;
        // Only the last suppression to end restores lighting: from a count of 2, the first call
        // leaves it off and the second, reaching 0, switches it on.
        if (rci.LightingSuppressCount == 0)
            EnableFeature(rci.EnabledFeatures, gfLighting);
    }
    if (FMaterialOptions.Contains(TMaterialOption::moIgnoreFog) && rci.FogSuppressCount > 0) {
        --rci.FogSuppressCount;
        if (rci.FogSuppressCount == 0)
            EnableFeature(rci.EnabledFeatures, gfFog);
    }
    if (!FTexture->Disabled())
        FTexture->UnapplyTexture(rci);
    return false;
}

void TGLMaterial::ReleaseGLObjects() {
    FTexture->ReleaseTextureObject();
}

const TPropertyTable& TGLMaterial::StaticProperties() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. The default texts match the initial values of the fields and need to
    // change together with them.
    static const TPropertyTable table(
        {&TGLUpdateAbleObject::StaticProperties()},
        {Property("BlendingMode", TPropertyKind::Enum, "bmOpaque",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLMaterial>(AObject).SetBlendingMode(
                          ReadEnum<TBlendingMode>(AReader, {{"bmOpaque", TBlendingMode::bmOpaque},
                                                            {"bmTransparency", TBlendingMode::bmTransparency},
                                                            {"bmAdditive", TBlendingMode::bmAdditive}}));
                  }),
         Property("FaceCulling", TPropertyKind::Enum, "fcBufferDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLMaterial>(AObject).SetFaceCulling(
                          ReadEnum<TFaceCulling>(AReader, {{"fcBufferDefault", TFaceCulling::fcBufferDefault},
                                                           {"fcCull", TFaceCulling::fcCull},
                                                           {"fcNoCull", TFaceCulling::fcNoCull}}));
                  }),
         Property("MaterialOptions", TPropertyKind::Set, "[]",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLMaterial>(AObject).SetMaterialOptions(ReadEnumSet<TMaterialOption>(
                          AReader, {{"moIgnoreFog", TMaterialOption::moIgnoreFog},
                                    {"moNoLighting", TMaterialOption::moNoLighting}}));
                  }),
         Property("LibMaterialName", TPropertyKind::String, "''",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Unlike the setters used above, this one stores the name without signalling
                      // the owner.
                      As<TGLMaterial>(AObject).SetLibMaterialName(AReader.ReadString());
                  }),
         ObjectProperty(
             "FrontProperties",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLMaterial>(AObject).FrontProperties(); }),
         ObjectProperty(
             "BackProperties",
             [](TPersistent& AObject) -> TPersistent* { return As<TGLMaterial>(AObject).BackProperties(); }),
         ObjectProperty("Texture", [](TPersistent& AObject) -> TPersistent* {
             // Hands out the owned texture itself, not a copy, so values read into it take effect
             // in this material directly.
             return As<TGLMaterial>(AObject).Texture();
         })});
    return table;
}

} // namespace vorlgl
