#include "texture/material.h"

#include "base/property_reader.h"

namespace vorlgl {

void TGLMaterial::Assign(TPersistent* ASource) {
    if (auto* source = dynamic_cast<TGLMaterial*>(ASource)) {
        FBlendingMode = source->FBlendingMode;
        SignalChange(this);
        return;
    }
    TGLUpdateAbleObject::Assign(ASource);
}

void TGLMaterial::SetBlendingMode(TBlendingMode AValue) {
    if (AValue == FBlendingMode)
        return;
    FBlendingMode = AValue;
    SignalChange(this);
}

void TGLMaterial::ApplyMaterial(TRenderContextInfo& rci) {
    (void)rci;
}

bool TGLMaterial::UnapplyMaterial(TRenderContextInfo& rci) {
    (void)rci;
    return false;
}

void TGLMaterial::ReleaseGLObjects() {
}

bool TGLMaterial::ReadProperty(const std::string& AName, TPropertyReader& AReader) {
    if (AName == "BlendingMode") {
        SetBlendingMode(ReadEnum<TBlendingMode>(AReader, {{"bmOpaque", TBlendingMode::bmOpaque},
                                                          {"bmTransparency", TBlendingMode::bmTransparency},
                                                          {"bmAdditive", TBlendingMode::bmAdditive}}));
        return true;
    }
    return false;
}

TPersistent* TGLMaterial::PublishedObject(const std::string& AName) {
    (void)AName;
    return nullptr;
}

void ResetTextureBindings() {
}

} // namespace vorlgl
