#pragma once
// A material's texture: its image, its OpenGL settings, and what must be sent again before it is
// next used.

#include "scene/notification.h"
#include "texture/bitmap32.h"
#include "texture/texture_image.h"

#include <memory>
#include <string>

namespace vorlgl {

/// Magnification filter.
enum class TGLMagFilter { maNearest, maLinear };
/// Texture environment mode.
enum class TGLTextureMode { tmDecal, tmModulate, tmBlend, tmReplace };
/// Which of s and t repeat (the others clamp).
enum class TGLTextureWrap { twBoth, twNone, twVertical, twHorizontal };
/// Internal format; tfDefault stands for DefaultTextureFormat.
enum class TGLTextureFormat {
    tfDefault,
    tfRGB,
    tfRGBA,
    tfRGB16,
    tfRGBA16,
    tfAlpha,
    tfLuminance,
    tfLuminanceAlpha,
    tfIntensity
};
/// Compressed internal formats and their hint; tcDefault stands for DefaultTextureCompression.
enum class TGLTextureCompression { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
/// Anisotropic filtering.
enum class TGLTextureFilteringQuality { tfIsotropic, tfAnisotropic };
/// Texture-coordinate generation.
enum class TGLTextureMappingMode {
    tmmUser,
    tmmObjectLinear,
    tmmEyeLinear,
    tmmSphere,
    tmmCubeMapReflection,
    tmmCubeMapNormal
};

/// A material's texture (owned by its material). Holds one image, created as a TGLPersistentImage
/// with an empty picture; setting changes and image changes are remembered in PendingChanges.
class TGLTexture : public TGLUpdateAbleObject {
public:
    /// AOwner is the material, told of changes. Disabled; both changes pending.
    explicit TGLTexture(TPersistent* AOwner);
    ~TGLTexture() override;
    VORLGL_CLASS_NAME(TGLTexture)

    /// The image (never null).
    TGLTextureImage* Image() const { return FImage.get(); }
    /// Switches to AImage's class when it differs (a new image owned by this texture), then copies
    /// AImage into the own image.
    void SetImage(TGLTextureImage* AImage);
    /// The class name of Image.
    std::string ImageClassName() const { return FImage->ClassName(); }
    /// Replaces Image with a new image of the registered class AName when AName is not empty and
    /// differs from the current class; an unregistered name keeps the current image. Marks the image
    /// changed and signals.
    void SetImageClassName(const std::string& AName);

    TGLTextureImageAlpha ImageAlpha() const { return FImageAlpha; }
    /// Stores the value (also an equal one), marks the image changed and signals.
    void SetImageAlpha(TGLTextureImageAlpha AValue);
    TGLMagFilter MagFilter() const { return FMagFilter; }
    TGLMinFilter MinFilter() const { return FMinFilter; }
    TGLTextureMode TextureMode() const { return FTextureMode; }
    TGLTextureWrap TextureWrap() const { return FTextureWrap; }
    TGLTextureFormat TextureFormat() const { return FTextureFormat; }
    TGLTextureCompression Compression() const { return FCompression; }
    TGLTextureFilteringQuality FilteringQuality() const { return FFilteringQuality; }
    /// Each stores a different value, marks the parameters changed and signals.
    void SetMagFilter(TGLMagFilter AValue);
    void SetMinFilter(TGLMinFilter AValue);
    void SetTextureMode(TGLTextureMode AValue);
    void SetTextureWrap(TGLTextureWrap AValue);
    void SetTextureFormat(TGLTextureFormat AValue);
    void SetCompression(TGLTextureCompression AValue);
    void SetFilteringQuality(TGLTextureFilteringQuality AValue);

    /// What must be sent to OpenGL before the next use; images add ImageChanged here.
    TGLTextureChanges& PendingChanges() { return FPendingChanges; }
    /// Redirects the file names of the images this texture creates; Sender is the image.
    TTextureNeededEvent OnTextureNeeded;

private:
    void ReplaceImage(std::unique_ptr<TGLTextureImage> AImage);
    template <typename T>
    void SetParam(T& AField, T AValue);

    std::unique_ptr<TGLTextureImage> FImage;
    TGLTextureImageAlpha FImageAlpha = TGLTextureImageAlpha::tiaDefault;
    TGLMagFilter FMagFilter = TGLMagFilter::maLinear;
    TGLMinFilter FMinFilter = TGLMinFilter::miLinearMipmapLinear;
    TGLTextureMode FTextureMode = TGLTextureMode::tmDecal;
    TGLTextureWrap FTextureWrap = TGLTextureWrap::twBoth;
    TGLTextureFormat FTextureFormat = TGLTextureFormat::tfDefault;
    TGLTextureCompression FCompression = TGLTextureCompression::tcDefault;
    TGLTextureFilteringQuality FFilteringQuality = TGLTextureFilteringQuality::tfIsotropic;
    TGLTextureChanges FPendingChanges{TGLTextureChange::ImageChanged, TGLTextureChange::ParamsChanged};
};

} // namespace vorlgl
