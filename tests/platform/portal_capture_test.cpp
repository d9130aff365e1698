// The parts of the portal capture that need no bus: the request path it listens on, the file its
// answer names, reading and decoding that file and removing exactly that file once it is the picture.
#include "platform/wayland/portal_capture.h"

#include "base/exceptions.h"
#include "support/picture_fixtures.h"
#include "support/prerequisite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace vorlgl;
namespace fs = std::filesystem;

namespace {

// The unique name loses its leading colon and each dot becomes an underscore, so ":12.3.4" gives
// "12_3_4"; the token follows as the last element.
TEST(PortalCapture, RequestPathFromUniqueNameAndToken) {
    EXPECT_EQ(PortalRequestPath(":1.42", "vorlgl_7_1"),
              "/org/freedesktop/portal/desktop/request/1_42/vorlgl_7_1");
    EXPECT_EQ(PortalRequestPath(":1.2000", "t"), "/org/freedesktop/portal/desktop/request/1_2000/t");
    EXPECT_EQ(PortalRequestPath(":12.3.4", "t"), "/org/freedesktop/portal/desktop/request/12_3_4/t");
}

struct TUriCase {
    const char* Uri;
    const char* FileName; ///< null: refused
};

// Escapes are decoded byte by byte: %C3%BC becomes the two UTF-8 bytes of one letter, and hex
// digits may be lower case, as in %2e. An encoded slash would add a folder level and an encoded
// zero would end a C string early, so both refuse the whole URI.
TEST(PortalCapture, FileNameFromUri) {
    const TUriCase cases[] = {
        {"file:///home/ann/Pictures/Screenshot.png", "/home/ann/Pictures/Screenshot.png"},
        {"file://localhost/tmp/out.png", "/tmp/out.png"},
        // GLib escapes spaces and everything outside ASCII.
        {"file:///home/ann/Pictures/Screenshot%20from%202026-12-15%2021-30-00.png",
         "/home/ann/Pictures/Screenshot from 2026-12-15 21-30-00.png"},
        {"file:///home/ann/Bilder/Bildschirmfoto%20%C3%BCber.png", "/home/ann/Bilder/Bildschirmfoto \xC3\xBC"
                                                                   "ber.png"},
        {"file:///tmp/a%2eb.png", "/tmp/a.b.png"},
        // Anything but a local file.
        {"http://example.org/out.png", nullptr},
        {"file://otherhost/tmp/out.png", nullptr},
        {"file:/tmp/out.png", nullptr},
        {"file://", nullptr},
        {"/tmp/out.png", nullptr},
        {"", nullptr},
        {"file:///tmp/out.png?x=1", nullptr},
        {"file:///tmp/out.png#top", nullptr},
        // Escapes that would change the path's meaning, or are broken.
        {"file:///tmp/a%2Fb.png", nullptr},
        {"file:///tmp/a%00.png", nullptr},
        {"file:///tmp/a%zz.png", nullptr},
        {"file:///tmp/a%4", nullptr},
        {"file:///tmp/a%", nullptr},
    };
    for (const TUriCase& c : cases) {
        // A value no case expects, to show that a refused URI leaves the caller's name untouched.
        std::string name = "unchanged";
        const bool taken = FileNameFromUri(c.Uri, name);
        EXPECT_EQ(taken, c.FileName != nullptr) << c.Uri;
        EXPECT_EQ(name, c.FileName ? c.FileName : "unchanged") << c.Uri;
    }
}

/// A private folder with the portal's file (a 64 x 48 JPEG picture) and a neighbour that must survive.
class ScreenshotFile : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/vorlgl-portal-file-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        Folder = folder;
        // JPEG data goes into a file called .png, so a test that takes it also shows that the
        // decoder follows the content and not the extension.
        const std::vector<uint8_t> jpeg = test::EncodeJpeg(
            {64, 48, false, false, [](int x, int y) { return test::QuadrantPixel(x, y, 64, 48); }});
        Picture.assign(jpeg.begin(), jpeg.end());
        Write(Folder / "Screenshot.png", Picture);
        Write(Folder / "neighbour.png", "the user's own");
    }
    void TearDown() override { fs::remove_all(Folder); }

    static void Write(const fs::path& APath, const std::string& AText) {
        // The temporary stream is closed at the end of the statement, so the bytes are on file
        // before the next step looks at them.
        std::ofstream(APath, std::ios::binary) << AText;
    }
    // A file that cannot be opened reads as an empty string, so comparing with known text also
    // proves that the file still exists.
    static std::string Read(const fs::path& APath) {
        std::ifstream in(APath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// The message TakeScreenshotFile raises for AName; empty when it raises none.
    static std::string Refusal(const std::string& AName, uint64_t AMaxSize = uint64_t(1) << 30) {
        TBitmap bitmap;
        try {
            // An empty result means the picture was taken, and with it the file removed; the
            // decoded bitmap is dropped here.
            TakeScreenshotFile(AName, bitmap, AMaxSize);
        } catch (const Exception& e) {
            return e.what();
        }
        return {};
    }

    fs::path Folder;
    // The bytes written to Screenshot.png, kept to prove later that a refused file was not
    // changed.
    std::string Picture;
};

TEST_F(ScreenshotFile, IsReadThenRemovedAndNothingElse) {
    TBitmap bitmap;
    TakeScreenshotFile((Folder / "Screenshot.png").string(), bitmap, uint64_t(1) << 30);
    EXPECT_EQ(bitmap.Width(), 64);
    EXPECT_EQ(bitmap.Height(), 48);
    EXPECT_FALSE(fs::exists(Folder / "Screenshot.png"));
    EXPECT_EQ(Read(Folder / "neighbour.png"), "the user's own");
    EXPECT_TRUE(fs::is_directory(Folder));
}

// The link points to a file that exists, so the refusal is about the link itself. Both ends are
// checked afterwards: is_symlink looks at the link without following it, and the neighbour must
// keep its text.
TEST_F(ScreenshotFile, SymbolicLinkIsNeitherFollowedNorRemoved) {
    fs::create_symlink(Folder / "neighbour.png", Folder / "link.png");
    const std::string refusal = Refusal((Folder / "link.png").string());
    EXPECT_NE(refusal.find("a symbolic link"), std::string::npos) << refusal;
    EXPECT_TRUE(fs::is_symlink(Folder / "link.png"));
    EXPECT_EQ(Read(Folder / "neighbour.png"), "the user's own");
}

TEST_F(ScreenshotFile, WhatIsNoRegularFileOfThisUserIsLeftAlone) {
    ASSERT_EQ(mkfifo((Folder / "fifo.png").c_str(), 0600), 0);
    fs::create_directory(Folder / "folder.png");
    struct TCase {
        std::string Name;
        const char* Message;
        uint64_t MaxSize = uint64_t(1) << 30;
    };
    // The limit of 4 bytes is below the size of the JPEG, so a valid picture is refused by size
    // alone. The bare name has no folder, and the paths ending in a slash or in ".." have no file
    // name to open within one.
    const TCase cases[] = {
        {(Folder / "fifo.png").string(), "not a regular file"}, // and the open does not wait for a writer
        {(Folder / "folder.png").string(), "not a regular file"},
        {(Folder / "missing.png").string(), "No such file"},
        {(Folder / "Screenshot.png").string(), "larger than a screenshot", 4},
        {"Screenshot.png", "names no file"},
        {(Folder / "").string(), "names no file"},
        {(Folder / "..").string(), "names no file"},
        {"/nonexistent-folder/out.png", "No such file"},
    };
    for (const TCase& c : cases) {
        const std::string refusal = Refusal(c.Name, c.MaxSize);
        EXPECT_NE(refusal.find(c.Message), std::string::npos) << c.Name << ": " << refusal;
    }
    // Checked after all the cases, so that no refusal along the way may have removed or emptied
    // its file.
    EXPECT_TRUE(fs::exists(Folder / "fifo.png"));
    EXPECT_TRUE(fs::is_directory(Folder / "folder.png"));
    EXPECT_EQ(Read(Folder / "Screenshot.png"), Picture);
    EXPECT_EQ(Read(Folder / "neighbour.png"), "the user's own");
}

TEST_F(ScreenshotFile, AnotherUsersFileIsLeftAlone) {
    // Root is needed for chown, and it also makes the test sharper: root may read the file whoever
    // owns it, so the refusal has to come from comparing owners and not from a failed open.
    if (geteuid() != 0)
        VORLGL_SKIP_WITHOUT_PREREQUISITE("giving a file to another user needs root");
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        VORLGL_SKIP_WITHOUT_PREREQUISITE("no user nobody");
    ASSERT_EQ(chown((Folder / "Screenshot.png").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const std::string refusal = Refusal((Folder / "Screenshot.png").string());
    EXPECT_NE(refusal.find("belongs to another user"), std::string::npos) << refusal;
    EXPECT_EQ(Read(Folder / "Screenshot.png"), Picture);
}

/// The process's peak resident memory so far, in kilobytes (VmHWM).
long PeakResidentKb() {
    // The line reads like "VmHWM:   5120 kB"; stol skips the blanks after the six-character label
    // and stops before the unit, giving 5120. The result is -1 when there is no such line.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST_F(ScreenshotFile, WhatIsNoPictureOrTooLargeForTheDesktopIsLeftWhereItIs) {
    // Another file of the user's that an answer could name: read, found to be no picture, kept.
    Write(Folder / "thesis.txt", "Chapter 1");
    EXPECT_EQ(Refusal((Folder / "thesis.txt").string()), "neither a PNG nor a JPEG file");
    EXPECT_EQ(Read(Folder / "thesis.txt"), "Chapter 1");
    // 1,000 MB (sparse) named for a 1280 x 1024 desktop: refused by its size, before it is read.
    const fs::path huge = Folder / "huge.png";
    // Four bytes that begin like a PNG, then stretched to 1,048,576,000 bytes; the added part is a
    // hole that takes up no disk space.
    Write(huge, "\x89PNG");
    fs::resize_file(huge, uint64_t(1000) << 20);
    // The peak never falls, so a buffer that was filled and already freed would still show.
    // Reading the file whole would add about 1,000 MB, far over the 100 MB allowed below.
    const long peakBefore = PeakResidentKb();
    const std::string refusal = Refusal(huge.string(), ScreenshotSizeLimit(1280 * 1024));
    EXPECT_NE(refusal.find("larger than a screenshot can be"), std::string::npos) << refusal;
    EXPECT_LT(PeakResidentKb() - peakBefore, 100 * 1024) << "the file was read";
    EXPECT_EQ(fs::file_size(huge), uint64_t(1000) << 20);
    // The limit leaves room for the largest honest file of that desktop: 16-bit RGBA, uncompressed.
    EXPECT_GE(ScreenshotSizeLimit(1280 * 1024), uint64_t(1280) * 1024 * 8);
    // For 1280 x 1024 the limit thus lies between 10,485,760 bytes (8 for each pixel) and just
    // under 16,777,216, which keeps it close to what such a desktop can need.
    EXPECT_LT(ScreenshotSizeLimit(1280 * 1024), uint64_t(16) << 20);
}

TEST(PortalCapture, DecodesPngAndJpegScreenshotsUpright) {
    // The JPEG path: four quadrants, big enough that compression keeps their colours.
    const int width = 64, height = 48;
    const std::vector<uint8_t> jpeg = test::EncodeJpeg({width, height, false, false, [&](int x, int y) {
                                                            return test::QuadrantPixel(x, y, width, height);
                                                        }});
    TBitmap bitmap;
    DecodeScreenshot(jpeg, bitmap);
    ASSERT_EQ(bitmap.Width(), width);
    ASSERT_EQ(bitmap.Height(), height);
    ASSERT_EQ(bitmap.PixelFormat(), TPixelFormat::pf32bit);
    struct TProbe {
        int X, Y;
        uint32_t Rgb;
    };
    // Each quadrant is 32 x 24 pixels and the probes stay at least 16 pixels from the inner
    // borders, where compression mixes colours. A picture upside down would show blue instead of
    // red at 8, 8.
    for (const TProbe& probe : {TProbe{8, 8, 0xFF0000}, TProbe{56, 8, 0x00FF00}, TProbe{8, 40, 0x0000FF},
                                TProbe{56, 40, 0xFFFF00}}) {
        // Four bytes a pixel in the order blue, green, red, zero: the yellow probe 0xFFFF00
        // expects about 255 in bytes 2 and 1 and about 0 in byte 0. The tolerance of 8 is for JPEG
        // loss; the fourth byte is not picture data and must be exactly 0.
        const uint8_t* pixel = bitmap.ScanLine(probe.Y) + probe.X * 4;
        EXPECT_NEAR(pixel[2], (probe.Rgb >> 16) & 0xFF, 8) << probe.X << "," << probe.Y;
        EXPECT_NEAR(pixel[1], (probe.Rgb >> 8) & 0xFF, 8) << probe.X << "," << probe.Y;
        EXPECT_NEAR(pixel[0], probe.Rgb & 0xFF, 8) << probe.X << "," << probe.Y;
        EXPECT_EQ(pixel[3], 0);
    }
    const std::vector<uint8_t> bmp = test::PlaceholderBmp();
    // Caught by hand because the message matters too: it is the one a text file gets in the test
    // above.
    try {
        DecodeScreenshot(bmp, bitmap);
        FAIL() << "a BMP was taken for a screenshot";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "neither a PNG nor a JPEG file");
    }
    std::vector<uint8_t> truncated = jpeg;
    // Ten bytes still start like a JPEG but hold no picture, so a familiar beginning must not be
    // enough.
    truncated.resize(10);
    EXPECT_THROW(DecodeScreenshot(truncated, bitmap), EInvalidGraphic);
}

} // namespace
