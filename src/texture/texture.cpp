/*
 * Turns a texture's settings and image into OpenGL state around the drawing of a node. Most
 * setters only note a pending change and signal it; OpenGL hears of it when ApplyTexture next runs
 * and EnsureUploaded finds something pending. ApplyTexture and UnapplyTexture form a pair around
 * the geometry, and the mapping mode has to stay the same between them, because the second reads
 * it to know what the first switched on. Both need the context that owns the texture object to be
 * current. The property table feeds a scene description through the same setters that code uses.
 */
#include "texture/texture.h"

#include "base/exceptions.h"
#include "base/property_reader.h"
#include "gl/gl_state.h"
#include "gl/gl_state_cache.h"
#include "gl/render_context_info.h"
#include "texture/material.h"

#include <array>

namespace vorlgl {

// Both defaults are read when a texture is uploaded, so changing them leaves textures already
// uploaded as they are until their next upload.
TGLTextureFormat DefaultTextureFormat = TGLTextureFormat::tfRGBA;
TGLTextureCompression DefaultTextureCompression = TGLTextureCompression::tcNone;

namespace {

// Starting plane for both S and T. In object-linear mode it makes the coordinate equal to the
// vertex's x, so until a plane is set, the point (0.25, 0.7, 0) gets s = 0.25 and t = 0.25.
const TFloat4 DefaultMappingPlane{1, 0, 0, 0};

GLint TextureModeValue(TGLTextureMode AMode) {
    switch (AMode) {
    case TGLTextureMode::tmDecal:
        return GL_DECAL;
    case TGLTextureMode::tmModulate:
        return GL_MODULATE;
    case TGLTextureMode::tmBlend:
        return GL_BLEND;
    case TGLTextureMode::tmReplace:
        return GL_REPLACE;
    }
    // Reached by a value that no case names; it is treated like tmDecal.
    return GL_DECAL;
}

GLint MinFilterValue(TGLMinFilter AFilter) {
    switch (AFilter) {
    case TGLMinFilter::miNearest:
        return GL_NEAREST;
    case TGLMinFilter::miLinear:
        return GL_LINEAR;
    case TGLMinFilter::miNearestMipmapNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    case TGLMinFilter::miLinearMipmapNearest:
        return GL_LINEAR_MIPMAP_NEAREST;
    case TGLMinFilter::miNearestMipmapLinear:
        return GL_NEAREST_MIPMAP_LINEAR;
    case TGLMinFilter::miLinearMipmapLinear:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    // A value without a case gets the same filter as miLinearMipmapLinear.
    return GL_LINEAR_MIPMAP_LINEAR;
}

// The two internal formats one texture format can lead to. The compressed one is generic: it
// leaves the choice of the actual compression scheme to the OpenGL driver.
struct TFormatPair {
    GLint Uncompressed;
    GLint Compressed;
};

TFormatPair FormatValues(TGLTextureFormat AFormat) {
    switch (AFormat) {
    case TGLTextureFormat::tfRGB:
        return {GL_RGB, GL_COMPRESSED_RGB_ARB};
    case TGLTextureFormat::tfRGB16:
        // The 16-bit formats have no compressed partner of their own, so with compression in use
        // tfRGB16 and tfRGB end up the same, as do tfRGBA16 and tfRGBA.
        return {GL_RGB5, GL_COMPRESSED_RGB_ARB};
    case TGLTextureFormat::tfRGBA16:
        return {GL_RGBA4, GL_COMPRESSED_RGBA_ARB};
    case TGLTextureFormat::tfAlpha:
        return {GL_ALPHA, GL_COMPRESSED_ALPHA_ARB};
    case TGLTextureFormat::tfLuminance:
        return {GL_LUMINANCE, GL_COMPRESSED_LUMINANCE_ARB};
    case TGLTextureFormat::tfLuminanceAlpha:
        return {GL_LUMINANCE_ALPHA, GL_COMPRESSED_LUMINANCE_ALPHA_ARB};
    case TGLTextureFormat::tfIntensity:
        return {GL_INTENSITY, GL_COMPRESSED_INTENSITY_ARB};
    case TGLTextureFormat::tfRGBA:
    // InternalFormat has already replaced tfDefault by DefaultTextureFormat, so this case is met
    // when that variable itself says tfDefault; RGBA ends the search.
    case TGLTextureFormat::tfDefault:
        break;
    }
    return {GL_RGBA, GL_COMPRESSED_RGBA_ARB};
}

// Names of the enumerations as the scene description spells them.
template <typename E>
using TNames = std::initializer_list<std::pair<const char*, E>>;

// An initializer_list only refers to its array, but as this list is initialised directly at
// namespace scope, the array lives as long as the program. The same holds for the tables below.
const TNames<TGLTextureImageAlpha> ImageAlphaNames{
    {"tiaDefault", TGLTextureImageAlpha::tiaDefault},
    {"tiaAlphaFromIntensity", TGLTextureImageAlpha::tiaAlphaFromIntensity},
    {"tiaSuperBlackTransparent", TGLTextureImageAlpha::tiaSuperBlackTransparent},
    {"tiaLuminance", TGLTextureImageAlpha::tiaLuminance},
    {"tiaLuminanceSqrt", TGLTextureImageAlpha::tiaLuminanceSqrt},
    {"tiaOpaque", TGLTextureImageAlpha::tiaOpaque},
    {"tiaTopLeftPointColorTransparent", TGLTextureImageAlpha::tiaTopLeftPointColorTransparent}};
const TNames<TGLMagFilter> MagFilterNames{{"maNearest", TGLMagFilter::maNearest},
                                          {"maLinear", TGLMagFilter::maLinear}};
const TNames<TGLMinFilter> MinFilterNames{{"miNearest", TGLMinFilter::miNearest},
                                          {"miLinear", TGLMinFilter::miLinear},
                                          {"miNearestMipmapNearest", TGLMinFilter::miNearestMipmapNearest},
                                          {"miLinearMipmapNearest", TGLMinFilter::miLinearMipmapNearest},
                                          {"miNearestMipmapLinear", TGLMinFilter::miNearestMipmapLinear},
                                          {"miLinearMipmapLinear", TGLMinFilter::miLinearMipmapLinear}};
const TNames<TGLTextureMode> TextureModeNames{{"tmDecal", TGLTextureMode::tmDecal},
                                              {"tmModulate", TGLTextureMode::tmModulate},
                                              {"tmBlend", TGLTextureMode::tmBlend},
                                              {"tmReplace", TGLTextureMode::tmReplace}};
const TNames<TGLTextureWrap> TextureWrapNames{{"twBoth", TGLTextureWrap::twBoth},
                                              {"twNone", TGLTextureWrap::twNone},
                                              {"twVertical", TGLTextureWrap::twVertical},
                                              {"twHorizontal", TGLTextureWrap::twHorizontal}};
const TNames<TGLTextureFormat> TextureFormatNames{
    {"tfDefault", TGLTextureFormat::tfDefault},     {"tfRGB", TGLTextureFormat::tfRGB},
    {"tfRGBA", TGLTextureFormat::tfRGBA},           {"tfRGB16", TGLTextureFormat::tfRGB16},
    {"tfRGBA16", TGLTextureFormat::tfRGBA16},       {"tfAlpha", TGLTextureFormat::tfAlpha},
    {"tfLuminance", TGLTextureFormat::tfLuminance}, {"tfLuminanceAlpha", TGLTextureFormat::tfLuminanceAlpha},
    {"tfIntensity", TGLTextureFormat::tfIntensity}};
const TNames<TGLTextureCompression> CompressionNames{{"tcDefault", TGLTextureCompression::tcDefault},
                                                     {"tcNone", TGLTextureCompression::tcNone},
                                                     {"tcStandard", TGLTextureCompression::tcStandard},
                                                     {"tcHighQuality", TGLTextureCompression::tcHighQuality},
                                                     {"tcHighSpeed", TGLTextureCompression::tcHighSpeed}};
// These names share the tf prefix with the texture formats but belong to another enumeration, so
// each property must be read with its own table.
const TNames<TGLTextureFilteringQuality> FilteringQualityNames{
    {"tfIsotropic", TGLTextureFilteringQuality::tfIsotropic},
    {"tfAnisotropic", TGLTextureFilteringQuality::tfAnisotropic}};
const TNames<TGLTextureMappingMode> MappingModeNames{
    {"tmmUser", TGLTextureMappingMode::tmmUser},
    {"tmmObjectLinear", TGLTextureMappingMode::tmmObjectLinear},
    {"tmmEyeLinear", TGLTextureMappingMode::tmmEyeLinear},
    {"tmmSphere", TGLTextureMappingMode::tmmSphere},
    {"tmmCubeMapReflection", TGLTextureMappingMode::tmmCubeMapReflection},
    {"tmmCubeMapNormal", TGLTextureMappingMode::tmmCubeMapNormal}};

} // namespace

// --- Texture ------------------------------------------------------------------------------------------

TGLTexture::TGLTexture(TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {
    // From here on there is an image at all times; the other methods use FImage without testing
    // it.
    ReplaceImage(std::make_unique<TGLPersistentImage>(this));
}

TGLTexture::~TGLTexture() {
    // The coordinates name this texture as their owner, so they go first, while it is still whole.
    FMappingSCoordinates.reset();
    FMappingTCoordinates.reset();
    ReleaseTextureObject();
}

void TGLTexture::ReplaceImage(std::unique_ptr<TGLTextureImage> AImage) {
    // AImage must not be null, as it is used at once. The previous image is destroyed here
    // together with its content.
    FImage = std::move(AImage);
    // The handler is looked up when the event fires, so one set on the texture after the image was
    // made, or before the image was replaced, is still the one called.
    FImage->OnTextureNeeded = [this](TObject* ASender, std::string& AFileName) {
        if (OnTextureNeeded)
            OnTextureNeeded(ASender, AFileName);
    };
}

void TGLTexture::Assign(TPersistent* ASource) {
    if (!ASource)
        AssignError(nullptr);
    if (auto* source = dynamic_cast<TGLTexture*>(ASource)) {
        if (source == this)
            return;
        // Fields are written directly instead of through the setters, which would signal once for
        // each; the pending set is filled in one go at the end.
        FImageAlpha = source->FImageAlpha;
        FTextureMode = source->FTextureMode;
        FTextureWrap = source->FTextureWrap;
        FTextureFormat = source->FTextureFormat;
        FCompression = source->FCompression;
        FMinFilter = source->FMinFilter;
        FMagFilter = source->FMagFilter;
        FMappingMode = source->FMappingMode;
        // The accessors create missing planes on both sides, so the source may gain its default
        // planes by being copied.
        MappingSCoordinates()->Assign(source->MappingSCoordinates());
        MappingTCoordinates()->Assign(source->MappingTCoordinates());
        FDisabled = source->FDisabled;
        SetImage(source->Image());
        // Both changes are marked whatever differed, so the next use sends parameters and image
        // again.
        FPendingChanges = {TGLTextureChange::ImageChanged, TGLTextureChange::ParamsChanged};
    } else if (dynamic_cast<TGraphic*>(ASource)) {
        // A bare graphic goes into the image there is, and the texture's filters, wrapping and
        // mapping stay as they were.
        FImage->Assign(ASource);
    }
}

void TGLTexture::SetImage(TGLTextureImage* AImage) {
    if (!AImage)
        AssignError(nullptr);
    if (AImage == FImage.get())
        return;
    // Content is assigned between images of one class, so a different class first gets a fresh
    // image made through the class registry.
    if (AImage->ClassName() != FImage->ClassName()) {
        const TGLTextureImageClass* imageClass = FindTextureImageClass(AImage->ClassName());
        // This is thrown before anything is replaced, so the texture keeps its old image.
        if (!imageClass)
            throw EConvertError(Format("Unknown texture image class %s", AImage->ClassName().c_str()));
        ReplaceImage(imageClass->Create(this));
    }
    // AImage itself is not stored, so it stays the caller's.
    FImage->Assign(AImage);
}

void TGLTexture::SetImageClassName(const std::string& AName) {
    if (AName.empty() || AName == FImage->ClassName())
        return;
    const TGLTextureImageClass* imageClass = FindTextureImageClass(AName);
    if (!imageClass)
        return; // an unknown class keeps the image there is, so the texture stays usable
    // The new image takes nothing over from the old one.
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

// Setting an equal value neither signals nor costs an upload. All callers mark ParamsChanged, even
// for format and compression, which act only while the image is sent. That suffices because
// EnsureUploaded resends parameters and image for any pending change; if it ever handled the two
// apart, those setters would have to mark ImageChanged as well.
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
// The minifying filter is also handed to the upload of the image, so it matters to more than the
// texture parameters.
void TGLTexture::SetMinFilter(TGLMinFilter AValue) {
    SetParam(FMinFilter, AValue);
}
// ApplyTexture sends the mode every time, yet a change made here also leads to a new upload, since
// it marks a pending change like the rest.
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

// Climbs from texture to material to node and reports there in place of the ordinary change
// signal. A material whose owner is not a node leads to no notice, while a texture owned by
// anything but a material falls back to SignalChange.
void TGLTexture::NotifyGeometryChange() {
    if (auto* material = dynamic_cast<TGLMaterial*>(Owner())) {
        // The node's compiled drawing must now include or omit texture coordinates.
        if (auto* node = dynamic_cast<TGLNodeNotices*>(material->Owner()))
            node->NodeGeometryChanged();
        return;
    }
    SignalChange(this);
}

void TGLTexture::SetDisabled(bool AValue) {
    if (AValue == FDisabled)
        return;
    // Nothing becomes pending, so a texture switched off and on again keeps its uploaded object.
    FDisabled = AValue;
    NotifyGeometryChange();
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode AValue) {
    if (AValue == FMappingMode)
        return;
    const TGLTextureMappingMode old = FMappingMode;
    FMappingMode = AValue;
    // Going from tmmSphere to tmmUser makes the geometry's own coordinates matter again, so its
    // drawing must be rebuilt. The other way round OpenGL generates S and T in place of the
    // emitted ones, and a plain signal will do. Neither marks an upload, because the mapping mode
    // is sent on every ApplyTexture.
    if (AValue == TGLTextureMappingMode::tmmUser && old != TGLTextureMappingMode::tmmUser)
        NotifyGeometryChange();
    else
        SignalChange(this);
}

// The plane is made on first request, so the result is never null, and a texture that never uses
// linear mapping can do without it.
TGLCoordinates* TGLTexture::MappingSCoordinates() {
    if (!FMappingSCoordinates)
        FMappingSCoordinates =
            std::make_unique<TGLCoordinates>(this, TCoordinatesKind::ckVector, DefaultMappingPlane);
    return FMappingSCoordinates.get();
}

// A separate object from the S plane, so that the two can be set apart although they start equal.
TGLCoordinates* TGLTexture::MappingTCoordinates() {
    if (!FMappingTCoordinates)
        FMappingTCoordinates =
            std::make_unique<TGLCoordinates>(this, TCoordinatesKind::ckVector, DefaultMappingPlane);
    return FMappingTCoordinates.get();
}

void TGLTexture::SetMappingSCoordinates(TGLCoordinates* AValue) {
    MappingSCoordinates()->Assign(AValue);
}

void TGLTexture::SetMappingTCoordinates(TGLCoordinates* AValue) {
    MappingTCoordinates()->Assign(AValue);
}

// Returns the OpenGL name of a texture object that matches the current settings, and needs a
// current context. With a name and nothing pending it makes no OpenGL call, which is the usual
// case from frame to frame.
GLuint TGLTexture::EnsureUploaded() {
    if (FTextureHandle.GLName() != 0 && FPendingChanges.Empty())
        return FTextureHandle.GLName();
    if (FTextureHandle.GLName() == 0) {
        FTextureHandle.Allocate();
        VORLGL_ASSERT(FTextureHandle.GLName() != 0);
    }
    const GLenum target = FImage->TextureTarget();
    // This bind goes past the binding cache, so the caller should follow with BindTexture for the
    // returned name, as ApplyTexture does, to bring the cache in line.
    glBindTexture(target, FTextureHandle.GLName());
    // The parameters come before the image because this call also sets the pixel unpacking that
    // the upload relies on.
    SetTextureParameters(target);
    // Any pending change sends both the parameters and the image.
    FPendingChanges = TGLTextureChanges();
    // The pending set is already empty at this point, so an image that is missing or fails to
    // upload is not tried again on every frame but after the next change.
    UploadImage(target);
    return FTextureHandle.GLName();
}

void TGLTexture::SetTextureParameters(GLenum ATarget) {
    // Indexed by the numeric value of the wrap setting, so the rows must follow the order of that
    // enumeration. The first number is for s, the second for t: twVertical clamps across and
    // repeats upwards.
    static const std::array<std::array<GLint, 2>, 4> wraps{{
        {GL_REPEAT, GL_REPEAT}, // twBoth
        {GL_CLAMP, GL_CLAMP},   // twNone
        {GL_CLAMP, GL_REPEAT},  // twVertical
        {GL_REPEAT, GL_CLAMP},  // twHorizontal
    }};
    const std::array<GLint, 2>& wrap = wraps[static_cast<size_t>(FTextureWrap)];
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Unpacking state belongs to the context and not to the texture, so other uploads may have
    // changed it. These values mean rows that follow each other without gaps or skipped pixels; at
    // four bytes a pixel, any width meets the alignment, as 3 pixels make 12 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexParameteri(ATarget, GL_TEXTURE_WRAP_S, wrap[0]);
    glTexParameteri(ATarget, GL_TEXTURE_WRAP_T, wrap[1]);
    glTexParameteri(ATarget, GL_TEXTURE_MIN_FILTER, MinFilterValue(FMinFilter));
    glTexParameteri(ATarget, GL_TEXTURE_MAG_FILTER,
                    FMagFilter == TGLMagFilter::maNearest ? GL_NEAREST : GL_LINEAR);
    // Without the extension this parameter would be an OpenGL error. A limit of 1 is ordinary
    // filtering, and 2 is a modest step above it.
    if (GL_EXT_texture_filter_anisotropic)
        glTexParameteri(ATarget, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        FFilteringQuality == TGLTextureFilteringQuality::tfAnisotropic ? 2 : 1);
}

// Resolves the defaults and yields the internal format for the upload. It also sets the
// compression hint, so it belongs right before the upload. For tfRGB16 with tcDefault and a
// default of tcNone the result is GL_RGB5; with a default of tcHighQuality it is
// GL_COMPRESSED_RGB_ARB and the hint GL_NICEST.
GLint TGLTexture::InternalFormat() {
    TGLTextureFormat format =
        FTextureFormat == TGLTextureFormat::tfDefault ? DefaultTextureFormat : FTextureFormat;
    // Stays tcNone when the driver lacks texture compression, whatever the texture or the default
    // asks for.
    TGLTextureCompression compression = TGLTextureCompression::tcNone;
    if (GL_ARB_texture_compression)
        compression =
            FCompression == TGLTextureCompression::tcDefault ? DefaultTextureCompression : FCompression;
    const TFormatPair values = FormatValues(format);
    GLenum hint = GL_DONT_CARE;
    switch (compression) {
    case TGLTextureCompression::tcDefault: // a default that names the default stands for none
    case TGLTextureCompression::tcNone:
        return values.Uncompressed;
    case TGLTextureCompression::tcStandard:
        hint = GL_DONT_CARE;
        break;
    case TGLTextureCompression::tcHighQuality:
        hint = GL_NICEST;
        break;
    case TGLTextureCompression::tcHighSpeed:
        hint = GL_FASTEST;
        break;
    }
    // The hint is context state that outlasts this texture, so tcStandard sends GL_DONT_CARE too,
    // undoing what an earlier texture may have asked for.
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
    return values.Compressed;
}

void TGLTexture::UploadImage(GLenum ATarget) {
    TGLBitmap32* bitmap = FImage->BuildBitmap32(ATarget);
    // Without pixels nothing is sent: the texture object keeps the image of an earlier upload, or
    // has none, in which case OpenGL draws as if texturing were off.
    if (!bitmap || bitmap->IsEmpty())
        return;
    // The RGBA copy lives only for the upload, whichever way the upload ends.
    struct TDropBitmap {
        // A plain pointer is enough, since the guard ends with this function and the image belongs
        // to the texture.
        TGLTextureImage* Image;
        ~TDropBitmap() { Image->DropBitmap32(); }
    } drop{FImage.get()};
    const GLint format = InternalFormat();
    // This rewrites alpha in the built bitmap itself, so it has to come after building it and
    // before sending it.
    ApplyImageAlpha(*bitmap, FImageAlpha);
    // Errors from earlier calls are looked for here, because the clearing after the upload would
    // swallow them.
    CheckGLError();
    // The image is dropped after the upload anyway; at full screen size it need not outlive its scaling.
    bitmap->UploadToTexture(ATarget, FMinFilter, format, true);
    ClearGLErrors(17);
}

void TGLTexture::ReleaseTextureObject() {
    FTextureHandle.Release();
    // With everything marked as pending, the next EnsureUploaded starts afresh with a new object,
    // its parameters and its image.
    FPendingChanges = {TGLTextureChange::ImageChanged, TGLTextureChange::ParamsChanged};
}

void TGLTexture::ApplyTexture(TRenderContextInfo& rci) {
    if (FDisabled) {
        // UnapplyTexture leaves 2D texturing on, so a node with a disabled texture must switch it
        // off itself or it would be drawn with the texture of the node before.
        DisableFeature(rci.EnabledFeatures, gfTexture2D);
        MapTexCoordsOff();
        return;
    }
    if (FImage->TextureTarget() == GL_TEXTURE_2D) {
        EnableFeature(rci.EnabledFeatures, gfTexture2D);
        // The argument is worked out first, so any direct bind made during an upload is over
        // before the cached bind is requested.
        BindTexture(0, GL_TEXTURE_2D, EnsureUploaded());
    }
    // The environment mode belongs to the texture unit and not to the texture object, so another
    // texture may have changed it and it is sent on each use.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, TextureModeValue(FTextureMode));
    EnableCoordinateGeneration();
    // From here on, texture coordinates emitted by the geometry reach OpenGL. UnapplyTexture does
    // not turn this back; the next ApplyTexture decides again.
    MapTexCoordsMain();
}

void TGLTexture::UnapplyTexture(TRenderContextInfo& rci) {
    if (rci.EnabledFeatures.Contains(gfTextureCubeMap)) {
        DisableFeature(rci.EnabledFeatures, gfTextureCubeMap);
        // The texture matrix outlives the node, so it is reset here. Going back to GL_MODELVIEW
        // matters as much: otherwise the next node's transformation would be applied to the
        // texture matrix.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    DisableCoordinateGeneration();
}

void TGLTexture::EnableCoordinateGeneration() {
    // For modes that compute a coordinate from a plane. In object space the plane (0.5, 0, 0,
    // 0.25) gives a vertex with x = 3 and w = 1 the coordinate 0.5 * 3 + 0.25 = 1.75.
    auto linear = [this](GLint AMode, GLenum APlane) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, AMode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, AMode);
        // OpenGL reads four floats from this address, so the value's components must lie next to
        // each other, starting with X.
        glTexGenfv(GL_S, APlane, &MappingSCoordinates()->Value().X);
        glTexGenfv(GL_T, APlane, &MappingTCoordinates()->Value().X);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    };
    // For modes that derive coordinates from normals or view direction and need no plane. Cube
    // maps are looked up by a three-part direction and so need R as well; a sphere map does with S
    // and T.
    auto generated = [](GLint AMode, bool AWithR) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, AMode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, AMode);
        if (AWithR)
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, AMode);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        if (AWithR)
            glEnable(GL_TEXTURE_GEN_R);
    };
    switch (FMappingMode) {
    case TGLTextureMappingMode::tmmUser:
        break;
    case TGLTextureMappingMode::tmmObjectLinear:
        linear(GL_OBJECT_LINEAR, GL_OBJECT_PLANE);
        break;
    case TGLTextureMappingMode::tmmEyeLinear:
        // OpenGL transforms an eye plane by the inverse of the modelview matrix in force at this
        // call, so the matrix current when the texture is applied decides where the mapping lies.
        linear(GL_EYE_LINEAR, GL_EYE_PLANE);
        break;
    case TGLTextureMappingMode::tmmSphere:
        generated(GL_SPHERE_MAP, false);
        break;
    case TGLTextureMappingMode::tmmCubeMapReflection:
        generated(GL_REFLECTION_MAP_ARB, true);
        break;
    case TGLTextureMappingMode::tmmCubeMapNormal:
        generated(GL_NORMAL_MAP_ARB, true);
        break;
    }
}

