// The scene description built into the program, loaded into the main window with the real classes:
// the tree in stored order, values whose exact bits matter, the pictures, the effect bindings and the
// one animation handler.

#include <gtest/gtest.h>

#include "effects/fire_fx.h"
#include "effects/object_effects.h"
#include "main_form.h"
#include "platform/controls.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene_resource.h"
#include "texture/bitmap.h"
#include "texture/jpeg_image.h"
#include "texture/material.h"
#include "texture/picture.h"
#include "texture/texture.h"
#include "texture/texture_image.h"
#include "timing/cadencer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vorlgl;

namespace {

// Lists direct children only, in index order, so comparing the result with an expected vector
// checks membership and order at once. Deeper levels need a call of their own, as the test makes
// for DummyCube3.
std::vector<std::string> ChildNames(const TGLBaseSceneObject* ANode) {
    std::vector<std::string> names;
    for (int i = 0; i < ANode->ChildCount(); ++i)
        names.push_back(ANode->ChildAt(i)->Name());
    return names;
}

// Returns null when the node's texture image is of another class than TGLPictureImage. Callers
// cast the result with dynamic_cast, which passes null on, so a missing picture and one of the
// wrong class end in the same assertion. ANode itself must not be null.
TGraphic* PictureOf(const TGLCustomSceneObject* ANode) {
    auto* image = dynamic_cast<TGLPictureImage*>(ANode->Material()->Texture()->Image());
    return image ? image->Picture()->Graphic() : nullptr;
}

// The JFIF header and the baseline frame of a JPEG stream, as far as the description promises them.
struct TJpegHeader {
    // Zero means "not found": a stream without the JFIF segment or the frame leaves its fields at
    // 0, and the comparisons in the test then fail.
    int VersionMajor = 0, VersionMinor = 0, Units = 0, XDensity = 0, YDensity = 0;
    int FrameMarker = 0, Precision = 0, Width = 0, Height = 0;
    std::vector<int> Sampling; ///< per component, horizontal * 16 + vertical
};

// Walks the marker segments from the start of the stream and stops after the first frame header,
// so the compressed picture data is never taken for segments.
TJpegHeader ReadJpegHeader(const std::vector<uint8_t>& AData) {
    TJpegHeader header;
    size_t at = 2; // after SOI
    // The bound keeps the marker's two bytes and the two length bytes readable.
    while (at + 4 <= AData.size() && AData[at] == 0xFF && header.FrameMarker == 0) {
        const int marker = AData[at + 1];
        // The length is big-endian and counts its own two bytes but not the marker's. A JFIF
        // segment of length 16 at offset 2 therefore puts the next marker at 2 + 2 + 16 = 20.
        const size_t length = size_t(AData[at + 2]) << 8 | AData[at + 3];
        const uint8_t* body = AData.data() + at + 4;
        if (at + 2 + length > AData.size())
            break;
        // Comparing five bytes includes the zero that ends the identifier.
        if (marker == 0xE0 && length >= 16 && std::memcmp(body, "JFIF", 5) == 0) {
            header.VersionMajor = body[5];
            header.VersionMinor = body[6];
            header.Units = body[7];
            header.XDensity = body[8] << 8 | body[9];
            header.YDensity = body[10] << 8 | body[11];
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // C0 to CF are frame headers, except C4 (Huffman tables), C8 (reserved) and CC
            // (arithmetic coding conditioning). Setting the marker also ends the loop.
            header.FrameMarker = marker;
            header.Precision = body[0];
            // Height is stored before width. A height of 540 arrives as the bytes 2 and 28: 2 *
            // 256 + 28.
            header.Height = body[1] << 8 | body[2];
            header.Width = body[3] << 8 | body[4];
            // Each component takes three bytes: identifier, sampling factors, quantization table.
            // The sampling bytes are thus body[7], body[10], body[13].
            for (int c = 0; c < body[5]; ++c)
                header.Sampling.push_back(body[6 + c * 3 + 1]);
        }
        at += 2 + length;
    }
    return header;
}

class SceneDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs with a null Form.
        ASSERT_TRUE(TryInitializePlatform(error)) << error;
        RegisterApplicationClasses();
        Form = std::make_unique<TForm1>(nullptr);
        // Set before the description is loaded, so a capture through this hook gives a 4 x 4
        // bitmap and does not depend on what the screen shows.
        Form->CaptureDesktopPicture = [](TBitmap& ABitmap) { ABitmap.SetSize(4, 4); };
        Form->LoadDescription(SceneDescription());
    }

    // Null both for an unknown name and for a component of another class. The expectation is not
    // fatal, so a test that goes on to use the pointer asserts it itself where a crash would hide
    // the message.
    template <typename T>
    T* Get(const char* AName) const {
        auto* component = dynamic_cast<T*>(Form->FindComponent(AName));
        EXPECT_NE(component, nullptr) << AName;
        return component;
    }

    std::unique_ptr<TForm1> Form;
};

