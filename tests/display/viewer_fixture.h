#pragma once
// The form-and-viewer set-up of the display tests: a borderless form at the top-left corner of the
// test display, a scene viewer filling it, a scene the form owns and a camera the viewer looks
// through. Each test places its own nodes and hooks the viewer's render events; after it, the form
// goes and nothing of the platform may be left behind.

// GoogleTest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "platform/forms.h"
#include "platform/scene_viewer.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "texture/color.h"

#include <functional>
#include <memory>

namespace vorlgl::testing {

/// A form on the test display, destroyed after each test with the application's terminated flag
/// cleared around it.
class FormFixture : public ::testing::Test {
protected:
    /// Starts the platform and makes the borderless form, AWidth x AHeight at (0, 0), not shown yet.
    void MakeForm(int AWidth, int AHeight);
    /// Shows the form and runs the application's loop until AShown holds.
    void ShowUntil(const std::function<bool()>& AShown,
                   const char* AWhat = "the first exposure paints a frame");
    /// Destroys the form: no tracked window, current context or tick handler may be left.
    void TearDown() override;

    std::unique_ptr<TForm> Form;
};

/// The form with a viewer filling it and a scene with a camera.
class ViewerFixture : public FormFixture {
protected:
    /// Adds a viewer filling the form and clearing to ABackground; it looks through Camera once the
    /// scene is made.
    void MakeViewer(TColor ABackground);
    /// Adds the scene, owned by the form, and a camera under its camera root; a viewer already made
    /// looks through it.
    void MakeScene();

    TGLSceneViewer* Viewer = nullptr;
    TGLScene* Scene = nullptr;
    TGLCamera* Camera = nullptr;
};

} // namespace vorlgl::testing
