// The hand-off of the desktop picture through a temporary "scr.bmp" when things go wrong around it:
// links planted where a file could be written, a temporary folder that cannot be used, and a file
// that does not read back as a BMP; and the first hand-off, run ahead on a thread of its own. (No
// display is needed; the hand-off lives in the application.)

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "capture_handoff.h"
#include "startup_handoff.h"
#include "support/gl_recorder.h"
#include "support/picture_fixtures.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"
#include "texture/picture.h"
#include "texture/texture.h"
#include "texture/texture_image.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vorlgl;

namespace {

std::vector<std::string> Entries(const std::string& ADir) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(ADir.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& APath) {
    std::ifstream file(APath);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class CaptureHandoff : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorlgl-handoff-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
        const char* old = std::getenv("TMPDIR");
        FOldTmpDir = old ? old : "";
        FHadTmpDir = old != nullptr;
        setenv("TMPDIR", FDir.c_str(), 1);
        // The sprite's stored placeholder, and a 5 x 4 capture to hand over.
        const std::vector<uint8_t> placeholder = test::PlaceholderBmp();
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromMemory(placeholder.data(), placeholder.size());
        Image()->Picture()->TakeGraphic(std::move(bitmap));
        auto capture = std::make_unique<TBitmap>();
        capture->SetSize(5, 4);
        Capture.TakeGraphic(std::move(capture));
    }

    void TearDown() override {
        if (FHadTmpDir)
            setenv("TMPDIR", FOldTmpDir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        const std::string command = "rm -rf '" + FDir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    TGLPersistentImage* Image() { return dynamic_cast<TGLPersistentImage*>(Texture.Image()); }

    std::string FDir, FOldTmpDir;
    bool FHadTmpDir = false;
    TGLTexture Texture{nullptr};
    TPicture Capture;
};

TEST_F(CaptureHandoff, PlantedLinksAreNeitherFollowedNorTouched) {
    // A link to a user's file in the temporary folder itself and in the working folder, and a
    // dangling one in a subfolder: following any of them would change or create a file.
    const std::string victim = FDir + "/victim";
    std::ofstream(victim) << "a user's file";
    ASSERT_EQ(symlink(victim.c_str(), (FDir + "/scr.bmp").c_str()), 0);
    ASSERT_EQ(mkdir((FDir + "/cwd").c_str(), 0700), 0);
    ASSERT_EQ(symlink((FDir + "/created").c_str(), (FDir + "/cwd/scr.bmp").c_str()), 0);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((FDir + "/cwd").c_str()), 0);
    HandOverThroughTemporaryBitmap(Capture, *Image());
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(Image()->Width(), 5);
    EXPECT_EQ(Image()->Height(), 4);
    EXPECT_EQ(ReadFile(victim), "a user's file");
    EXPECT_EQ(Entries(FDir), (std::vector<std::string>{"cwd", "scr.bmp", "victim"})) << "private folder left";
    EXPECT_EQ(Entries(FDir + "/cwd"), std::vector<std::string>{"scr.bmp"});
    EXPECT_NE(access((FDir + "/created").c_str(), F_OK), 0);
}

TEST_F(CaptureHandoff, UnusableTemporaryFolderFailsAndKeepsThePlaceholder) {
    for (const std::string& root : {FDir + "/missing", FDir + "/a-file"}) {
        std::ofstream(FDir + "/a-file") << "x";
        setenv("TMPDIR", root.c_str(), 1);
        try {
            HandOverThroughTemporaryBitmap(Capture, *Image());
            ADD_FAILURE() << "no exception for " << root;
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message().rfind("Cannot create a temporary directory in " + root + ": ", 0), 0u)
                << e.Message();
        }
        EXPECT_EQ(Image()->Width(), 1) << root;
        EXPECT_EQ(Image()->Height(), 3) << root;
    }
}

