// The full-screen form of the saver activated again after it lost the focus: the desktop picture
// taken at start is handed to the sprite once more, and no "scr.bmp" is left anywhere.

#include <gtest/gtest.h>

#include "display/display_helpers.h"
#include "display/saver_process.h"
#include "main_form.h"
#include "platform/controls.h"
#include "platform/x11/capture.h"
#include "platform/x11/monitors.h"
#include "scene/scene_object.h"
#include "scene_resource.h"
#include "texture/bitmap.h"
#include "texture/material.h"
#include "texture/picture.h"
#include "texture/texture.h"
#include "texture/texture_image.h"
#include "timing/cadencer.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vorlgl;
using namespace vorlgl::testing;

namespace {

class FormActivation : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        RegisterApplicationClasses();
        Application->ResetTerminated();
        Application->OnException = [this](TObject*, const std::exception& e) {
            Reported.push_back(e.what());
        };
        // The hand-off's private folder goes under TMPDIR; a "scr.bmp" of the working folder would
        // show up in the scratch folder.
        const char* old = std::getenv("TMPDIR");
        FHadTmpDir = old != nullptr;
        FOldTmpDir = old ? old : "";
        setenv("TMPDIR", FDir.TmpDir().c_str(), 1);
        ASSERT_NE(getcwd(FOldCwd, sizeof FOldCwd), nullptr);
        ASSERT_EQ(chdir(FDir.Path().c_str()), 0);
    }
    void TearDown() override {
        Form.reset();
        Application->OnException = nullptr;
        Application->ResetTerminated();
        EXPECT_EQ(chdir(FOldCwd), 0);
        if (FHadTmpDir)
            setenv("TMPDIR", FOldTmpDir.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TGLPictureImage* SpriteImage() const {
        return dynamic_cast<TGLPictureImage*>(Form->Sprite1->Material()->Texture()->Image());
    }
    /// The names in the working folder, where only the hand-off's TMPDIR ("tmp") belongs.
    std::vector<std::string> WorkingFolderEntries() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(FDir.Path().c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.emplace_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }
    /// The sprite's picture is the whole capture: the primary monitor's size and its quadrants.
    void ExpectTheCapture(const TMonitorRect& ARect, const char* AWhen) {
        TGLPictureImage* image = SpriteImage();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->Width(), ARect.Width) << AWhen;
        ASSERT_EQ(image->Height(), ARect.Height) << AWhen;
        auto* bitmap = dynamic_cast<TBitmap*>(image->Picture()->Graphic());
        ASSERT_NE(bitmap, nullptr) << AWhen;
        const int w = ARect.Width, h = ARect.Height;
        EXPECT_EQ(bitmap->Pixel(w / 4, h / 4), (TColorRGB{255, 0, 0})) << AWhen;
        EXPECT_EQ(bitmap->Pixel(3 * w / 4, h / 4), (TColorRGB{0, 255, 0})) << AWhen;
        EXPECT_EQ(bitmap->Pixel(w / 4, 3 * h / 4), (TColorRGB{0, 0, 255})) << AWhen;
        EXPECT_EQ(bitmap->Pixel(3 * w / 4, 3 * h / 4), (TColorRGB{255, 255, 255})) << AWhen;
    }

    /// The capture is held once, in the pages of the deleted scr.bmp rather than in the process's
    /// own memory: the sprite's picture maps it and Image1 shares the sprite's pixels.
    void ExpectHeldInTheDeletedFile(const char* AWhen) {
        auto* sprite = dynamic_cast<TBitmap*>(SpriteImage()->Picture()->Graphic());
        auto* kept = dynamic_cast<TBitmap*>(Form->Image1->Picture().Graphic());
        ASSERT_NE(sprite, nullptr) << AWhen;
        ASSERT_NE(kept, nullptr) << AWhen;
        EXPECT_TRUE(sprite->Mapped()) << AWhen;
        EXPECT_EQ(kept->ScanLine(0), sprite->ScanLine(0)) << AWhen;
    }

    TScratchDir FDir;
    std::string FOldTmpDir;
    bool FHadTmpDir = false;
    char FOldCwd[4096] = {};
    std::unique_ptr<TForm1> Form;
    std::vector<std::string> Reported;
};

TEST_F(FormActivation, ASecondActivationReloadsTheSameCaptureAndLeavesNoScrBmp) {
    Display* display = XDisplay();
    const Window root = RootWindow(display, XScreen());
    const TMonitorRect rect = PrimaryMonitorRect();
    PaintQuadrants(root, rect.Left, rect.Top, rect.Width, rect.Height);
    XSync(display, False);

    Form = std::make_unique<TForm1>(nullptr);
    ASSERT_EQ(Form->SaverMode(), TSaverMode::smStandalone);
    Form->LoadDescription(SceneDescription()); // OnCreate captures the desktop
    // The cadencers would keep the loop busy for ever: this test is about activation only.
    Form->GLCadencer1->SetEnabled(false);
    Form->GLCadencer2->SetEnabled(false);
    // Whatever is on the screen later, the capture is the one taken at start.
    GC gc = XCreateGC(display, root, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, XScreen()));
    XFillRectangle(display, root, gc, rect.Left, rect.Top, static_cast<unsigned>(rect.Width),
                   static_cast<unsigned>(rect.Height));
    XFreeGC(display, gc);
    XSync(display, False);

    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->Active(); })) << "mapping activates the form";
    ExpectTheCapture(rect, "after the first activation");
    ExpectHeldInTheDeletedFile("after the first activation");
    EXPECT_TRUE(FDir.TmpEntries().empty());
    EXPECT_EQ(WorkingFolderEntries(), std::vector<std::string>{"tmp"});

    // Something else on the sprite meanwhile, so that only a new hand-off brings the capture back.
    auto other = std::make_unique<TBitmap>();
    other->SetSize(2, 2);
    SpriteImage()->Picture()->TakeGraphic(std::move(other));
    ASSERT_EQ(SpriteImage()->Width(), 2);

    // The focus goes to another window and comes back.
    const Window elsewhere = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, elsewhere);
    XSync(display, False);
    PumpFor(30);
    XSetInputFocus(display, elsewhere, RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return !Form->Active(); })) << "losing the focus deactivates the form";
    EXPECT_EQ(SpriteImage()->Width(), 2) << "deactivation hands nothing over";
    XSetInputFocus(display, Form->Handle(), RevertToParent, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return Form->Active(); })) << "regaining the focus activates the form";
    XDestroyWindow(display, elsewhere);
    XSync(display, False);

    ExpectTheCapture(rect, "after the second activation");
    ExpectHeldInTheDeletedFile("after the second activation");
    EXPECT_TRUE(FDir.TmpEntries().empty()) << "left in TMPDIR: " << FDir.TmpEntries().front();
    EXPECT_EQ(WorkingFolderEntries(), std::vector<std::string>{"tmp"});
    EXPECT_TRUE(Reported.empty()) << Reported.front();
}

} // namespace
