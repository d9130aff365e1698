/*
 * Follows a texture's image from an empty picture to a converted 32-bit bitmap, and the change
 * notices that run from the picture through image and texture to the owner. Pictures come in from
 * stored property data, from files and by assignment; the tests then compare sizes, cached
 * bitmaps, pending changes and the senders recorded by the owner. A new texture already has
 * changes pending, so tests that look for fresh ones call Settle first. The file tests work in a
 * temporary directory that is emptied and removed after each test.
 */
#include "base/exceptions.h"
#include "support/fake_property_reader.h"
#include "support/picture_fixtures.h"
#include "support/resident_memory.h"
#include "texture/bitmap.h"
#include "texture/jpeg_image.h"
#include "texture/texture.h"
#include "texture/texture_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vorlgl {
namespace {

using test::EncodeJpeg;
using test::MakeBmp;
using test::PictureData;
using test::PlaceholderBmp;

// Stands for the material: records what its texture tells it.
class TProbeOwner : public TGLUpdateAbleObject {
public:
    TProbeOwner() : TGLUpdateAbleObject(nullptr) {}
    // The notice is recorded and not passed on, and duplicates are kept, so the length of the list
    // is the number of notices received.
    void SignalChange(TObject* Sender) override { Senders.push_back(Sender); }
    std::vector<TObject*> Senders;
};

// Owner is declared ahead of Texture because the texture is given its address; members are
// destroyed in reverse order, so the owner outlives the texture.
struct Fixture {
    TProbeOwner Owner;
    TGLTexture Texture{&Owner};
    // Gives null if the texture's image is of an unrelated class, so callers depend on the default
    // image class.
    TGLPersistentImage* Image() { return dynamic_cast<TGLPersistentImage*>(Texture.Image()); }
    // Clears both records of earlier changes, the texture's pending set and the owner's list, so
    // that later expectations see only what follows.
    void Settle() {
        Texture.PendingChanges() = TGLTextureChanges();
        Owner.Senders.clear();
    }
};

TEST(TextureImage, NewTextureHoldsAnEmptyPersistentImage) {
    Fixture f;
    ASSERT_NE(f.Image(), nullptr);
    EXPECT_EQ(f.Texture.ImageClassName(), "TGLPersistentImage");
    EXPECT_EQ(f.Image()->Width(), 0);
    EXPECT_EQ(f.Image()->Height(), 0);
    EXPECT_EQ(f.Image()->TextureTarget(), static_cast<GLenum>(GL_TEXTURE_2D));
    TGLBitmap32* bitmap = f.Image()->BuildBitmap32(GL_TEXTURE_2D);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->IsEmpty());
    EXPECT_FALSE(f.Image()->Picture()->HasData()); // nothing would be stored
    EXPECT_TRUE(f.Texture.PendingChanges().Contains(TGLTextureChange::ImageChanged));
    EXPECT_TRUE(f.Texture.PendingChanges().Contains(TGLTextureChange::ParamsChanged));
}

TEST(TextureImage, OwnerMustBeATexture) {
    TProbeOwner notATexture;
    // The owner's type is checked during construction, and null is refused with the same exception
    // as an object of the wrong class.
    EXPECT_THROW(TGLPersistentImage image(&notATexture), EInvalidCast);
    EXPECT_THROW(TGLPersistentImage image(nullptr), EInvalidCast);
}

TEST(TextureImage, StoredPictureDataIsReadAndWrittenByteForByte) {
    Fixture f;
    f.Settle();
    test::TFakePropertyReader reader;
    reader.Binary = PictureData("TBitmap", PlaceholderBmp());
    ASSERT_TRUE(test::ReadPropertyPath(f.Image(), "Picture.Data", reader));
    EXPECT_EQ(f.Image()->Width(), 1);
    EXPECT_EQ(f.Image()->Height(), 3);
    EXPECT_EQ(f.Image()->Picture()->WriteData(), reader.Binary);
    // The change travelled picture -> image -> texture -> material.
    EXPECT_TRUE(f.Texture.PendingChanges().Contains(TGLTextureChange::ImageChanged));
    EXPECT_EQ(f.Owner.Senders, (std::vector<TObject*>{&f.Texture}));
    // A property name the picture does not know is answered with false, not with an exception.
    EXPECT_FALSE(test::ReadPropertyPath(f.Image(), "Picture.Size", reader));
}

