// A desktop that declares a resolution (Xft.dpi on the root window, as GNOME, KDE and Xfce set it):
// the viewer hands it to the camera, so a screen of twice the pixels at twice the resolution shows
// the scene as the smaller screen does at 96, drawn at full size. Without a declaration nothing
// changes.
#include <gtest/gtest.h>

#include "base/application.h"
#include "display/display_helpers.h"
#include "objects/cube.h"
#include "platform/desktop_dpi.h"
#include "platform/forms.h"
#include "platform/scene_viewer.h"
#include "platform/x11/desktop_dpi.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/scene.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

// The root window's RESOURCE_MANAGER text; nothing when the property is absent.
std::optional<std::string> ReadResources() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> text;
    if (XGetWindowProperty(XDisplay(), RootWindow(XDisplay(), 0), XA_RESOURCE_MANAGER, 0, 1 << 20, False,
                           XA_STRING, &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

// Sets the property as xrdb does, or deletes it.
void WriteResources(const std::optional<std::string>& AText) {
    const Window root = RootWindow(XDisplay(), 0);
    if (AText)
        XChangeProperty(XDisplay(), root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(AText->data()),
                        static_cast<int>(AText->size()));
    else
        XDeleteProperty(XDisplay(), root, XA_RESOURCE_MANAGER);
    XSync(XDisplay(), False);
}

struct TShot {
    TFloat4x4 Projection{};
    int Dpi = 0;
    double Covered = 0; ///< share of the viewer's pixels that show the cube
};

class DesktopDpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        Application->ResetTerminated();
        SavedResources = ReadResources();
        const char* gdkScale = std::getenv("GDK_SCALE");
        if (gdkScale)
            SavedGdkScale = gdkScale;
        unsetenv("GDK_SCALE");
    }
    void TearDown() override {
        WriteResources(SavedResources);
        if (SavedGdkScale)
            setenv("GDK_SCALE", SavedGdkScale->c_str(), 1);
        Application->ResetTerminated();
    }

    // One frame of a lit cube seen by a camera of the saver's focal length, in a full-window viewer
    // of AWidth x AHeight at the top-left corner of the screen.
    TShot Shoot(int AWidth, int AHeight) {
        TShot shot;
        auto form = std::make_unique<TForm>(nullptr);
        form->SetBorderStyle(TFormBorderStyle::bsNone);
        form->SetBounds(0, 0, AWidth, AHeight);
        auto* viewer = new TGLSceneViewer(form.get());
        viewer->SetParent(form.get());
        viewer->SetAlign(TAlign::alClient);
        viewer->Buffer().SetBackgroundColor(clBlack);
        auto* scene = new TGLScene(form.get());
        auto* cube = new TCube(nullptr);
        scene->ObjectRoot()->AppendChild(cube);
        auto* light = new TGLLightSource(nullptr);
        scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetPoint3(3, 4, 6);
        auto* camera = new TGLCamera(nullptr);
        scene->CameraRoot()->AppendChild(camera);
        camera->SetFocalLength(90);
        camera->Position()->SetPoint3(0, 0, 4);
        camera->SetTargetObject(cube);
        viewer->SetCamera(camera);
        int frames = 0;
        viewer->PostRender() = [&](TObject*) {
            const int w = viewer->Width(), h = viewer->Height();
            std::vector<GLubyte> pixels(size_t(w) * h * 4);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            long lit = 0;
            for (size_t i = 0; i < pixels.size(); i += 4)
                lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 30;
            shot.Covered = double(lit) / (double(w) * h);
            shot.Projection = viewer->Buffer().ProjectionMatrixCopy();
            shot.Dpi = viewer->Buffer().RenderDpi();
            ++frames;
        };
        form->Show();
        EXPECT_TRUE(testing::PumpUntil([&] { return frames > 0; }))
            << "a frame at " << AWidth << "x" << AHeight;
        form.reset();
        return shot;
    }

    std::optional<std::string> SavedResources;
    std::optional<std::string> SavedGdkScale;
};

void ExpectSameProjection(const TFloat4x4& AActual, const TFloat4x4& AExpected, const char* AWhat) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(AActual.M[i][j], AExpected.M[i][j]) << AWhat << " [" << i << "][" << j << "]";
}

TEST_F(DesktopDpiTest, DoubleResolutionShowsTheSceneAsHalfTheScreenAt96) {
    WriteResources(std::nullopt);
    EXPECT_EQ(DesktopDpi(), 96);
    const TShot plainSmall = Shoot(640, 512);
    const TShot plainLarge = Shoot(1280, 1024);

    WriteResources(std::string("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"));
    EXPECT_EQ(DesktopDpi(), 192) << "read from the server now, not from when the connection opened";
    const TShot scaledLarge = Shoot(1280, 1024);

    // Without a declaration: 96 dpi and the frustum of a 1280 x 1024 window at 96 dpi, near plane at
    // 90 * 2 * 96 / (25.4 * 1280), right 0.5 and top 0.4.
    EXPECT_EQ(plainLarge.Dpi, 96);
    const float nearPlain = 90.0f * 2 * 96 / (25.4f * 1280);
    EXPECT_FLOAT_EQ(plainLarge.Projection.M[0][0], 2 * nearPlain / 1.0f);
    EXPECT_FLOAT_EQ(plainLarge.Projection.M[1][1], 2 * nearPlain / 0.8f);

    // At 192 dpi the large window projects exactly as the half-size one at 96 ...
    EXPECT_EQ(scaledLarge.Dpi, 192);
    ExpectSameProjection(scaledLarge.Projection, plainSmall.Projection,
                         "1280x1024 at 192 against 640x512 at 96");
    EXPECT_FLOAT_EQ(scaledLarge.Projection.M[0][0], 4 * nearPlain);
    // ... so the cube covers the same share of it, four times the share it has at 96 dpi.
    ASSERT_GT(plainSmall.Covered, 0.02) << "the cube is in view";
    EXPECT_NEAR(scaledLarge.Covered, plainSmall.Covered, plainSmall.Covered * 0.03);
    EXPECT_NEAR(scaledLarge.Covered / plainLarge.Covered, 4.0, 0.2);
}

TEST_F(DesktopDpiTest, GdkScaleAndUnusableResources) {
    WriteResources(std::string("Xft.dpi:\thuge\n"));
    EXPECT_EQ(Shoot(320, 256).Dpi, 96) << "garbage declares nothing";
    WriteResources(std::string("Xft.dpi:\t120\n"));
    setenv("GDK_SCALE", "2", 1);
    EXPECT_EQ(Shoot(320, 256).Dpi, 192) << "GDK_SCALE wins over the resource";
    unsetenv("GDK_SCALE");
    EXPECT_EQ(Shoot(320, 256).Dpi, 120);
}

} // namespace
} // namespace vorlgl