void TGLTexture::DisableCoordinateGeneration() {
    // Under tmmUser nothing was switched on. The test reads the present mode, so a change to
    // tmmUser between applying and unapplying would leave generation running for the nodes that
    // follow.
    if (FMappingMode == TGLTextureMappingMode::tmmUser)
        return;
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // R is switched off even after modes that never enabled it, which OpenGL accepts without
    // effect.
    glDisable(GL_TEXTURE_GEN_R);
}

// The table is built once, on the first call, and extends that of the base class.
const TPropertyTable& TGLTexture::StaticProperties() {
    static const TPropertyTable table(
        {&TGLUpdateAbleObject::StaticProperties()},
        {Property("ImageClassName", TPropertyKind::String, "'TGLPersistentImage'",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // A change of class discards the present image, so it must come before the
                      // Image properties, or what they had read would be lost.
                      As<TGLTexture>(AObject).SetImageClassName(AReader.ReadString());
                  }),
         Property("ImageAlpha", TPropertyKind::Enum, "tiaDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetImageAlpha(ReadEnum(AReader, ImageAlphaNames));
                  }),
         Property("MagFilter", TPropertyKind::Enum, "maLinear",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetMagFilter(ReadEnum(AReader, MagFilterNames));
                  }),
         Property("MinFilter", TPropertyKind::Enum, "miLinearMipmapLinear",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetMinFilter(ReadEnum(AReader, MinFilterNames));
                  }),
         Property("TextureMode", TPropertyKind::Enum, "tmDecal",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetTextureMode(ReadEnum(AReader, TextureModeNames));
                  }),
         Property("TextureWrap", TPropertyKind::Enum, "twBoth",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetTextureWrap(ReadEnum(AReader, TextureWrapNames));
                  }),
         Property("TextureFormat", TPropertyKind::Enum, "tfDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetTextureFormat(ReadEnum(AReader, TextureFormatNames));
                  }),
         Property("Compression", TPropertyKind::Enum, "tcDefault",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetCompression(ReadEnum(AReader, CompressionNames));
                  }),
         Property("FilteringQuality", TPropertyKind::Enum, "tfIsotropic",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetFilteringQuality(ReadEnum(AReader, FilteringQualityNames));
                  }),
         Property("MappingMode", TPropertyKind::Enum, "tmmUser",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetMappingMode(ReadEnum(AReader, MappingModeNames));
                  }),
         Property("Disabled", TPropertyKind::Boolean, "True",
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLTexture>(AObject).SetDisabled(AReader.ReadBoolean());
                  }),
         ObjectProperty("Image",
                        [](TPersistent& AObject) -> TPersistent* { return As<TGLTexture>(AObject).Image(); }),
         ObjectProperty("MappingSCoordinates",
                        [](TPersistent& AObject) -> TPersistent* {
                            // The accessor makes the plane if needed, so the reader always has an
                            // object to fill.
                            return As<TGLTexture>(AObject).MappingSCoordinates();
                        }),
         ObjectProperty("MappingTCoordinates", [](TPersistent& AObject) -> TPersistent* {
             return As<TGLTexture>(AObject).MappingTCoordinates();
         })});
    return table;
}

// --- Binding cache ---------------------------------------------------------------------------------

void BindTexture(int AUnit, GLenum ATarget, GLuint AName) {
    // The record of bound names belongs to the current context, so the name must come from that
    // context too.
    CurrentGLStateCache().BindTexture(AUnit, ATarget, AName);
}

// Meant for moments when textures may have been bound by direct OpenGL calls, after which the
// recorded names no longer tell what is bound.
void ResetTextureBindings() {
    CurrentGLStateCache().ResetTextureBindings();
}

} // namespace vorlgl