TEST(TextureImage, BitmapIsCachedUntilThePictureChanges) {
    Fixture f;
    f.Image()->Picture()->ReadData(PictureData("TBitmap", PlaceholderBmp()));
    TGLBitmap32* first = f.Image()->BuildBitmap32(GL_TEXTURE_2D);
    // The placeholder is 1 pixel wide and the bitmap made from it is 4, so the width tells the
    // converted bitmap from its source.
    EXPECT_EQ(first->Width(), 4);
    EXPECT_EQ(f.Image()->BuildBitmap32(GL_TEXTURE_2D), first);

    f.Settle();
    const std::vector<uint8_t> stream = EncodeJpeg({8, 8, false, false, [](int, int) { return 0x808080u; }});
    f.Image()->Picture()->ReadData(PictureData("TJPEGImage", stream));
    EXPECT_TRUE(f.Texture.PendingChanges().Contains(TGLTextureChange::ImageChanged));
    // New picture content needs a new upload but does not alter the texture's parameters, so only
    // ImageChanged is pending.
    EXPECT_FALSE(f.Texture.PendingChanges().Contains(TGLTextureChange::ParamsChanged));
    EXPECT_EQ(f.Owner.Senders.size(), 1u);
    TGLBitmap32* second = f.Image()->BuildBitmap32(GL_TEXTURE_2D);
    // Width is a surer sign than a different pointer, since a new bitmap may be allocated at the
    // address of the old one.
    EXPECT_EQ(second->Width(), 8); // converted anew from the JPEG
    // Dropping the bitmap leaves the picture alone, so the next request can build it again at the
    // same width.
    f.Image()->DropBitmap32();
    EXPECT_EQ(f.Image()->BuildBitmap32(GL_TEXTURE_2D)->Width(), 8);
}

// A bitmap that reports a change every time it is drawn, as a decoder filling its pixels might.
class TNoisyBitmap : public TBitmap {
public:
    VORLGL_CLASS_NAME(TNoisyBitmap)
    void Draw(TBitmap& ACanvas, const TRect& ARect) const override {
        // Draw is const, hence the cast. The notice goes out before the failure check, so a
        // drawing that throws has reported a change as well.
        const_cast<TNoisyBitmap*>(this)->Changed();
        if (Fail)
            throw EInvalidGraphic("drawing failed");
        TBitmap::Draw(ACanvas, ARect);
    }
    bool Fail = false;
};

TEST(TextureImage, ConversionDoesNotMarkTheImageDirty) {
    Fixture f;
    auto noisy = std::make_unique<TNoisyBitmap>();
    noisy->SetSize(3, 2); // not a multiple of 4 wide: drawn during the conversion
    // The picture takes ownership in the next step; this pointer is good only as long as the
    // picture keeps the graphic.
    TNoisyBitmap* held = noisy.get();
    f.Image()->Picture()->TakeGraphic(std::move(noisy));
    f.Settle();
    TGLBitmap32* bitmap = f.Image()->BuildBitmap32(GL_TEXTURE_2D);
    // Drawing reported a change, yet nothing arrived: notices are held off while the bitmap is
    // built. Otherwise each conversion would mark the image dirty and discard its own result.
    EXPECT_TRUE(f.Owner.Senders.empty());
    EXPECT_TRUE(f.Texture.PendingChanges().Empty());
    EXPECT_EQ(f.Image()->BuildBitmap32(GL_TEXTURE_2D), bitmap); // still cached

    // The event is bound again afterwards, also when the conversion fails.
    f.Image()->DropBitmap32();
    held->Fail = true;
    EXPECT_THROW(f.Image()->BuildBitmap32(GL_TEXTURE_2D), EInvalidGraphic);
    EXPECT_TRUE(f.Owner.Senders.empty());
    // A change raised outside a conversion must arrive exactly once, which shows that the
    // exception did not leave the notices cut off.
    held->Changed();
    EXPECT_EQ(f.Owner.Senders.size(), 1u);
    held->Fail = false;
    EXPECT_EQ(f.Image()->BuildBitmap32(GL_TEXTURE_2D)->Width(), 4); // converted again, not a stale cache
}

TEST(TextureImage, CorruptJpegFailsOnFirstConversion) {
    Fixture f;
    std::vector<uint8_t> stream =
        EncodeJpeg({64, 64, false, false, [](int x, int y) { return uint32_t(x * y) * 0x010203u; }, 90});
    // Two thirds of the stream still hold the size but not all pixel data, so reading succeeds and
    // the error appears only when the pixels are needed.
    stream.resize(stream.size() * 2 / 3);
    f.Image()->Picture()->ReadData(PictureData("TJPEGImage", stream)); // the header is whole
    EXPECT_EQ(f.Image()->Width(), 64);
    try {
        f.Image()->BuildBitmap32(GL_TEXTURE_2D);
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Invalid JPEG picture: Premature end of input file");
    }
}

