#pragma once
// A material's texture: its image, its OpenGL settings, and what must be sent again before it is
// next used.

#include "base/coordinates.h"
#include "base/notification.h"
#include "gl/context_handles.h"
#include "texture/bitmap32.h"
#include "texture/tex_coords.h"
#include "texture/texture_image.h"

#include <memory>
#include <string>

namespace vorlgl {

struct TRenderContextInfo;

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

/// Internal format used where a texture's TextureFormat is tfDefault (tfRGBA).
extern TGLTextureFormat DefaultTextureFormat;
/// Compression used where a texture's Compression is tcDefault (tcNone).
extern TGLTextureCompression DefaultTextureCompression;

/// A material's texture (owned by its material). Holds one image, created as a TGLPersistentImage
/// with an empty picture, and one OpenGL texture object, made and filled when first applied; setting
/// changes and image changes are remembered in PendingChanges and sent with the next use.
class TGLTexture : public TGLUpdateAbleObject {
public:
    /// AOwner is the material, told of changes. Disabled; both changes pending.
    explicit TGLTexture(TPersistent* AOwner);
    /// Releases the texture object (in the context that made it), then frees the image.
    ~TGLTexture() override;
    VORLGL_CLASS_NAME(TGLTexture)

    /// From a texture: its settings, mapping planes, Disabled and a copy of its image, then both
    /// changes pending (nothing when ASource is this texture); from a graphic: the image takes it;
    /// null raises the assignment error; anything else is ignored.
    void Assign(TPersistent* ASource) override;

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

    TGLTextureMappingMode MappingMode() const { return FMappingMode; }
    /// Stores a different mode; going back to tmmUser tells the node its geometry changed (its
    /// compiled drawing must supply texture coordinates again), any other change signals.
    void SetMappingMode(TGLTextureMappingMode AValue);
    /// Plane for s (and t) in the linear mapping modes: (1, 0, 0, 0), a vector; made on first access.
    TGLCoordinates* MappingSCoordinates();
    TGLCoordinates* MappingTCoordinates();
    /// Copies the given values into the texture's own coordinates.
    void SetMappingSCoordinates(TGLCoordinates* AValue);
    void SetMappingTCoordinates(TGLCoordinates* AValue);

    bool Disabled() const { return FDisabled; }
    /// Stores a different value. A texture of a material tells the material's node that its geometry
    /// changed (its compiled drawing must include or omit texture coordinates); any other signals.
    void SetDisabled(bool AValue);

    /// What must be sent to OpenGL before the next use; images add ImageChanged here.
    TGLTextureChanges& PendingChanges() { return FPendingChanges; }
    /// Redirects the file names of the images this texture creates; Sender is the image.
    TTextureNeededEvent OnTextureNeeded;
    /// The texture object.
    TGLTextureHandle& TextureHandle() { return FTextureHandle; }

    /// The OpenGL name of the texture object, made (a rendering context must be current) and filled
    /// first when anything is pending: bound directly, parameters and image sent.
    virtual GLuint EnsureUploaded();
    /// Converts the image, applies ImageAlpha and uploads it to the object bound to ATarget; raises
    /// EOpenGLError for an error pending from earlier drawing; discards the errors of the upload. An
    /// empty image sends nothing. The RGBA copy is dropped afterwards, also on failure.
    virtual void UploadImage(GLenum ATarget);
    /// Sends the hints, the unpacking layout, the wrap modes, the filters and the anisotropy.
    virtual void SetTextureParameters(GLenum ATarget);
    /// The internal format for TextureFormat and Compression (sends the compression hint when
    /// compressing).
    GLint InternalFormat();
    /// Releases the texture object; both changes become pending, so the next use makes a new one.
    void ReleaseTextureObject();

    /// Sends the texture before a node's geometry: binds and uploads it, sets the environment mode and
    /// the coordinate generation, and selects the texture-coordinate dispatch; a disabled texture
    /// switches texturing off instead.
    void ApplyTexture(TRenderContextInfo& rci);
    /// Undoes the coordinate generation (and a cube map) after the geometry.
    void UnapplyTexture(TRenderContextInfo& rci);
    /// glTexGen settings of MappingMode.
    void EnableCoordinateGeneration();
    /// Switches s, t and r generation off unless MappingMode is tmmUser.
    void DisableCoordinateGeneration();

    VORLGL_PROPERTIES

private:
    void ReplaceImage(std::unique_ptr<TGLTextureImage> AImage);
    void NotifyGeometryChange();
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
    TGLTextureMappingMode FMappingMode = TGLTextureMappingMode::tmmUser;
    std::unique_ptr<TGLCoordinates> FMappingSCoordinates;
    std::unique_ptr<TGLCoordinates> FMappingTCoordinates;
    bool FDisabled = true;
    TGLTextureChanges FPendingChanges{TGLTextureChange::ImageChanged, TGLTextureChange::ParamsChanged};
    TGLTextureHandle FTextureHandle;
};

/// Binds AName to ATarget on texture unit AUnit (0 to 7) unless the current context's cache shows that
/// name bound there already (the target is not compared).
void BindTexture(int AUnit, GLenum ATarget, GLuint AName);
/// Forgets the cached name of every unit, so that the next BindTexture reaches OpenGL.
void ResetTextureBindings();

} // namespace vorlgl
