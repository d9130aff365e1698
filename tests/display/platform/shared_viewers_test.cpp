// Two viewers of one scene on Mesa: the scene's display lists (here a sphere's) are compiled once and
// drawn by both, because each later context is created sharing the earlier one's lists. The lists
// survive the viewer that compiled them, and a viewer made afterwards draws them too.
#include <gtest/gtest.h>

#include "display/display_helpers.h"
#include "display/frame_readback.h"
#include "display/viewer_fixture.h"
#include "objects/sphere.h"
#include "scene/light.h"
#include "texture/color.h"

#include <algorithm>
#include <map>
#include <vector>

namespace vorlgl {
namespace {

constexpr int kSize = 64;

class SharedViewersTest : public testing::ViewerFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakeForm(2 * kSize, kSize));
        MakeScene();
        Sphere = new TSphere(nullptr);
        Sphere->SetRadius(2);
        Scene->ObjectRoot()->AppendChild(Sphere);
        auto* light = new TGLLightSource(nullptr);
        Scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetPoint3(2, 3, 12);
        Camera->Position()->SetPoint3(0, 0, 12);
        Camera->SetTargetObject(Sphere);
    }
    TGLSceneViewer* AddViewer(int ALeft) {
        auto* viewer = new TGLSceneViewer(Form.get());
        viewer->SetParent(Form.get());
        viewer->SetBounds(ALeft, 0, kSize, kSize);
        viewer->Buffer().SetBackgroundColor(clBlack);
        viewer->SetCamera(Camera);
        viewer->PostRender() = [this, viewer](TObject*) {
            Centres[viewer] = testing::ReadBackBuffer(kSize, kSize).At(kSize / 2, kSize / 2);
        };
        return viewer;
    }
    /// Renders one frame of AViewer and checks that the lit sphere covers its centre.
    void ExpectSphere(TGLSceneViewer* AViewer, const char* AWhich) {
        Centres.erase(AViewer);
        AViewer->Buffer().RenderFrame();
        ASSERT_EQ(Centres.count(AViewer), 1u) << AWhich << ": no frame";
        const testing::TPixel pixel = Centres[AViewer];
        EXPECT_GE(std::max({pixel[0], pixel[1], pixel[2]}), 60)
            << AWhich << ": centre (" << pixel[0] << ", " << pixel[1] << ", " << pixel[2]
            << "), expected the lit grey sphere, not the black background";
    }

    TSphere* Sphere = nullptr;
    std::map<TGLSceneViewer*, testing::TPixel> Centres;
};

} // namespace

TEST_F(SharedViewersTest, BothViewersDrawTheSphereAndTheListsOutliveTheFirst) {
    TGLSceneViewer* first = AddViewer(0);
    TGLSceneViewer* second = AddViewer(kSize);
    Form->Show();
    ASSERT_TRUE(testing::PumpUntil([&] { return Centres.count(first) && Centres.count(second); }))
        << "the first exposures paint both viewers";
    ASSERT_NE(first->Buffer().Context(), nullptr);
    ASSERT_NE(second->Buffer().Context(), nullptr);
    ExpectSphere(first, "first viewer");
    ExpectSphere(second, "second viewer");
    TGLContext* secondContext = second->Buffer().Context();
    EXPECT_EQ(secondContext->SharingGroup().size(), 2u) << "the scene's buffers share their lists";

    // The first viewer goes: its context hands the sphere's list to the second, and GLX keeps the
    // list because a context of its share group is still alive.
    delete first;
    EXPECT_EQ(secondContext->SharingGroup(), (std::vector<TGLContext*>{secondContext}));
    ExpectSphere(second, "second viewer after the first went");

    // A viewer made now joins the survivor's share group.
    TGLSceneViewer* third = AddViewer(0);
    third->HandleNeeded();
    ASSERT_TRUE(testing::PumpUntil([&] { return Centres.count(third) > 0; }));
    ASSERT_NE(third->Buffer().Context(), nullptr);
    ExpectSphere(third, "viewer made after the first went");
    ExpectSphere(second, "second viewer beside the third");
}

} // namespace vorlgl