TEST_F(SceneDescriptionTest, TreeAndComponentsInStoredOrder) {
    std::vector<std::string> owned;
    for (int i = 0; i < Form->ComponentCount(); ++i)
        owned.push_back(Form->Components(i)->Name());
    const std::vector<std::string> topLevel = {"Image1",           "GLSceneViewer1", "GLScene1",
                                               "GLCadencer1",      "Timer1",         "GLFireFXManager1",
                                               "GLThorFXManager1", "GLCadencer2"};
    // Keeps only the top-level names, still in owner order, so scene nodes owned by the form do
    // not disturb the comparison. A missing, repeated or moved component still makes the lists
    // differ.
    std::vector<std::string> ownedTopLevel;
    for (const std::string& name : owned)
        if (std::find(topLevel.begin(), topLevel.end(), name) != topLevel.end())
            ownedTopLevel.push_back(name);
    EXPECT_EQ(ownedTopLevel, topLevel);

    const TGLScene* scene = Form->GLScene1;
    EXPECT_EQ(
        ChildNames(scene->ObjectRoot()),
        (std::vector<std::string>{"DummyCube3", "DummyCube2", "Sprite1", "GLLightSource3", "DummyCube1"}));
    EXPECT_EQ(ChildNames(Get<TGLBaseSceneObject>("DummyCube3")), std::vector<std::string>{"Sphere1"});
    EXPECT_EQ(ChildNames(Form->DummyCube2),
              (std::vector<std::string>{"Annulus1", "Cube1", "Cube2", "Cube3", "Cube4", "Cube5"}));
    EXPECT_EQ(ChildNames(scene->CameraRoot()), std::vector<std::string>{"GLCamera1"});

    auto* camera = Get<TGLCamera>("GLCamera1");
    EXPECT_EQ(camera->TargetObject(), Get<TGLBaseSceneObject>("DummyCube1"));
    EXPECT_EQ(camera->FocalLength(), 90.0f);
    // The float nearest to 1e17, compared exactly.
    EXPECT_EQ(camera->DepthOfView(), 9.9999998e16f);
    EXPECT_EQ(Form->GLCadencer1->Scene(), scene);
    EXPECT_EQ(Form->GLCadencer1->TimeMultiplier(), 2.0);
    EXPECT_EQ(Form->GLCadencer2->TimeMultiplier(), 10.0);
    EXPECT_EQ(Form->GLCadencer2->SleepLength(), -1);
}

TEST_F(SceneDescriptionTest, StoredCoordinateBitsAreKept) {
    // Little-endian floats: X is 0x27800000, which is 2 to the power -48, and Y is 0x3F7FFFFF, the
    // largest float below 1. Rounding them to 0 and 1 would change the bytes.
    const std::vector<uint8_t> up = Form->DummyCube2->Up()->CoordinatesData();
    EXPECT_EQ(up,
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0x7F, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}));
    const float cube3UpY = Get<TGLBaseSceneObject>("Cube3")->Up()->Y();
    // Both bounds are needed: a value flushed to zero, even negative zero, fails this one, and a
    // noticeably negative one fails the next.
    EXPECT_LT(cube3UpY, 0.0f);
    EXPECT_GT(cube3UpY, -1e-7f);
    EXPECT_EQ(Get<TGLBaseSceneObject>("Sphere1")->Position()->Y(), -35.0f);
    EXPECT_EQ(Get<TGLBaseSceneObject>("Sprite1")->Position()->Z(), -26.0f);
}