TEST_F(CaptureHandoff, AFileThatIsNoBmpFailsToLoadAndTheFolderIsRemovedAnyway) {
    // A picture that writes JPEG bytes: "scr.bmp" then holds no BMP, which LoadImageFile must refuse.
    const std::vector<uint8_t> jpeg =
        test::PictureData("TJPEGImage", test::EncodeJpeg({8, 8, false, false, [](int, int) { return 0u; }}));
    TPicture notBmp;
    notBmp.ReadData(jpeg.data(), jpeg.size());
    try {
        HandOverThroughTemporaryBitmap(notBmp, *Image());
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message().rfind("Invalid BMP picture: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(Image()->Width(), 1) << "the placeholder stays";
    EXPECT_EQ(Image()->Height(), 3);
    EXPECT_TRUE(Entries(FDir).empty()) << "left behind: " << Entries(FDir).front();
}

// Run ahead during start-up: the picture loaded back is the capture, kept in the pages of its deleted
// file as on the main thread (the thread maps what it loads) while the capture's own copy is freed,
// nothing is left in the folder, and the scaling for its texture waits for that upload, which takes it.
TEST_F(CaptureHandoff, AheadOnAThreadOfItsOwnTheSamePictureWithItsScalingWaiting) {
    ReleaseLastScaledImage();
    const std::vector<uint8_t> file = test::MakeBmp(
        {1028, 513, 32, false, {}, [](int x, int y) { return 0x01020304u * uint32_t(x + 3 * y); }});
    TBitmap capture;
    capture.LoadFromMemory(file.data(), file.size());
    auto handedOver = std::make_unique<TBitmap>();
    handedOver->Assign(&capture);
    TStartupHandOff handOff(std::move(handedOver));
    TPicture loaded;
    ASSERT_TRUE(handOff.TakePicture(loaded));
    TPicture again;
    EXPECT_FALSE(handOff.TakePicture(again)) << "given once";
    const auto* bitmap = dynamic_cast<const TBitmap*>(loaded.Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->Mapped());
    ASSERT_EQ(bitmap->Width(), 1028);
    ASSERT_EQ(bitmap->Height(), 513);
    for (const int row : {0, 256, 512})
        EXPECT_TRUE(
            std::equal(capture.ScanLine(row), capture.ScanLine(row) + 1028 * 4, bitmap->ScanLine(row)))
            << "row " << row;
    EXPECT_TRUE(Entries(FDir).empty()) << "left behind: " << Entries(FDir).front();
    EXPECT_EQ(PrescaledWaiting(), 1u);

    Image()->SetPicture(&loaded);
    TGLBitmap32* pixels = Image()->BuildBitmap32(GL_TEXTURE_2D);
    ASSERT_NE(pixels, nullptr);
    TGLRecorder gl;
    pixels->UploadToTexture(GL_TEXTURE_2D, TGLMinFilter::miLinear, GL_RGBA, true);
    EXPECT_EQ(gl.CallsOf("glTexImage2D").size(), 1u);
    EXPECT_EQ(PrescaledWaiting(), 0u) << "the upload took the scaling made ahead";
    ReleaseLastScaledImage();
}

// A failure on the thread is not reported there: TakePicture says so and gives the capture back,
// nothing is left behind or kept, and the hand-off done again on the main thread reports it as ever.
TEST_F(CaptureHandoff, AheadFailingGivesTheCaptureBackAndItsReportToTheHandOffDoneAgain) {
    ReleaseLastScaledImage();
    setenv("TMPDIR", (FDir + "/missing").c_str(), 1);
    auto capture = std::make_unique<TBitmap>();
    capture->Assign(Capture.Graphic());
    capture->WritableScanLine(2)[5] = 0x77;
    capture->Changed();
    const TBitmap* sent = capture.get();
    const std::vector<uint8_t> row(sent->ScanLine(2), sent->ScanLine(2) + 5 * 4);
    TStartupHandOff handOff(std::move(capture));
    TPicture back;
    EXPECT_FALSE(handOff.TakePicture(back));
    const auto* bitmap = dynamic_cast<const TBitmap*>(back.Graphic());
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 5);
    ASSERT_EQ(bitmap->Height(), 4);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), bitmap->ScanLine(2)));
    EXPECT_EQ(PrescaledWaiting(), 0u);
    EXPECT_TRUE(Entries(FDir).empty());
    EXPECT_THROW(HandOverThroughTemporaryBitmap(Capture, *Image()), EFilerError);
}

} // namespace
