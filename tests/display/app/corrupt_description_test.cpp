// The built-in scene description with one stored binary value spoilt, loaded into the main window with
// the real classes: what the reader can see is refused naming line, property and problem, and leaves
// no component behind; JPEG pixels that cannot be decoded are reported once, at the first drawing,
// and the saver draws on.

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "gl/gl_api.h"
#include "main_form.h"
#include "platform/controls.h"
#include "platform/scene_viewer.h"
#include "scene_resource.h"
#include "texture/bitmap.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

const char kPicture[] = "Material.Texture.Image.Picture.Data";

/// One stored binary value of the description, addressed by byte.
class TStoredValue {
public:
    /// The value of AProperty in the first object whose header line contains AObject.
    TStoredValue(std::string& AText, const std::string& AObject, const std::string& AProperty)
        : FText(AText) {
        const size_t object = AText.find("object " + AObject + ":");
        const size_t start = object == std::string::npos ? object : AText.find(AProperty + " = {", object);
        if (start == std::string::npos)
            return;
        Line = 1 + size_t(std::count(AText.begin(), AText.begin() + long(start), '\n'));
        for (size_t i = start + AProperty.size() + 4; i < AText.size() && AText[i] != '}'; ++i)
            if (std::isxdigit(static_cast<unsigned char>(AText[i])))
                FDigits.push_back(i);
    }

    size_t Size() const { return FDigits.size() / 2; }
    int Byte(size_t AIndex) const {
        return std::stoi(std::string{FText[FDigits[2 * AIndex]], FText[FDigits[2 * AIndex + 1]]}, nullptr,
                         16);
    }
    void SetByte(size_t AIndex, int AValue) {
        static const char hex[] = "0123456789ABCDEF";
        FText[FDigits[2 * AIndex]] = hex[AValue >> 4];
        FText[FDigits[2 * AIndex + 1]] = hex[AValue & 15];
    }
    /// Line of the property in the description.
    size_t Line = 0;

private:
    std::string& FText;
    std::vector<size_t> FDigits;
};

class CorruptDescription : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        RegisterApplicationClasses();
        Text = std::string(SceneDescription());
        Application->OnException = [this](TObject*, const std::exception& E) { Reports.push_back(E.what()); };
        Form = std::make_unique<TForm1>(nullptr);
        Form->CaptureDesktopPicture = [](TBitmap& ABitmap) { ABitmap.SetSize(4, 4); };
    }

    void TearDown() override {
        Form.reset();
        Application->OnException = nullptr;
    }

    std::string Text;
    std::vector<std::string> Reports;
    std::unique_ptr<TForm1> Form;
};

TEST_F(CorruptDescription, RefusedNamingLinePropertyAndProblem) {
    struct Case {
        const char* Name;
        const char* Object;
        const char* Property;
        size_t Byte; ///< offset in the stored value
        int Expected;
        int Spoilt;
        const char* Problem;
    } const cases[] = {
        // Name length, "TJPEGImage", 32-bit length, then the stream: FF D8 starts it.
        {"JPEG without its start marker", "Annulus1", kPicture, 16, 0xD8, 0x00, "Invalid JPEG picture: "},
        // Name length, "TBitmap", 32-bit length, then the file: "BM" starts it.
        {"BMP without its signature", "Sprite1", kPicture, 13, 'M', 'X', "Invalid BMP picture: "},
        // Count, class name (length 10 from offset 3), then the item: "TGLBFireFX" becomes "TGLBFireFY".
        {"effect of an unknown class", "Sphere1", "EffectsData", 13, 'X', 'Y', "Class TGLBFireFY unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text = Text;
        TStoredValue value(text, c.Object, c.Property);
        ASSERT_GT(value.Size(), c.Byte);
        ASSERT_EQ(value.Byte(c.Byte), c.Expected) << "the description is not laid out as this case expects";
        value.SetByte(c.Byte, c.Spoilt);
        try {
            Form->LoadDescription(text);
            ADD_FAILURE() << "the description was accepted";
        } catch (const Exception& e) {
            const std::string where =
                "line " + std::to_string(value.Line) + ": property '" + c.Property + "': " + c.Problem;
            EXPECT_EQ(e.Message().rfind(where, 0), 0u) << e.Message();
        }
        EXPECT_EQ(Form->ComponentCount(), 0) << "a refused description leaves no component behind";
    }
    EXPECT_TRUE(Reports.empty());
}

TEST_F(CorruptDescription, UndecodableJpegPixelsAreReportedOnceAndTheSaverDrawsOn) {
    TStoredValue picture(Text, "Annulus1", kPicture);
    ASSERT_GT(picture.Size(), 17u);
    ASSERT_EQ(picture.Byte(15), 0xFF);
    const size_t length = size_t(picture.Byte(11)) | size_t(picture.Byte(12)) << 8 |
                          size_t(picture.Byte(13)) << 16 | size_t(picture.Byte(14)) << 24;
    // An end-of-image marker in the middle of the scan data: the header reads, the pixels do not.
    picture.SetByte(15 + length / 2, 0xFF);
    picture.SetByte(16 + length / 2, 0xD9);
    ASSERT_NO_THROW(Form->LoadDescription(Text));
    TGLSceneBuffer& buffer = Form->GLSceneViewer1->Buffer();

    // Every frame starts from the same matrix stack depth: the failed drawing left nothing pushed.
    std::vector<GLint> depths;
    const TNotifyEvent syncSwapInterval = buffer.BeforeRender;
    buffer.BeforeRender = [&](TObject* Sender) {
        GLint depth = 0;
        vorlgl::glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        depths.push_back(depth);
        syncSwapInterval(Sender);
    };
    Form->Show();
    // The loop as the program runs it: the cadencers keep a tick message pending all the time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (buffer.FrameCount() < 10 && std::chrono::steady_clock::now() < deadline)
        Application->HandleMessage();
    buffer.BeforeRender = syncSwapInterval;
    ASSERT_GE(buffer.FrameCount(), 10) << "frames drawn in a minute";

    ASSERT_EQ(Reports.size(), 1u) << "reports: " << (Reports.empty() ? "none" : Reports.back());
    EXPECT_EQ(Reports[0].rfind("Invalid JPEG picture: ", 0), 0u) << Reports[0];
    ASSERT_FALSE(depths.empty());
    for (GLint depth : depths)
        EXPECT_EQ(depth, depths.front()) << "the modelview stack grows after a failed drawing";
}

} // namespace
