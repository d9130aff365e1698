/*
 * Drives a texture against a recording OpenGL table and a fake context, then compares the calls it
 * issued with the expected ones. A setter marks a change as pending and tells the owner;
 * ApplyTexture makes the object on first use, binds it, sends parameters and image if something is
 * pending, and sets the environment mode. The coordinate dispatch and the binding cache live
 * outside the texture, so the fixture resets both around each test. Internal formats and mapping
 * modes are checked through tables of cases.
 */
#include "base/exceptions.h"
#include "gl/gl_state.h"
#include "gl/render_context_info.h"
#include "support/fake_context.h"
#include "support/fake_property_reader.h"
#include "support/gl_recorder.h"
#include "support/picture_fixtures.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"
#include "texture/jpeg_image.h"
#include "texture/texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using Lines = std::vector<std::string>;
using test::PictureData;
using test::PlaceholderBmp;

// Stands for the material: records what its texture tells it.
class TProbeOwner : public TGLUpdateAbleObject {
public:
    TProbeOwner() : TGLUpdateAbleObject(nullptr) {}
    // Notices are kept in order and go no further, so a test can count them and see which object
    // sent them.
    void SignalChange(TObject* Sender) override { Senders.push_back(Sender); }
    std::vector<TObject*> Senders;
};

// A texture with a current (fake) rendering context and the recording table; the context's state caches
// start forgotten.
class TextureTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the recorder and the current context are
    // in place when the resets happen.
    TextureTest() {
        ResetTextureBindings();
        MapTexCoordsOff();
    }
    // The body runs before the members are destroyed, so the context is still current here. The
    // resets keep bindings and mapping of this test out of the next one.
    ~TextureTest() override {
        ResetTextureBindings();
        MapTexCoordsOff();
    }
    // Only for a texture whose image is a TGLPersistentImage: the cast gives null for an unrelated
    // class.
    TPicture* Picture() { return dynamic_cast<TGLPersistentImage*>(Texture.Image())->Picture(); }
    void LoadPlaceholder() { Picture()->ReadData(PictureData("TBitmap", PlaceholderBmp())); }
    // Applies once and forgets what was sent.
    void Settle() {
        // Applying a disabled texture makes no object, so tests that need one call
        // SetDisabled(false) before this.
        Texture.ApplyTexture(Rci);
        Gl.ClearLog();
        Owner.Senders.clear();
    }

    // The order of these members matters. Destruction runs backwards, so Texture, which may still
    // hold an OpenGL object, goes first, while its owner, the current context and the recorder
    // still exist.
    TGLRecorder Gl;
    test::TFakeContext Context;
    test::TActiveContext Active{Context};
    TProbeOwner Owner;
    TGLTexture Texture{&Owner};
    TRenderContextInfo Rci{};
};

// Lists one full parameter pass in the order it must be sent: one hint, four pixel store settings
// and four texture parameters, nine calls in all. Vectors are compared element by element, so a
// changed order fails as surely as a missing call. The anisotropy parameter is left out, as it is
// expected only where that extension is present.
Lines Parameters(GLint AMinFilter, GLint AMagFilter, GLint AWrapS = GL_REPEAT, GLint AWrapT = GL_REPEAT) {
    return {Call("glHint", GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST),
            Call("glPixelStorei", GL_UNPACK_ALIGNMENT, 4),
            Call("glPixelStorei", GL_UNPACK_ROW_LENGTH, 0),
            Call("glPixelStorei", GL_UNPACK_SKIP_ROWS, 0),
            Call("glPixelStorei", GL_UNPACK_SKIP_PIXELS, 0),
            Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AWrapS),
            Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AWrapT),
            Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, AMinFilter),
            Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, AMagFilter)};
}

