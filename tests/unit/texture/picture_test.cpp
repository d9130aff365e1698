/*
 * The tests follow picture data in and out of a container that holds at most one graphic. Stored
 * data begins with a class name that selects the kind of graphic, while files select it by
 * extension, and both look the kind up in a shared registry. Successful loads replace the graphic
 * and fire one change event. Failed loads raise an exception, keep the old graphic and fire
 * nothing, which is why a counter of change events runs through most of the tests.
 */
#include "base/exceptions.h"
#include "support/picture_fixtures.h"
#include "texture/bitmap.h"
#include "texture/jpeg_image.h"
#include "texture/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace vorlgl {
namespace {

using test::EncodeJpeg;
using test::PictureData;
using test::PlaceholderBmp;

// An 8 by 6 test image whose colour depends on the position. The largest values, 7 * 30 = 210 and
// 5 * 40 = 200, each fit in one byte, so the two packed channels cannot run into each other.
std::vector<uint8_t> SmallJpeg() {
    return EncodeJpeg(
        {8, 6, false, false, [](int x, int y) { return uint32_t(x * 30) << 16 | uint32_t(y * 40); }});
}

// A picture that counts its change events.
struct CountedPicture {
    TPicture Picture;
    int Changes = 0;
    CountedPicture() {
        // The handler captures this object's address, so a CountedPicture must stay where it was
        // built. Copying or moving it would leave the handler pointing at the old one.
        Picture.OnChange = [this](TObject* ASender) {
            EXPECT_EQ(ASender, &Picture);
            ++Changes;
        };
    }
};

TEST(PictureData, StoredPicturesRoundTripByteForByte) {
    const std::vector<uint8_t> sprite = PictureData("TBitmap", PlaceholderBmp());
    // One length byte, 7 bytes of name, a 4-byte data length and 66 bytes of bitmap add up to 78.
    ASSERT_EQ(sprite.size(), 78u);
    EXPECT_EQ(std::string(sprite.begin(), sprite.begin() + 8), "\x07TBitmap");
    const std::vector<uint8_t> bar = PictureData("TJPEGImage", SmallJpeg());
    for (const std::vector<uint8_t>* data : {&sprite, &bar}) {
        CountedPicture p;
        p.Picture.ReadData(*data);
        EXPECT_EQ(p.Changes, 1);
        ASSERT_TRUE(p.Picture.HasData());
        // Writing must return the exact bytes that were read. For the JPEG this rules out encoding
        // the image again.
        EXPECT_EQ(p.Picture.WriteData(), *data);
    }
    TPicture picture;
    picture.ReadData(sprite);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(picture.Width(), 1);
    EXPECT_EQ(picture.Height(), 3);
    picture.ReadData(bar);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TJPEGImage");
    EXPECT_EQ(picture.Width(), 8);
}

TEST(PictureData, EmptyAndUnknownPayloads) {
    CountedPicture p;
    p.Picture.ReadData(PictureData("TBitmap", PlaceholderBmp()));

    // n = 0: nothing follows, the picture is empty and writes no "Data".
    p.Picture.ReadData(std::vector<uint8_t>{0});
    EXPECT_EQ(p.Picture.Graphic(), nullptr);
    EXPECT_EQ(p.Picture.Width(), 0);
    EXPECT_FALSE(p.Picture.HasData());
    // An empty picture writes the same single zero byte that it was read from.
    EXPECT_EQ(p.Picture.WriteData(), std::vector<uint8_t>{0});

    // A class name no kind has: empty, without error; case counts.
    p.Picture.ReadData(PictureData("TBitmap", PlaceholderBmp()));
    p.Picture.ReadData(PictureData("TIcon", {1, 2, 3}));
    EXPECT_EQ(p.Picture.Graphic(), nullptr);
    p.Picture.ReadData(PictureData("tbitmap", PlaceholderBmp()));
    EXPECT_EQ(p.Picture.Graphic(), nullptr);

    // "TBitmap" with s = 0: an empty bitmap, still stored.
    const std::vector<uint8_t> emptyBitmap = PictureData("TBitmap", {});
    p.Picture.ReadData(emptyBitmap);
    ASSERT_NE(p.Picture.Graphic(), nullptr);
    EXPECT_TRUE(p.Picture.Graphic()->Empty());
    // A bitmap without content is not the same as no graphic: its class name and zero length
    // survive the round trip.
    EXPECT_EQ(p.Picture.WriteData(), emptyBitmap);
    // Six reads, six events. Reads that end with an empty picture count as changes too, including
    // those with an unknown class name.
    EXPECT_EQ(p.Changes, 6);
}

// One row of malformed input. Message is only the start of the expected text, since the full
// message may go on with further detail.
struct BadDataCase {
    const char* Name;
    std::vector<uint8_t> Data;
    const char* Message;
};

void PrintTo(const BadDataCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class PictureBadData : public ::testing::TestWithParam<BadDataCase> {};

TEST_P(PictureBadData, RaisesAndKeepsThePreviousGraphic) {
    CountedPicture p;
    // A valid JPEG goes in first, so there is a graphic to lose. Its width of 8 and its class name
    // show afterwards that it survived.
    p.Picture.ReadData(PictureData("TJPEGImage", SmallJpeg()));
    p.Changes = 0;
    try {
        p.Picture.ReadData(GetParam().Data);
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(e.Message().rfind(GetParam().Message, 0), 0u) << e.Message();
    }
    EXPECT_EQ(p.Changes, 0);
    ASSERT_NE(p.Picture.Graphic(), nullptr);
    EXPECT_EQ(p.Picture.Graphic()->ClassName(), "TJPEGImage");
    EXPECT_EQ(p.Picture.Width(), 8);
}

// Works on its own copy of the data, so the caller's vector keeps its full length.
std::vector<uint8_t> Cut(std::vector<uint8_t> AData, size_t ASize) {
    AData.resize(ASize);
    return AData;
}

// The cases fail at successive stages: the name length, the name, the data length, the data, and
// last the graphic's own format. BitmapCut shortens 78 bytes to 70. After the 12 bytes of name and
// length fields, 58 remain where 66 were announced.
INSTANTIATE_TEST_SUITE_P(
    Picture, PictureBadData,
    ::testing::Values(
        BadDataCase{"NoBytes", {}, "Invalid picture data: no class name length"},
        BadDataCase{"NameCut", {7, 'T', 'B', 'i'}, "Invalid picture data: class name of 7 bytes runs past"},
        BadDataCase{"LengthCut",
                    {7, 'T', 'B', 'i', 't', 'm', 'a', 'p', 66, 0},
                    "Invalid TBitmap data: 2 bytes cannot hold the 4-byte length"},
        BadDataCase{"BitmapCut", Cut(PictureData("TBitmap", PlaceholderBmp()), 70),
                    "Invalid TBitmap data: length 66 runs past the 58 bytes that follow it"},
        BadDataCase{"NotABitmap",
                    PictureData("TBitmap", {'M', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                    "Invalid BMP picture: the file does not start with \"BM\""},
        BadDataCase{"NotAJpeg", PictureData("TJPEGImage", PlaceholderBmp()),
                    "Invalid JPEG picture: Not a JPEG file"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// --- Files ----------------------------------------------------------------------------------------

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // This must be a writable array, because mkdtemp replaces the six X characters in place
        // with the name it creates.
        char pattern[] = "/tmp/vorlgl-picture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
    }
    void TearDown() override {
        // The files go first, since rmdir removes only an empty directory. Removing a path that
        // was never created just fails, and the result is ignored.
        for (const std::string& f : FFiles)
            std::remove(f.c_str());
        rmdir(FDir.c_str());
    }
    std::string Write(const std::string& AName, const std::vector<uint8_t>& AData) {
        const std::string path = Path(AName);
        WriteWholeFile(path, AData);
        return path;
    }
    // Noting the path here is what gets the file deleted at the end, so every file a test creates
    // has to get its name from Path or Write.
    std::string Path(const std::string& AName) {
        FFiles.push_back(FDir + "/" + AName);
        return FFiles.back();
    }

    std::string FDir;
    std::vector<std::string> FFiles;
};

TEST_F(PictureFiles, KindFollowsTheExtensionInAnyCase) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
        const char* Kind;
    } cases[] = {{"a.bmp", PlaceholderBmp(), "TBitmap"},
                 {"b.BMP", PlaceholderBmp(), "TBitmap"},
                 {"c.Jpg", SmallJpeg(), "TJPEGImage"},
                 {"d.JPEG", SmallJpeg(), "TJPEGImage"}};
    for (const auto& c : cases) {
        CountedPicture p;
        p.Picture.LoadFromFile(Write(c.Name, c.Data));
        EXPECT_EQ(p.Changes, 1) << c.Name;
        ASSERT_NE(p.Picture.Graphic(), nullptr) << c.Name;
        EXPECT_EQ(p.Picture.Graphic()->ClassName(), c.Kind) << c.Name;
        // The saved copy keeps the original extension and gets its own name, so the comparison
        // cannot read the input file by mistake.
        const std::string saved = Path(std::string("saved-") + c.Name);
        p.Picture.SaveToFile(saved);
        EXPECT_EQ(ReadWholeFile(saved), c.Data) << c.Name;
    }
}

TEST_F(PictureFiles, FailedLoadsLeaveTheGraphicInPlace) {
    CountedPicture p;
    p.Picture.LoadFromFile(Write("start.bmp", PlaceholderBmp()));
    p.Changes = 0;
    // The content is a valid bitmap in this file and the next. Both are refused for their names
    // alone, one for an unknown extension and one for having none.
    const std::string png = Write("x.png", PlaceholderBmp());
    const std::string noExtension = Write("bitmap", PlaceholderBmp());
    try {
        p.Picture.LoadFromFile(png);
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Unknown picture file extension (.png)");
    }
    EXPECT_THROW(p.Picture.LoadFromFile(noExtension), EInvalidGraphic);
    // Path only reserves the name, so the file does not exist. That raises a file error, not the
    // invalid graphic error used for bad names and bad content.
    EXPECT_THROW(p.Picture.LoadFromFile(Path("missing.bmp")), EFilerError);
    EXPECT_THROW(p.Picture.LoadFromFile(Write("bad.jpg", PlaceholderBmp())), EInvalidGraphic);
    EXPECT_EQ(p.Changes, 0);
    EXPECT_EQ(p.Picture.Graphic()->ClassName(), "TBitmap");
    EXPECT_EQ(p.Picture.Height(), 3);
}

// --- Container --------------------------------------------------------------------------------------

TEST(Picture, ChangesOfTheGraphicReachThePicture) {
    CountedPicture p;
    auto bitmap = std::make_unique<TBitmap>();
    // Ownership moves into the picture below, so this plain pointer is kept to change the bitmap
    // from outside. It must not be used once the picture is cleared.
    TBitmap* held = bitmap.get();
    p.Picture.TakeGraphic(std::move(bitmap));
    EXPECT_EQ(p.Changes, 1);
    held->SetSize(4, 4); // modified in place
    EXPECT_EQ(p.Changes, 2);
    p.Picture.TakeGraphic(nullptr); // cleared
    EXPECT_EQ(p.Changes, 3);
}

TEST(Picture, AssignCopiesTheGraphic) {
    TPicture source;
    source.ReadData(PictureData("TBitmap", PlaceholderBmp()));
    CountedPicture p;
    p.Picture.Assign(&source);
    EXPECT_EQ(p.Changes, 1);
    ASSERT_NE(p.Picture.Graphic(), nullptr);
    // A different address with equal bytes means a real copy, so the two pictures do not share one
    // graphic.
    EXPECT_NE(p.Picture.Graphic(), source.Graphic());
    EXPECT_EQ(p.Picture.WriteData(), source.WriteData());
    // A graphic can be assigned directly as well as a whole picture, and a null source empties the
    // picture.
    p.Picture.Assign(source.Graphic());
    EXPECT_EQ(p.Changes, 2);
    p.Picture.Assign(nullptr);
    EXPECT_EQ(p.Picture.Graphic(), nullptr);
    TPersistent unrelated;
    EXPECT_THROW(p.Picture.Assign(&unrelated), EConvertError);
}

TEST(Picture, RegistryFindsKindsByExactNameAndAnyCaseExtension) {
    EXPECT_EQ(FindGraphicKindByClassName("TBitmap")->ClassName, "TBitmap");
    EXPECT_EQ(FindGraphicKindByClassName("TBITMAP"), nullptr);
    EXPECT_EQ(FindGraphicKindByExtension("JPG")->ClassName, "TJPEGImage");
    EXPECT_EQ(FindGraphicKindByExtension("ico"), nullptr);
    // A later registration is found before earlier ones claiming the same extension.
    RegisterGraphicKind(
        {"TTestBitmap", {"BMP", "tst"}, [] { return std::unique_ptr<TGraphic>(new TBitmap); }});
    // The kind was registered with "BMP" and is found by "bmp", so case is ignored on the
    // registered side too. Lookup by class name still reaches the original kind.
    EXPECT_EQ(FindGraphicKindByExtension("bmp")->ClassName, "TTestBitmap");
    EXPECT_EQ(FindGraphicKindByClassName("TBitmap")->ClassName, "TBitmap");
    // The registry is shared by the whole test program. Left in place, this kind would also be
    // picked when other tests load .bmp files.
    UnregisterGraphicKind("TTestBitmap");
    EXPECT_EQ(FindGraphicKindByExtension("bmp")->ClassName, "TBitmap");
    EXPECT_EQ(FindGraphicKindByExtension("tst"), nullptr);
}

} // namespace
} // namespace vorlgl