TEST_F(SceneDescriptionTest, SixIdenticalBaselineJpegsAndTheSpritePlaceholder) {
    std::vector<uint8_t> first;
    for (const char* name : {"Annulus1", "Cube1", "Cube2", "Cube3", "Cube4", "Cube5"}) {
        auto* node = Get<TGLCustomSceneObject>(name);
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->Material()->Texture()->Disabled()) << name;
        auto* jpeg = dynamic_cast<TJPEGImage*>(PictureOf(node));
        ASSERT_NE(jpeg, nullptr) << name;
        const std::vector<uint8_t> data = jpeg->SaveToMemory();
        // Annulus1 supplies the reference bytes; the five cubes are compared with them byte for
        // byte, so reading one header afterwards covers all six.
        if (first.empty())
            first = data;
        EXPECT_EQ(data, first) << name << " carries another picture";
    }
    const TJpegHeader header = ReadJpegHeader(first);
    EXPECT_EQ(header.VersionMajor, 1);
    EXPECT_EQ(header.VersionMinor, 1);
    EXPECT_EQ(header.Units, 1); // dots per inch
    EXPECT_EQ(header.XDensity, 200);
    EXPECT_EQ(header.YDensity, 200);
    EXPECT_EQ(header.FrameMarker, 0xC0); // baseline
    EXPECT_EQ(header.Precision, 8);
    EXPECT_EQ(header.Width, 400);
    EXPECT_EQ(header.Height, 540);
    // 0x22 is 2 * 16 + 2: the first component is sampled twice in both directions, the other two
    // once, so colour has half the resolution each way.
    EXPECT_EQ(header.Sampling, (std::vector<int>{0x22, 0x11, 0x11}));

    auto* sprite = Get<TGLCustomSceneObject>("Sprite1");
    ASSERT_NE(sprite, nullptr);
    auto* placeholder = dynamic_cast<TBitmap*>(PictureOf(sprite));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->Width(), 1);
    EXPECT_EQ(placeholder->Height(), 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(placeholder->Pixel(0, y), (TColorRGB{255, 255, 255}));
    EXPECT_EQ(sprite->Material()->Texture()->TextureMode(), TGLTextureMode::tmReplace);
}

TEST_F(SceneDescriptionTest, FireEffectsAreBoundToTheirManager) {
    auto* manager = Get<TGLFireFXManager>("GLFireFXManager1");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->MaxParticles(), 400);
    EXPECT_EQ(manager->ParticleLife(), 1);
    EXPECT_EQ(manager->Cadencer(), Form->GLCadencer2);
    // Comparing pointers shows that the stored name was resolved to the very node in the tree, not
    // to a copy.
    EXPECT_EQ(manager->Reference(), Get<TGLBaseSceneObject>("Sphere1"));
    for (const char* name : {"Sphere1", "Sprite1"}) {
        auto* effects = dynamic_cast<TGLObjectEffects*>(Get<TGLBaseSceneObject>(name)->Effects());
        ASSERT_NE(effects, nullptr) << name;
        // Fatal, because the next step reads effect 0.
        ASSERT_EQ(effects->Count(), 1) << name;
        auto* fire = dynamic_cast<TGLBFireFX*>(effects->ObjectEffect(0));
        ASSERT_NE(fire, nullptr) << name;
        EXPECT_EQ(fire->Manager(), manager) << name;
    }
    // The same binding seen from the manager's side: the loop found one effect on each of two
    // nodes, and a count of 2 leaves no room for a further one.
    EXPECT_EQ(manager->AttachedEffects().size(), 2u);
}

TEST_F(SceneDescriptionTest, EachProgressStepTurnsTheStarByFixedAngles) {
    TGLBaseSceneObject* star = Form->DummyCube2;
    // The angles are measured from their loaded values, so the test does not depend on the star's
    // stored orientation.
    const float pitch = star->PitchAngle(), roll = star->RollAngle();
    // The handler is called directly, without running the cadencer, so exactly one step happens
    // per call. The steps of 0.5 and 0.001 differ 500-fold, yet each must add 3 to pitch and 2 to
    // roll, giving 6 and 4 after both.
    Form->GLCadencer1Progress(Form->GLCadencer1, 0.5, 10.0);
    EXPECT_NEAR(star->PitchAngle(), pitch + 3, 1e-4);
    EXPECT_NEAR(star->RollAngle(), roll + 2, 1e-4);
    Form->GLCadencer1Progress(Form->GLCadencer1, 0.001, 10.001); // independent of the step's length
    EXPECT_NEAR(star->PitchAngle(), pitch + 6, 1e-4);
    EXPECT_NEAR(star->RollAngle(), roll + 4, 1e-4);
}

} // namespace
