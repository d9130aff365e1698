#include "texture/texture.h"

#include "base/exceptions.h"

namespace vorlgl {

TGLTexture::TGLTexture(TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {
    ReplaceImage(std::make_unique<TGLPersistentImage>(this));
}

TGLTexture::~TGLTexture() = default;

void TGLTexture::ReplaceImage(std::unique_ptr<TGLTextureImage> AImage) {
    FImage = std::move(AImage);
    FImage->OnTextureNeeded = [this](TObject* ASender, std::string& AFileName) {
        if (OnTextureNeeded)
            OnTextureNeeded(ASender, AFileName);
    };
}

void TGLTexture::SetImage(TGLTextureImage* AImage) {
    if (!AImage)
        AssignError(nullptr);
    if (AImage->ClassName() != FImage->ClassName()) {
        const TGLTextureImageClass* imageClass = FindTextureImageClass(AImage->ClassName());
        if (!imageClass)
            throw EConvertError(Format("Unknown texture image class %s", AImage->ClassName().c_str()));
        ReplaceImage(imageClass->Create(this));
    }
    FImage->Assign(AImage);
}

void TGLTexture::SetImageClassName(const std::string& AName) {
    if (AName.empty() || AName == FImage->ClassName())
        return;
    const TGLTextureImageClass* imageClass = FindTextureImageClass(AName);
    if (!imageClass)
        return; // an unknown class keeps the image there is, so the texture stays usable
    ReplaceImage(imageClass->Create(this));
    FPendingChanges.Include(TGLTextureChange::ImageChanged);
    SignalChange(this);
}

void TGLTexture::SetImageAlpha(TGLTextureImageAlpha AValue) {
    // Stored and signalled even when equal: writing it asks for a new upload.
    FImageAlpha = AValue;
    FPendingChanges.Include(TGLTextureChange::ImageChanged);
    SignalChange(this);
}

template <typename T>
void TGLTexture::SetParam(T& AField, T AValue) {
    if (AField == AValue)
        return;
    AField = AValue;
    FPendingChanges.Include(TGLTextureChange::ParamsChanged);
    SignalChange(this);
}

void TGLTexture::SetMagFilter(TGLMagFilter AValue) {
    SetParam(FMagFilter, AValue);
}
void TGLTexture::SetMinFilter(TGLMinFilter AValue) {
    SetParam(FMinFilter, AValue);
}
void TGLTexture::SetTextureMode(TGLTextureMode AValue) {
    SetParam(FTextureMode, AValue);
}
void TGLTexture::SetTextureWrap(TGLTextureWrap AValue) {
    SetParam(FTextureWrap, AValue);
}
void TGLTexture::SetTextureFormat(TGLTextureFormat AValue) {
    SetParam(FTextureFormat, AValue);
}
void TGLTexture::SetCompression(TGLTextureCompression AValue) {
    SetParam(FCompression, AValue);
}
void TGLTexture::SetFilteringQuality(TGLTextureFilteringQuality AValue) {
    SetParam(FFilteringQuality, AValue);
}

} // namespace vorlgl