// Path notes each name it hands out so that TearDown can delete the files first, because rmdir
// removes only an empty directory.
class TextureImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vorlgl-image-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
    }
    void TearDown() override {
        for (const std::string& f : FFiles)
            std::remove(f.c_str());
        rmdir(FDir.c_str());
    }
    // Creates no file. A name that was never written, or is already deleted, does no harm, as
    // TearDown ignores the result of the removal.
    std::string Path(const std::string& AName) {
        FFiles.push_back(FDir + "/" + AName);
        return FFiles.back();
    }
    std::string FDir;
    std::vector<std::string> FFiles;
};

TEST_F(TextureImageFiles, LoadsByExtensionAndSavesInItsOwnFormat) {
    Fixture f;
    // The upper case extension checks that the format is found regardless of case.
    const std::string capture = Path("SCR.BMP");
    WriteWholeFile(capture, PlaceholderBmp());
    f.Image()->Picture()->ReadData(
        PictureData("TJPEGImage", EncodeJpeg({8, 8, true, false, [](int, int) { return 0u; }})));
    // Leaves an 8 pixel wide bitmap in the cache, so a stale one would show below as width 8
    // instead of 4.
    f.Image()->BuildBitmap32(GL_TEXTURE_2D);
    f.Settle();
    f.Image()->LoadImageFile(capture);
    EXPECT_EQ(f.Image()->Picture()->Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(f.Image()->Height(), 3);
    EXPECT_TRUE(f.Texture.PendingChanges().Contains(TGLTextureChange::ImageChanged));
    EXPECT_EQ(f.Image()->BuildBitmap32(GL_TEXTURE_2D)->Width(), 4); // the old conversion was dropped
    std::remove(capture.c_str()); // the loaded picture does not depend on the file
    EXPECT_EQ(f.Image()->Height(), 3);

    const std::string saved = Path("saved.bmp");
    f.Image()->SaveImageFile(saved);
    EXPECT_EQ(ReadWholeFile(saved), PlaceholderBmp());

    const std::string text = Path("notes.txt");
    WriteWholeFile(text, {'x'});
    // An unknown extension leaves the held picture in place, whereas a file that cannot be opened
    // clears it, as the redirection test shows.
    EXPECT_THROW(f.Image()->LoadImageFile(text), EInvalidGraphic);
    EXPECT_EQ(f.Image()->Height(), 3); // unchanged
}

TEST_F(TextureImageFiles, AMappedCaptureIsConvertedAndItsPagesLetGo) {
    Fixture f;
    const std::string capture = Path("scr.bmp");
    // 1024 x 512 at 32 bits: a file large enough to be mapped.
    WriteWholeFile(capture, MakeBmp({1024, 512, 32, false, {}, [](int x, int y) {
                                         // The pixels take 1024 x 512 x 4 bytes, 2 MiB. The column
                                         // starts at bit 12 and the row fills the low 9 bits, so
                                         // they never overlap and each pixel has its own value.
                                         return static_cast<uint32_t>((x << 12) ^ y);
                                     }}));
    {
        // The mapping made in this scope outlasts the object that allowed it, as Mapped() confirms
        // after the block.
        TMapPictureFiles allowed;
        f.Image()->LoadImageFile(capture);
    }
    auto* bitmap = dynamic_cast<TBitmap*>(f.Image()->Picture()->Graphic());
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(bitmap->Mapped());
    const TGLBitmap32* rgba = f.Image()->BuildBitmap32(GL_TEXTURE_2D);
    ASSERT_EQ(rgba->Width(), 1024);
    // Buffer row 0 is the picture's bottom row (y = 511); pixel 3 of it is 0x003 1FF: red 0, green
    // 0x31, blue 0xFF.
    const uint8_t* pixel = rgba->Data() + 3 * 4;
    EXPECT_EQ(pixel[0], 0x00);
    EXPECT_EQ(pixel[1], 0x31);
    EXPECT_EQ(pixel[2], 0xFF);
    // The conversion read every page of the file; none is held afterwards.
    EXPECT_EQ(test::ResidentKbOfMapping(bitmap->ScanLine(0)), 0);
    // The picture stays readable after its pages were let go. This read may bring a page back, so
    // it has to follow the resident check.
    EXPECT_EQ(bitmap->Pixel(3, 511), (TColorRGB{0x00, 0x31, 0xFF}));
}

TEST_F(TextureImageFiles, RedirectedNameIsOpenedMissingFileReportedUnderTheNamePassed) {
    Fixture f;
    const std::string real = Path("real.bmp");
    WriteWholeFile(real, PlaceholderBmp());
    std::vector<std::string> asked;
    // The name comes by reference, so writing to it redirects the load. The sender is the image,
    // although the event belongs to the texture.
    f.Texture.OnTextureNeeded = [&](TObject* ASender, std::string& AName) {
        EXPECT_EQ(ASender, f.Image());
        asked.push_back(AName);
        if (AName == "wanted.bmp")
            AName = real;
        else
            AName = "/nonexistent/elsewhere.bmp";
    };
    f.Image()->LoadImageFile("wanted.bmp");
    EXPECT_EQ(f.Image()->Height(), 3);

    f.Settle();
    try {
        f.Image()->LoadImageFile(real); // redirected to a file that does not exist
        FAIL() << "no exception";
    } catch (const ETexture& e) {
        EXPECT_EQ(e.Message(), "Could not open file: " + real);
    }
    EXPECT_EQ(f.Image()->Picture()->Graphic(), nullptr); // cleared first, and the texture told
    EXPECT_EQ(f.Image()->Width(), 0);
    EXPECT_TRUE(f.Texture.PendingChanges().Contains(TGLTextureChange::ImageChanged));
    EXPECT_EQ(asked, (std::vector<std::string>{"wanted.bmp", real}));
    EXPECT_THROW(f.Image()->LoadImageFile(FDir), ETexture); // a directory is no file
}

TEST(TextureImage, AssignCopiesPicturesAndRefusesOtherSources) {
    Fixture source;
    source.Image()->Picture()->ReadData(PictureData("TBitmap", PlaceholderBmp()));
    Fixture f;
    f.Settle();
    f.Image()->Assign(source.Image());
    EXPECT_EQ(f.Image()->Picture()->WriteData(), source.Image()->Picture()->WriteData());
    // Equal bytes in a different object: the graphic is copied, not shared between the two
    // pictures.
    EXPECT_NE(f.Image()->Picture()->Graphic(), source.Image()->Picture()->Graphic());
    EXPECT_EQ(f.Owner.Senders.size(), 1u);
    // A bare graphic is accepted as a source too, not just another image.
    f.Image()->Assign(source.Image()->Picture()->Graphic());
    EXPECT_EQ(f.Image()->Height(), 3);
    TPersistent foreign;
    EXPECT_THROW(f.Image()->Assign(&foreign), EConvertError);
}

TEST(TextureImage, RegistryAndImageClassSwitch) {
    EXPECT_NE(FindTextureImageClass("TGLPersistentImage"), nullptr);
    // Lookup distinguishes case, and an unregistered name gives null instead of an exception.
    EXPECT_EQ(FindTextureImageClass("tglpersistentimage"), nullptr);
    EXPECT_EQ(FindTextureImageClass("TGLBlankImage"), nullptr);

    Fixture f;
    f.Image()->Picture()->ReadData(PictureData("TBitmap", PlaceholderBmp()));
    TGLTextureImage* before = f.Texture.Image();
    f.Settle();
    f.Texture.SetImageClassName("TGLNoSuchImage"); // unknown: the usable image stays
    f.Texture.SetImageClassName("");
    f.Texture.SetImageClassName("TGLPersistentImage"); // the current class: nothing
    EXPECT_EQ(f.Texture.Image(), before);
    EXPECT_TRUE(f.Owner.Senders.empty());
    EXPECT_EQ(f.Texture.Image()->Height(), 3);

    // A registered class replaces the image, whose file names still go through the texture.
    RegisterTextureImageClass({"TGLTestImage", [](TPersistent* AOwner) {
                                   return std::unique_ptr<TGLTextureImage>(new TGLPersistentImage(AOwner));
                               }});
    int asked = 0;
    f.Texture.OnTextureNeeded = [&](TObject*, std::string&) { ++asked; };
    f.Texture.SetImageClassName("TGLTestImage");
    EXPECT_NE(f.Texture.Image(), before);
    // The picture of the replaced image is not carried over; the new image starts empty.
    EXPECT_EQ(f.Texture.Image()->Height(), 0);
    EXPECT_TRUE(f.Texture.PendingChanges().Contains(TGLTextureChange::ImageChanged));
    EXPECT_EQ(f.Owner.Senders, (std::vector<TObject*>{&f.Texture}));
    // The qualified call bypasses the override and runs the base class version, which must raise
    // the name event by itself.
    static_cast<TGLTextureImage*>(f.Texture.Image())->TGLTextureImage::LoadImageFile("x.bmp");
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace vorlgl
