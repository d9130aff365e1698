/*
 * Builds the window, viewer and scene a display test draws with, and checks at tear-down that they
 * leave nothing behind. MakeForm comes first, since the later steps hand Form to what they create.
 * MakeViewer goes before MakeScene, because only MakeScene gives the viewer its camera.
 */
#include "display/viewer_fixture.h"

#include "base/application.h"
#include "display/display_helpers.h"
#include "gl/context.h"
#include "platform/x11/glx_context.h"
#include "timing/cadencer.h"

#include <string>

namespace vorlgl::testing {

void FormFixture::MakeForm(int AWidth, int AHeight) {
    std::string error;
    ASSERT_TRUE(TryInitializePlatform(error)) << error;
    Application->ResetTerminated();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(0, 0, AWidth, AHeight);
}

void FormFixture::ShowUntil(const std::function<bool()>& AShown, const char* AWhat) {
    Form->Show();
    ASSERT_TRUE(PumpUntil(AShown)) << AWhat;
}

void FormFixture::TearDown() {
    // The form goes first, so that the checks below see the state its destruction leaves.
    Form.reset();
    EXPECT_EQ(TrackedWindowCount(), 0);
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(TickHandler(), nullptr);
    Application->ResetTerminated();
}

void ViewerFixture::MakeViewer(TColor ABackground) {
    Viewer = new TGLSceneViewer(Form.get());
    Viewer->SetParent(Form.get());
    Viewer->SetAlign(TAlign::alClient);
    Viewer->Buffer().SetBackgroundColor(ABackground);
}

void ViewerFixture::MakeScene() {
    Scene = new TGLScene(Form.get());
    Camera = new TGLCamera(nullptr);
    Scene->CameraRoot()->AppendChild(Camera);
    if (Viewer)
        Viewer->SetCamera(Camera);
}

} // namespace vorlgl::testing