Lines Concat(std::initializer_list<Lines> AParts) {
    Lines all;
    for (const Lines& part : AParts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(TextureTest, Defaults) {
    EXPECT_TRUE(Texture.Disabled());
    EXPECT_EQ(Texture.ImageClassName(), "TGLPersistentImage");
    EXPECT_EQ(Texture.ImageAlpha(), TGLTextureImageAlpha::tiaDefault);
    EXPECT_EQ(Texture.MagFilter(), TGLMagFilter::maLinear);
    // This default needs mipmap levels, which is why tests that leave it alone expect
    // gluBuild2DMipmaps and not glTexImage2D.
    EXPECT_EQ(Texture.MinFilter(), TGLMinFilter::miLinearMipmapLinear);
    EXPECT_EQ(Texture.TextureMode(), TGLTextureMode::tmDecal);
    EXPECT_EQ(Texture.TextureWrap(), TGLTextureWrap::twBoth);
    EXPECT_EQ(Texture.TextureFormat(), TGLTextureFormat::tfDefault);
    EXPECT_EQ(Texture.Compression(), TGLTextureCompression::tcDefault);
    EXPECT_EQ(Texture.FilteringQuality(), TGLTextureFilteringQuality::tfIsotropic);
    EXPECT_EQ(Texture.MappingMode(), TGLTextureMappingMode::tmmUser);
    EXPECT_EQ(Texture.MappingSCoordinates()->Kind(), TCoordinatesKind::ckVector);
    EXPECT_EQ(Texture.MappingTCoordinates()->X(), 1.0f);
    // Both changes are pending from the start, so that the first use sends the parameters and the
    // image.
    EXPECT_EQ(Texture.PendingChanges(),
              (TGLTextureChanges{TGLTextureChange::ImageChanged, TGLTextureChange::ParamsChanged}));
    // glGenTextures never hands out 0, so a name of 0 means that no object has been made yet.
    EXPECT_EQ(Texture.TextureHandle().GLName(), 0u);
}

TEST_F(TextureTest, DisabledTextureSwitchesTexturingOff) {
    // Mapped beforehand so that the unmapped state found below can only come from ApplyTexture.
    MapTexCoordsMain();
    Texture.ApplyTexture(Rci); // nothing enabled: the cache sends nothing
    EXPECT_TRUE(Gl.Log().empty()) << Gl.Text();
    EXPECT_FALSE(TexCoordsMapped());
    // With the feature recorded as enabled there is something to switch off; clearing the log
    // leaves the glDisable as the only call to be seen.
    EnableFeature(Rci.EnabledFeatures, gfTexture2D);
    Gl.ClearLog();
    Texture.ApplyTexture(Rci);
    EXPECT_EQ(Gl.Log(), (Lines{Call("glDisable", GL_TEXTURE_2D)}));
    EXPECT_EQ(Texture.TextureHandle().GLName(), 0u); // no object made
}

TEST_F(TextureTest, FirstUseMakesBindsAndFillsTheObjectLaterUsesOnlyBind) {
    LoadPlaceholder();
    Texture.SetDisabled(false);
    Texture.ApplyTexture(Rci);
    // Parameters and image act on the bound texture, so the first bind must precede them. The 1 x
    // 3 placeholder goes up as 4 x 4. One glGetError stands before the upload, to catch an error
    // already pending, and one after it, to read off errors of the upload itself. The object is
    // bound once more before the environment mode is set.
    EXPECT_EQ(
        Gl.Log(),
        Concat({{Call("glEnable", GL_TEXTURE_2D), Call("glGenTextures", 1, Ptr),
                 Call("glBindTexture", GL_TEXTURE_2D, 1)},
                Parameters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR),
                {Call("glGetError"), Call("glGetIntegerv", GL_MAX_TEXTURE_SIZE, Ptr),
                 Call("gluBuild2DMipmaps", GL_TEXTURE_2D, GL_RGBA, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, Ptr),
                 Call("glGetError"), Call("glBindTexture", GL_TEXTURE_2D, 1),
                 Call("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)}}));
    EXPECT_TRUE(Texture.PendingChanges().Empty());
    EXPECT_TRUE(TexCoordsMapped());
    EXPECT_EQ(Gl.BoundTexture(GL_TEXTURE_2D), 1u);

    Gl.ClearLog();
    Texture.ApplyTexture(Rci);
    // Nothing is pending and the cache still holds name 1, so neither a bind nor an upload is
    // sent. The environment mode is not cached and goes out on each use.
    EXPECT_EQ(Gl.Log(), (Lines{Call("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)}));
    // Forgetting the cached binding brings back the bind alone; parameters and image stay in the
    // object and are not sent again.
    ResetTextureBindings(); // as the scene does at the start of every render
    Gl.ClearLog();
    Texture.ApplyTexture(Rci);
    EXPECT_EQ(Gl.Log(), (Lines{Call("glBindTexture", GL_TEXTURE_2D, 1),
                               Call("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)}));
}

TEST_F(TextureTest, SpriteSettingsUploadWithoutMipmapsAndReplace) {
    LoadPlaceholder();
    Texture.SetMagFilter(TGLMagFilter::maNearest);
    Texture.SetMinFilter(TGLMinFilter::miLinear);
    Texture.SetTextureMode(TGLTextureMode::tmReplace);
    Texture.SetCompression(TGLTextureCompression::tcNone);
    Texture.SetDisabled(false);
    // Both extensions are reported as present. The anisotropy parameter must then appear, with 1
    // for the isotropic default, while a minification filter without mipmaps must not bring in a
    // parameter for generating them.
    GL_SGIS_generate_mipmap = true;
    GL_EXT_texture_filter_anisotropic = true;
    Texture.ApplyTexture(Rci);
    EXPECT_EQ(Gl.Log("glTexParameteri"),
              (Lines{Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT),
                     Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT),
                     Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR),
                     Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST),
                     Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1)}));
    // miLinear reads level 0 only, so a single glTexImage2D is enough. Both function names are
    // asked for so that a call to gluBuild2DMipmaps would show up as well.
    EXPECT_EQ(
        Gl.Log({"glTexImage2D", "gluBuild2DMipmaps"}),
        (Lines{Call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, Ptr)}));
    EXPECT_EQ(Gl.Log("glTexEnvi"),
              (Lines{Call("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)}));
}

TEST_F(TextureTest, ChangedSettingResendsParametersAndImage) {
    LoadPlaceholder();
    Texture.SetDisabled(false);
    Settle();
    Texture.SetMagFilter(TGLMagFilter::maLinear); // the value it has: nothing
    EXPECT_TRUE(Texture.PendingChanges().Empty());
    EXPECT_TRUE(Owner.Senders.empty());
    Texture.SetMagFilter(TGLMagFilter::maNearest);
    // The setter only notes the change and tells the owner; OpenGL hears of it at the next
    // ApplyTexture.
    EXPECT_EQ(Texture.PendingChanges(), TGLTextureChanges{TGLTextureChange::ParamsChanged});
    EXPECT_EQ(Owner.Senders, (std::vector<TObject*>{&Texture}));
    Texture.ApplyTexture(Rci);
    EXPECT_EQ(Gl.Count("glGenTextures"), 0); // the same object
    // Index 3 is the magnification filter: wrap S, wrap T and the minification filter come before
    // it.
    EXPECT_EQ(Gl.Log("glTexParameteri")[3],
              Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
    // Only ParamsChanged was pending, yet the image is uploaded too: either change leads to a
    // complete refill of the object.
    EXPECT_EQ(Gl.Count("gluBuild2DMipmaps"), 1);

    // Writing ImageAlpha, even with the value it has, uploads the image again (parameters too).
    Gl.ClearLog();
    Texture.SetImageAlpha(TGLTextureImageAlpha::tiaDefault);
    EXPECT_EQ(Texture.PendingChanges(), TGLTextureChanges{TGLTextureChange::ImageChanged});
    Texture.ApplyTexture(Rci);
    // Two wrap modes and two filters make four; no anisotropy parameter is among them.
    EXPECT_EQ(Gl.Count("glTexParameteri"), 4);
    EXPECT_EQ(Gl.Count("gluBuild2DMipmaps"), 1);
}

TEST_F(TextureTest, ImageAlphaReachesTheUploadedPixels) {
    LoadPlaceholder();
    Texture.SetImageAlpha(TGLTextureImageAlpha::tiaSuperBlackTransparent);
    Texture.SetMinFilter(TGLMinFilter::miNearest);
    Texture.SetDisabled(false);
    Texture.ApplyTexture(Rci);
    const std::vector<const TGLCall*> uploads = Gl.CallsOf("glTexImage2D");
    ASSERT_EQ(uploads.size(), 1u);
    // An upload of 4 x 4 pixels with 4 bytes each gives the 64 bytes, and 0xFF throughout means
    // white with full alpha.
    EXPECT_EQ(uploads[0]->Pixels, std::vector<uint8_t>(64, 0xFF)); // white stays opaque
    Picture()->ReadData(std::vector<uint8_t>{0});                  // empty
    Gl.ClearLog();
    Texture.ApplyTexture(Rci);
    // An empty image binds the object, sends the parameters and uploads nothing.
    EXPECT_EQ(Gl.Count("glBindTexture"), 1);
    EXPECT_EQ(Gl.Count("glTexImage2D"), 0);
    // The error checks belong to the upload, so they are skipped together with it.
    EXPECT_EQ(Gl.Count("glGetError"), 0);
}

TEST_F(TextureTest, MaterialsOfOneStoredJpegEachUploadTheirOwnObjectFromOneDecoding) {
    const std::vector<uint8_t> bars = test::EncodeJpeg(
        {40, 54, false, false, [](int x, int y) { return x < 20 ? 0xC08040u : uint32_t(y); }});
    // Has the same size as the first picture, so only the content can tell the two apart.
    const std::vector<uint8_t> other =
        test::EncodeJpeg({40, 54, false, false, [](int, int) { return 0x2040FFu; }});
    // The counters are not tied to one texture and may have been raised by earlier tests, so only
    // the differences from these starting values count.
    const uint64_t before = TJPEGImage::DecodeCount();
    const uint64_t scalingsBefore = TGLBitmap32::ScaleCount();
    // Six textures read from six stored copies of one picture, as the scene's materials are, and one
    // of another picture.
    std::vector<std::unique_ptr<TGLTexture>> textures;
    for (int i = 0; i < 7; ++i) {
        textures.push_back(std::make_unique<TGLTexture>(&Owner));
        // Without mipmaps each texture sends one glTexImage2D, whose pixels the recorder keeps for
        // the comparison below.
        textures.back()->SetMinFilter(TGLMinFilter::miLinear);
        dynamic_cast<TGLPersistentImage*>(textures.back()->Image())
            ->Picture()
            ->ReadData(PictureData("TJPEGImage", i < 6 ? bars : other));
        textures.back()->SetDisabled(false);
    }
    Gl.ClearLog();
    for (const auto& texture : textures)
        texture->ApplyTexture(Rci);
    // Every texture still makes, fills and binds an object of its own.
    EXPECT_EQ(Gl.Count("glGenTextures"), 7);
    const std::vector<const TGLCall*> uploads = Gl.CallsOf("glTexImage2D");
    // The loop and the comparison after it index up to 6, so a wrong count has to end the test
    // here.
    ASSERT_EQ(uploads.size(), 7u) << Gl.Text();
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(uploads[i]->Pixels, uploads[0]->Pixels) << "texture " << i;
    EXPECT_NE(uploads[6]->Pixels, uploads[0]->Pixels);
    // The first six textures share one decoding and the seventh needs its own, which makes 2. With
    // no sharing, each of the seven textures would decode for itself.
    EXPECT_EQ(TJPEGImage::DecodeCount() - before, 2u);
    EXPECT_EQ(TGLBitmap32::ScaleCount() - scalingsBefore, 2u) << "one scaling per distinct picture";
}

TEST_F(TextureTest, PendingErrorFailsTheUploadErrorsOfTheUploadAreDiscarded) {
    LoadPlaceholder();
    Texture.SetDisabled(false);
    // Two errors are queued before the upload. The first ends up in the exception; the second has
    // to be read off as well, or it would surface at a later, unrelated check.
    Gl.PushError(GL_INVALID_ENUM);
    Gl.PushError(GL_INVALID_VALUE);
    try {
        Texture.ApplyTexture(Rci);
        FAIL() << "no exception";
    } catch (const EOpenGLError& e) {
        EXPECT_EQ(e.Message(), reinterpret_cast<const char*>(gluErrorString(GL_INVALID_ENUM)));
    }
    // The check comes ahead of the upload, so a pending error means that neither upload function
    // is called.
    EXPECT_EQ(Gl.Count("glTexImage2D") + Gl.Count("gluBuild2DMipmaps"), 0);
    EXPECT_EQ(Gl.PendingErrors(), 0u);
    // The failed upload emptied PendingChanges; a new change uploads again.
    Texture.SetImageAlpha(TGLTextureImageAlpha::tiaOpaque);
    Gl.ClearLog();
    Texture.ApplyTexture(Rci);
    EXPECT_EQ(Gl.Count("gluBuild2DMipmaps"), 1);
}

TEST_F(TextureTest, ReleasedObjectIsMadeAgainOnNextUse) {
    LoadPlaceholder();
    Texture.SetDisabled(false);
    Settle();
    // Releasing deletes the OpenGL name and marks both changes as pending. Without those marks the
    // next use would bind a new object and leave it empty.
    Texture.ReleaseTextureObject();
    EXPECT_EQ(Gl.Log("glDeleteTextures"), (Lines{Call("glDeleteTextures", 1, Values{1})}));
    EXPECT_EQ(Texture.TextureHandle().GLName(), 0u);
    EXPECT_EQ(Texture.PendingChanges(),
              (TGLTextureChanges{TGLTextureChange::ImageChanged, TGLTextureChange::ParamsChanged}));
    Gl.ClearLog();
    Texture.ApplyTexture(Rci);
    EXPECT_EQ(Gl.Count("glGenTextures"), 1);
    EXPECT_EQ(Gl.Count("gluBuild2DMipmaps"), 1);
    // One live texture at the end shows that the old object is gone and that just one took its
    // place.
    EXPECT_EQ(Gl.LiveTextures().size(), 1u);
}

// One row of the format table: the settings, whether the compression extension is present, and the
// internal format and hint calls that must result.
struct FormatCase {
    const char* Name;
    TGLTextureFormat Format;
    TGLTextureCompression Compression;
    bool CompressionAvailable;
    GLint Expected;
    // Empty wherever the expected format is uncompressed, because the hint is sent only along with
    // a compressed one.
    Lines Hints;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const FormatCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Each row runs in a fresh fixture, so it starts from a new texture with default settings.
class TextureFormats : public TextureTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormats, InternalFormat) {
    const FormatCase& c = GetParam();
    // Set explicitly for each row, since without the extension even tcHighQuality must fall back
    // to the plain format.
    GL_ARB_texture_compression = c.CompressionAvailable;
    Texture.SetTextureFormat(c.Format);
    Texture.SetCompression(c.Compression);
    EXPECT_EQ(Texture.InternalFormat(), c.Expected);
    // InternalFormat returns a value but may also send a hint, so the log is part of the expected
    // result.
    EXPECT_EQ(Gl.Log(), c.Hints);
}

const std::string HintNicest = Call("glHint", GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);

// tcDefault stays uncompressed even when the extension is present. tfDefault and tfRGBA16 end in
// the same compressed format, and the kind of compression shows only in the hint: GL_DONT_CARE,
// GL_NICEST or GL_FASTEST. The final argument makes the row's name part of the test name, so it
// may hold only letters, digits and underscores and must not repeat within the table.
INSTANTIATE_TEST_SUITE_P(
    Texture, TextureFormats,
    ::testing::Values(
        FormatCase{"DefaultIsRGBA",
                   TGLTextureFormat::tfDefault,
                   TGLTextureCompression::tcDefault,
                   true,
                   GL_RGBA,
                   {}},
        FormatCase{"RGB16", TGLTextureFormat::tfRGB16, TGLTextureCompression::tcNone, true, GL_RGB5, {}},
        FormatCase{"IntensityWithoutExtension",
                   TGLTextureFormat::tfIntensity,
                   TGLTextureCompression::tcHighQuality,
                   false,
                   GL_INTENSITY,
                   {}},
        FormatCase{"StandardCompression",
                   TGLTextureFormat::tfDefault,
                   TGLTextureCompression::tcStandard,
                   true,
                   GL_COMPRESSED_RGBA_ARB,
                   {Call("glHint", GL_TEXTURE_COMPRESSION_HINT_ARB, GL_DONT_CARE)}},
        FormatCase{"HighQualityLuminance",
                   TGLTextureFormat::tfLuminance,
                   TGLTextureCompression::tcHighQuality,
                   true,
                   GL_COMPRESSED_LUMINANCE_ARB,
                   {HintNicest}},
        FormatCase{"HighSpeedRGBA16",
                   TGLTextureFormat::tfRGBA16,
                   TGLTextureCompression::tcHighSpeed,
                   true,
                   GL_COMPRESSED_RGBA_ARB,
                   {Call("glHint", GL_TEXTURE_COMPRESSION_HINT_ARB, GL_FASTEST)}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Enable holds the exact calls expected when generation is switched on; it is empty for tmmUser,
// where no coordinates are generated.
struct MappingCase {
    const char* Name;
    TGLTextureMappingMode Mode;
    Lines Enable;
};

void PrintTo(const MappingCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TextureMapping : public TextureTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(TextureMapping, GenerationOnAndOff) {
    Texture.SetMappingMode(GetParam().Mode);
    // Gives T a plane other than its default, so the log proves that the texture's own values are
    // sent. S keeps its default of 1, 0, 0, 0.
    Texture.MappingTCoordinates()->SetXYZW(0, 1, 0, 0.5f);
    Gl.ClearLog();
    Texture.EnableCoordinateGeneration();
    EXPECT_EQ(Gl.Log(), GetParam().Enable);
    Gl.ClearLog();
    Texture.UnapplyTexture(Rci);
    // All three coordinates are switched off for each generating mode, including R where only S
    // and T had been enabled. tmmUser enabled nothing and sends nothing.
    const Lines off{Call("glDisable", GL_TEXTURE_GEN_S), Call("glDisable", GL_TEXTURE_GEN_T),
                    Call("glDisable", GL_TEXTURE_GEN_R)};
    EXPECT_EQ(Gl.Log(), GetParam().Mode == TGLTextureMappingMode::tmmUser ? Lines{} : off);
}

// Expected calls of a linear mode: the modes, then the planes, then the enables, for S and T
// without R. The plane values repeat what GenerationOnAndOff sets up, so the two must be changed
// together.
Lines Linear(GLint AMode, GLenum APlane) {
    return {Call("glTexGeni", GL_S, GL_TEXTURE_GEN_MODE, AMode),
            Call("glTexGeni", GL_T, GL_TEXTURE_GEN_MODE, AMode),
            Call("glTexGenfv", GL_S, APlane, Values{1, 0, 0, 0}),
            Call("glTexGenfv", GL_T, APlane, Values{0, 1, 0, 0.5}),
            Call("glEnable", GL_TEXTURE_GEN_S),
            Call("glEnable", GL_TEXTURE_GEN_T)};
}

// AWithR adds the third coordinate for the cube map modes, since a cube map is looked up by a
// direction with three components; sphere mapping needs only S and T.
Lines Generated(GLint AMode, bool AWithR) {
    Lines lines{Call("glTexGeni", GL_S, GL_TEXTURE_GEN_MODE, AMode),
                Call("glTexGeni", GL_T, GL_TEXTURE_GEN_MODE, AMode)};
    if (AWithR)
        lines.push_back(Call("glTexGeni", GL_R, GL_TEXTURE_GEN_MODE, AMode));
    lines.push_back(Call("glEnable", GL_TEXTURE_GEN_S));
    lines.push_back(Call("glEnable", GL_TEXTURE_GEN_T));
    if (AWithR)
        lines.push_back(Call("glEnable", GL_TEXTURE_GEN_R));
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Texture, TextureMapping,
    ::testing::Values(
        MappingCase{"User", TGLTextureMappingMode::tmmUser, {}},
        MappingCase{"ObjectLinear", TGLTextureMappingMode::tmmObjectLinear,
                    Linear(GL_OBJECT_LINEAR, GL_OBJECT_PLANE)},
        MappingCase{"EyeLinear", TGLTextureMappingMode::tmmEyeLinear, Linear(GL_EYE_LINEAR, GL_EYE_PLANE)},
        MappingCase{"Sphere", TGLTextureMappingMode::tmmSphere, Generated(GL_SPHERE_MAP, false)},
        MappingCase{"CubeMapReflection", TGLTextureMappingMode::tmmCubeMapReflection,
                    Generated(0x8512, true)},
        MappingCase{"CubeMapNormal", TGLTextureMappingMode::tmmCubeMapNormal, Generated(0x8511, true)}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TextureTest, UnapplyResetsACubeMapAndLeavesTexture2DOn) {
    EnableFeature(Rci.EnabledFeatures, gfTexture2D);
    // The texture itself holds an ordinary 2D image. Recording the cube map as enabled is enough,
    // because UnapplyTexture goes by the feature set it is given.
    EnableFeature(Rci.EnabledFeatures, gfTextureCubeMap);
    Gl.ClearLog();
    Texture.UnapplyTexture(Rci);
    // The texture matrix goes back to identity, and the mode must then return to GL_MODELVIEW, or
    // later matrix calls would change the texture matrix.
    EXPECT_EQ(Gl.Log(), (Lines{Call("glDisable", GL_TEXTURE_CUBE_MAP_ARB), Call("glMatrixMode", GL_TEXTURE),
                               Call("glLoadIdentity"), Call("glMatrixMode", GL_MODELVIEW)}));
    EXPECT_TRUE(Rci.EnabledFeatures.Contains(gfTexture2D));
    EXPECT_FALSE(Rci.EnabledFeatures.Contains(gfTextureCubeMap));
}

TEST_F(TextureTest, BindingCacheComparesNamesPerUnit) {
    BindTexture(0, GL_TEXTURE_2D, 5);
    BindTexture(0, GL_TEXTURE_2D, 5);
    BindTexture(0, GL_TEXTURE_CUBE_MAP_ARB, 5); // the target is not compared
    BindTexture(1, GL_TEXTURE_2D, 5);
    BindTexture(0, GL_TEXTURE_2D, 0);
    ResetTextureBindings();
    BindTexture(0, GL_TEXTURE_2D, 0);
    // Of the six binds four are sent. The second and third are dropped because unit 0 already
    // holds 5; unit 1 has an entry of its own; name 0 differs from 5. After the reset 0 is sent
    // again, so a forgotten entry is not the same as a cached 0.
    EXPECT_EQ(Gl.Log(),
              (Lines{Call("glBindTexture", GL_TEXTURE_2D, 5), Call("glBindTexture", GL_TEXTURE_2D, 5),
                     Call("glBindTexture", GL_TEXTURE_2D, 0), Call("glBindTexture", GL_TEXTURE_2D, 0)}));
    // A unit number beyond the range of the cache is refused with an exception.
    EXPECT_THROW(BindTexture(8, GL_TEXTURE_2D, 1), EAssertionFailed);
}

TEST_F(TextureTest, AssignCopiesSettingsAndImage) {
    // A texture may exist without an owner; its setters work although there is nobody to tell.
    TGLTexture source(nullptr);
    dynamic_cast<TGLPersistentImage*>(source.Image())
        ->Picture()
        ->ReadData(PictureData("TBitmap", PlaceholderBmp()));
    source.SetMagFilter(TGLMagFilter::maNearest);
    source.SetMinFilter(TGLMinFilter::miNearest);
    source.SetTextureMode(TGLTextureMode::tmModulate);
    source.SetTextureWrap(TGLTextureWrap::twVertical);
    source.SetImageAlpha(TGLTextureImageAlpha::tiaOpaque);
    source.SetMappingMode(TGLTextureMappingMode::tmmSphere);
    source.MappingSCoordinates()->SetXYZW(0, 0, 1, 0);
    source.SetDisabled(false);
    LoadPlaceholder();
    Settle();
    Texture.Assign(&source);
    EXPECT_EQ(Texture.MagFilter(), TGLMagFilter::maNearest);
    EXPECT_EQ(Texture.MinFilter(), TGLMinFilter::miNearest);
    EXPECT_EQ(Texture.TextureMode(), TGLTextureMode::tmModulate);
    EXPECT_EQ(Texture.TextureWrap(), TGLTextureWrap::twVertical);
    EXPECT_EQ(Texture.ImageAlpha(), TGLTextureImageAlpha::tiaOpaque);
    EXPECT_EQ(Texture.MappingMode(), TGLTextureMappingMode::tmmSphere);
    EXPECT_EQ(Texture.MappingSCoordinates()->Z(), 1.0f);
    EXPECT_FALSE(Texture.Disabled());
    EXPECT_EQ(Picture()->Height(), 3);
    // Each texture keeps an image object of its own; only the contents are copied.
    EXPECT_NE(Texture.Image(), source.Image());
    EXPECT_EQ(Texture.PendingChanges(),
              (TGLTextureChanges{TGLTextureChange::ImageChanged, TGLTextureChange::ParamsChanged}));
    // Self-assignment is accepted, null throws, and an unrelated object is passed over without an
    // exception, so a quiet return does not prove that anything was copied.
    Texture.Assign(&Texture);
    EXPECT_THROW(Texture.Assign(nullptr), EConvertError);
    TPersistent foreign;
    Texture.Assign(&foreign); // ignored
    TBitmap graphic;
    graphic.SetSize(2, 2);
    // A graphic is handed on to the texture's image, so the picture takes the height of this 2 x 2
    // bitmap.
    Texture.Assign(&graphic);
    EXPECT_EQ(Picture()->Height(), 2);
}

TEST_F(TextureTest, PublishedPropertiesOfTheSceneDescription) {
    test::TFakePropertyReader reader;
    reader.Binary = PictureData("TBitmap", PlaceholderBmp());
    // The dotted path leads from the texture through its image and the image's picture to the
    // stored data.
    ASSERT_TRUE(test::ReadPropertyPath(&Texture, "Image.Picture.Data", reader));
    EXPECT_EQ(Picture()->Height(), 3);
    const struct {
        const char* Property;
        const char* Ident;
    } idents[] = {{"MagFilter", "maNearest"},
                  {"MinFilter", "miLinear"},
                  {"TextureMode", "tmReplace"},
                  {"Compression", "tcNone"},
                  {"TextureWrap", "twNone"},
                  {"TextureFormat", "tfRGB"},
                  {"FilteringQuality", "tfAnisotropic"},
                  {"ImageAlpha", "tiaOpaque"},
                  {"MappingMode", "tmmSphere"}};
    // Each identifier differs from the default, for example maNearest where MagFilter starts as
    // maLinear, so a property that is reported as read but never stored fails the checks below.
    for (const auto& p : idents) {
        reader.Ident = p.Ident;
        EXPECT_TRUE(Texture.ReadProperty(p.Property, reader)) << p.Property;
    }
    reader.Boolean = false;
    EXPECT_TRUE(Texture.ReadProperty("Disabled", reader));
    // An unknown class name still counts as read, and the current image class stays, as the later
    // check of ImageClassName shows.
    reader.String = "TGLNoSuchImage";
    EXPECT_TRUE(Texture.ReadProperty("ImageClassName", reader));
    EXPECT_EQ(Texture.MagFilter(), TGLMagFilter::maNearest);
    EXPECT_EQ(Texture.MinFilter(), TGLMinFilter::miLinear);
    EXPECT_EQ(Texture.TextureMode(), TGLTextureMode::tmReplace);
    EXPECT_EQ(Texture.Compression(), TGLTextureCompression::tcNone);
    EXPECT_EQ(Texture.TextureWrap(), TGLTextureWrap::twNone);
    EXPECT_EQ(Texture.TextureFormat(), TGLTextureFormat::tfRGB);
    EXPECT_EQ(Texture.FilteringQuality(), TGLTextureFilteringQuality::tfAnisotropic);
    EXPECT_EQ(Texture.ImageAlpha(), TGLTextureImageAlpha::tiaOpaque);
    EXPECT_EQ(Texture.MappingMode(), TGLTextureMappingMode::tmmSphere);
    EXPECT_FALSE(Texture.Disabled());
    EXPECT_EQ(Texture.ImageClassName(), "TGLPersistentImage");
    reader.Float = 0.5;
    EXPECT_TRUE(test::ReadPropertyPath(&Texture, "MappingSCoordinates.X", reader));
    EXPECT_EQ(Texture.MappingSCoordinates()->X(), 0.5f);
    // A bad identifier for a known property throws, while an unknown property name only returns
    // false, so a caller can tell the two apart.
    reader.Ident = "maBogus";
    EXPECT_THROW(Texture.ReadProperty("MagFilter", reader), EReadError);
    EXPECT_FALSE(Texture.ReadProperty("Bogus", reader));
}

} // namespace
} // namespace vorlgl
