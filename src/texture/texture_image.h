#pragma once
// Texture images: where a texture takes its pixels from. The picture-backed image whose picture is
// stored in the scene description ("Picture.Data"), and the registry of image classes by name.

#include "base/notification.h"
#include "base/small_set.h"
#include "gl/gl_api.h"
#include "texture/bitmap32.h"
#include "texture/picture.h"

#include <functional>
#include <memory>
#include <string>

namespace vorlgl {

class TGLTexture;

/// What a texture must send again to OpenGL before it is next used.
enum class TGLTextureChange { ImageChanged, ParamsChanged };
/// Set of TGLTextureChange.
using TGLTextureChanges = TSet<TGLTextureChange>;

/// Asks for a file name to be redirected before the file is opened; the handler may change it.
using TTextureNeededEvent = std::function<void(TObject* Sender, std::string& textureFileName)>;

/// Source of a texture's pixels. Owned by its TGLTexture, which it tells of every change.
class TGLTextureImage : public TGLUpdateAbleObject {
public:
    /// AOwner must be the TGLTexture that owns the image (EInvalidCast otherwise).
    explicit TGLTextureImage(TPersistent* AOwner);
    VORLGL_CLASS_NAME(TGLTextureImage)

    /// Adds ImageChanged to the texture's pending changes and tells the texture; the image has no
    /// change event of its own.
    void SignalChange(TObject* Sender) override;
    /// Size of the image in pixels.
    virtual int Height() const = 0;
    virtual int Width() const = 0;
    /// Name and one-line description for design tools.
    virtual std::string FriendlyName() const { return ClassName(); }
    virtual std::string FriendlyDescription() const { return FriendlyName(); }
    /// The OpenGL texture target this image fills.
    virtual GLenum TextureTarget() const { return GL_TEXTURE_2D; }
    /// The image as RGBA pixels (owned by the image until DropBitmap32), or null.
    virtual TGLBitmap32* BuildBitmap32(GLenum ATarget) = 0;
    /// Frees what BuildBitmap32 made.
    virtual void DropBitmap32() {}
    /// Interactive editing in design tools; nothing at run time.
    virtual void Edit() {}
    /// Saves the image to a file.
    virtual void SaveImageFile(const std::string& AFileName) = 0;
    /// Loads the image from a file; here only OnTextureNeeded is called with a copy of the name.
    virtual void LoadImageFile(const std::string& AFileName);
    /// Drops the converted pixels, marks the texture's image for upload and signals.
    virtual void MarkImageDirty();

    /// The owning texture.
    TGLTexture* OwnerTexture() const { return FOwnerTexture; }
    /// Redirects file names before a file is opened; the texture binds it to its own forwarder.
    TTextureNeededEvent OnTextureNeeded;

private:
    TGLTexture* FOwnerTexture;
};

/// Image whose pixels come from a picture (made on first access).
class TGLPictureImage : public TGLTextureImage {
public:
    explicit TGLPictureImage(TPersistent* AOwner) : TGLTextureImage(AOwner) {}
    /// Drops the converted pixels, then frees the picture.
    ~TGLPictureImage() override;
    VORLGL_CLASS_NAME(TGLPictureImage)

    /// The picture, created on first access with its change event bound to MarkImageDirty.
    TPicture* Picture();
    /// The picture's graphic size; 0 when empty.
    int Height() const override { return FPicture ? FPicture->Height() : 0; }
    int Width() const override { return FPicture ? FPicture->Width() : 0; }
    /// The picture converted to RGBA (cached until the picture changes or DropBitmap32), after which
    /// the picture's file pages are released (TGraphic::ReleaseFilePages); an empty
    /// picture gives an empty bitmap. The picture's change event is unbound during the conversion.
    TGLBitmap32* BuildBitmap32(GLenum ATarget) override;
    void DropBitmap32() override { FBitmap.reset(); }
    /// From a picture image: its picture; from a TPicture or a graphic: that picture or graphic. Other
    /// sources raise the assignment error.
    void Assign(TPersistent* ASource) override;

private:
    void BindPictureChanged();

    std::unique_ptr<TPicture> FPicture;
    std::unique_ptr<TGLBitmap32> FBitmap;
};

/// Picture image whose picture is stored in the scene description (published "Picture").
class TGLPersistentImage : public TGLPictureImage {
public:
    explicit TGLPersistentImage(TPersistent* AOwner) : TGLPictureImage(AOwner) {}
    VORLGL_CLASS_NAME(TGLPersistentImage)

    /// Copies APicture's graphic into the own picture (which stays the same object).
    void SetPicture(TPicture* APicture);
    /// Loads the picture from a file, after OnTextureNeeded may redirect the name. A missing file
    /// clears the picture and raises ETexture "Could not open file: %s" with the name passed in.
    void LoadImageFile(const std::string& AFileName) override;
    /// Saves the picture's graphic in its own format.
    void SaveImageFile(const std::string& AFileName) override;
    VORLGL_PROPERTIES
};

/// Makes an image of a registered class for its owner texture.
using TGLTextureImageFactory = std::function<std::unique_ptr<TGLTextureImage>(TPersistent* AOwner)>;
/// A registered image class: its class name and how to make one.
struct TGLTextureImageClass {
    std::string ClassName;
    TGLTextureImageFactory Create;
};

/// Appends an image class to the registry; "TGLPersistentImage" is registered first.
void RegisterTextureImageClass(TGLTextureImageClass AClass);
/// The first registered class named exactly AName (case counts), or null.
const TGLTextureImageClass* FindTextureImageClass(const std::string& AName);

} // namespace vorlgl
