#include "texture/texture_image.h"

#include "base/exceptions.h"
#include "texture/texture.h"

#include <sys/stat.h>

#include <vector>

namespace vorlgl {

TGLTextureImage::TGLTextureImage(TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner), FOwnerTexture(dynamic_cast<TGLTexture*>(AOwner)) {
    if (!FOwnerTexture)
        throw EInvalidCast("Transtypage de classe incorrect");
}

void TGLTextureImage::SignalChange(TObject* Sender) {
    (void)Sender;
    FOwnerTexture->PendingChanges().Include(TGLTextureChange::ImageChanged);
    FOwnerTexture->SignalChange(this);
}

void TGLTextureImage::LoadImageFile(const std::string& AFileName) {
    if (OnTextureNeeded) {
        std::string name = AFileName;
        OnTextureNeeded(this, name);
    }
}

void TGLTextureImage::MarkImageDirty() {
    DropBitmap32();
    FOwnerTexture->PendingChanges().Include(TGLTextureChange::ImageChanged);
    SignalChange(this);
}

TGLPictureImage::~TGLPictureImage() {
    DropBitmap32();
    if (FPicture)
        FPicture->OnChange = nullptr;
}

void TGLPictureImage::BindPictureChanged() {
    FPicture->OnChange = [this](TObject*) { MarkImageDirty(); };
}

TPicture* TGLPictureImage::Picture() {
    if (!FPicture) {
        FPicture = std::make_unique<TPicture>();
        BindPictureChanged();
    }
    return FPicture.get();
}

TGLBitmap32* TGLPictureImage::BuildBitmap32(GLenum ATarget) {
    (void)ATarget;
    if (FBitmap)
        return FBitmap.get();
    FBitmap = std::make_unique<TGLBitmap32>();
    TPicture* picture = Picture();
    // Events the graphic raises while it is decoded or drawn must not mark the image dirty (that
    // would free the bitmap being filled).
    picture->OnChange = nullptr;
    try {
        FBitmap->Assign(picture->Graphic());
        // The texture is made from the converted pixels: a picture mapped from its file need not
        // keep the pages the conversion read (a screen-sized capture) in memory meanwhile.
        if (picture->Graphic())
            picture->Graphic()->ReleaseFilePages();
    } catch (...) {
        // No half-made cache stays behind: the next call converts again and reports again.
        FBitmap.reset();
        BindPictureChanged();
        throw;
    }
    BindPictureChanged();
    return FBitmap.get();
}

void TGLPictureImage::Assign(TPersistent* ASource) {
    if (auto* image = dynamic_cast<TGLPictureImage*>(ASource)) {
        if (image != this)
            Picture()->Assign(image->Picture());
    } else if (ASource && (dynamic_cast<TPicture*>(ASource) || dynamic_cast<TGraphic*>(ASource))) {
        Picture()->Assign(ASource);
    } else {
        TGLTextureImage::Assign(ASource);
    }
}

void TGLPersistentImage::SetPicture(TPicture* APicture) {
    Picture()->Assign(APicture);
}

void TGLPersistentImage::LoadImageFile(const std::string& AFileName) {
    std::string name = AFileName;
    if (OnTextureNeeded)
        OnTextureNeeded(this, name);
    struct stat info;
    if (stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        Picture()->SetGraphic(nullptr);
        throw ETexture(Format("Could not open file: %s", AFileName.c_str()));
    }
    Picture()->LoadFromFile(name);
}

void TGLPersistentImage::SaveImageFile(const std::string& AFileName) {
    Picture()->SaveToFile(AFileName);
}

const TPropertyTable& TGLPersistentImage::StaticProperties() {
    static const TPropertyTable table({&TGLPictureImage::StaticProperties()},
                                      {ObjectProperty("Picture", [](TPersistent& AObject) -> TPersistent* {
                                          return As<TGLPersistentImage>(AObject).Picture();
                                      })});
    return table;
}

namespace {

std::vector<TGLTextureImageClass>& ImageClasses() {
    // Made on first use, so no static initialisation order matters. The blank, file-referencing and
    // cube-map image classes are not part of this engine.
    static std::vector<TGLTextureImageClass> classes{
        {"TGLPersistentImage",
         [](TPersistent* AOwner) {
             return std::unique_ptr<TGLTextureImage>(new TGLPersistentImage(AOwner));
         }},
    };
    return classes;
}

} // namespace

void RegisterTextureImageClass(TGLTextureImageClass AClass) {
    ImageClasses().push_back(std::move(AClass));
}

const TGLTextureImageClass* FindTextureImageClass(const std::string& AName) {
    for (const TGLTextureImageClass& c : ImageClasses())
        if (c.ClassName == AName)
            return &c;
    return nullptr;
}

} // namespace vorlgl
