/*
 * Checks that RGBA colours and the material faces built from them hold the right values and notify
 * their owners at the right moments. A colour reports to its owner, and a face sits between its
 * four colours and its own owner, handing a colour's notice upward. Helper owners at the end of
 * that chain record what arrives, so the signal counts are running totals within a test. Loading a
 * colour from stored data has to stay silent, while its setters signal real changes. Conversion
 * from Windows colour values is checked separately, without owners.
 */
#include "texture/color.h"
#include "texture/face_properties.h"

#include "base/exceptions.h"
#include "scene/scene_object.h"
#include "support/fake_property_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorlgl {
namespace {

// Stands in for a material: counts the change notices that reach it.
class TCountingOwner : public TGLUpdateAbleObject {
public:
    TCountingOwner() : TGLUpdateAbleObject(nullptr) {}
    VORLGL_CLASS_NAME(TCountingOwner)
    void SignalChange(TObject* Sender) override {
        // The base version is not called, so a notice ends here.
        ++Signals;
        LastSender = Sender;
    }
    int Signals = 0;
    TObject* LastSender = nullptr;
};

// A node that records each change notice it receives and whether its display list was stale then.
class TLoggingNode : public TGLBaseSceneObject {
public:
    // The flag is cleared at construction so that finding it set in a later notice proves the
    // colour change set it.
    TLoggingNode() : TGLBaseSceneObject(nullptr) { ExcludeChangeFlag(TGLObjectChange::ListStale); }
    VORLGL_CLASS_NAME(TLoggingNode)
    void SignalChange(TObject* Sender) override {
        // The flag is sampled while the notice is being delivered; reading it after the setter
        // returned could not show which came first.
        Notices.push_back({Sender, ChangeFlags().Contains(TGLObjectChange::ListStale)});
    }
    struct TNotice {
        TObject* Sender;
        bool ListStale;
        // Comparing whole vectors of notices with EXPECT_EQ needs this operator; it makes order,
        // sender and flag all count.
        bool operator==(const TNotice& AOther) const {
            return Sender == AOther.Sender && ListStale == AOther.ListStale;
        }
    };
    std::vector<TNotice> Notices;
};

void ExpectColor(const TFloat4& AExpected, const TGLColor& AColor) {
    EXPECT_TRUE(Float4Equal(AExpected, AColor.RgbaRef()))
        << "expected (" << AExpected.X << ", " << AExpected.Y << ", " << AExpected.Z << ", " << AExpected.W
        << ") got (" << AColor.Red() << ", " << AColor.Green() << ", " << AColor.Blue() << ", "
        << AColor.Alpha() << ")";
}

TEST(Color, StoredPayloadLoadsSilentlyAndUnclamped) {
    TCountingOwner owner;
    TGLColor color(&owner);
    ExpectColor(ColorBlack, color);
    test::TFakePropertyReader reader;
    // The lightning manager's stored colour: (0, 0, 1, 0), alpha 0 kept as it is.
    reader.Binary = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0};
    ASSERT_TRUE(color.ReadProperty("Color", reader));
    ExpectColor({0, 0, 1, 0}, color);
    // Writing gives back the same sixteen bytes: four little-endian floats in the order red,
    // green, blue, alpha, where 00 00 80 3f is 1.0.
    EXPECT_EQ(color.ColorData(), reader.Binary);
    EXPECT_EQ(owner.Signals, 0);

    reader.Binary = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f, 0xAA, 0xBB};
    color.ReadProperty("Color", reader); // bytes past the sixteenth are ignored
    ExpectColor({1, 0, 0, 1}, color);

    // A short payload overwrites only the bytes it has. Alpha is not covered by these six bytes
    // and still reads 1, as the previous payload set it.
    reader.Binary = {0, 0, 0, 0x3f, 0, 0}; // 0.5, then the two low bytes of green
    color.ReadProperty("Color", reader);
    ExpectColor({0.5f, 0, 0, 1}, color);
    EXPECT_EQ(owner.Signals, 0);
}

TEST(Color, WritersSignalOnlyOnChange) {
    TCountingOwner owner;
    TGLColor color(&owner);
    // Setting a component to the value it already has must not signal, so the count stays 0 until
    // red really changes.
    color.SetRed(0); // already 0
    EXPECT_EQ(owner.Signals, 0);
    color.SetRed(0.5f);
    color.SetAlpha(0.25f);
    EXPECT_EQ(owner.Signals, 2);
    EXPECT_EQ(owner.LastSender, &color);
    // InitColor replaces the value without a notice, which is why the count is still 2 afterwards.
    color.InitColor(ColorWhite);
    EXPECT_EQ(owner.Signals, 2);
    color.SetRgba(ColorWhite); // always signals
    EXPECT_EQ(owner.Signals, 3);

    TGLColor source(nullptr);
    source.SetRgba(ColorOrange); // no owner: nothing to tell, nothing raised
    // Assign copies all four components yet raises a single notice, taking the count from 3 to 4.
    color.Assign(&source);
    ExpectColor(ColorOrange, color);
    EXPECT_EQ(owner.Signals, 4);
    // A source that is not a colour raises, and so does null.
    EXPECT_THROW(color.Assign(&owner), EConvertError);
    EXPECT_THROW(color.Assign(nullptr), EConvertError);
}

TEST(Color, NodeOwnerRecompilesBeforeBeingTold) {
    TLoggingNode node;
    TGLColor color(&node);
    color.SetBlue(1);
    // The display list is marked stale first (that notice comes from the node itself), then the
    // owner hears of the colour.
    using TNotice = TLoggingNode::TNotice;
    EXPECT_EQ(node.Notices, (std::vector<TNotice>{{&node, true}, {&color, true}}));
    EXPECT_TRUE(node.ChangeFlags().Contains(TGLObjectChange::ListStale));
}

TEST(Color, FromWindowsColorValue) {
    struct Case {
        TColor In;
        float Alpha;
        TFloat4 Out;
    };
    // Worked out in double and narrowed once: 240 / 255 is about 0.941, the grey expected for each
    // channel of clBtnFace.
    const float btnFace = static_cast<float>(240 * (1.0 / 255.0));
    const Case cases[] = {
        {255, 1, {1, 0, 0, 1}},                                              // red in the lowest byte
        {clBlack, 0.5f, {0, 0, 0, 0.5f}},                                    //
        {0x00FF8000, 1, {0, static_cast<float>(128 * (1.0 / 255.0)), 1, 1}}, // blue in byte 2
        {0x7F0000FF, 1, {1, 0, 0, 1}},                                       // the fourth byte is not colour
        {clBtnFace, 1, {btnFace, btnFace, btnFace, 1}},                      // system colour resolved
        {static_cast<TColor>(0xFF0000C8u), 1, {0, 0, 0, 1}},                 // unknown system colour
    };
    for (const Case& c : cases) {
        const TFloat4 out = ColorFromWinColor(c.In, c.Alpha);
        EXPECT_TRUE(Float4Equal(out, c.Out))
            << std::hex << c.In << ": " << out.X << ", " << out.Y << ", " << out.Z << ", " << out.W;
    }
    // As 32 bits this is 0xFF00000F: the top byte marks a system colour and the low byte is its
    // index, 15. The unknown case above has index 200 and has to give black, not a red of 200.
    EXPECT_EQ(clBtnFace, -16777201);
}

TEST(FaceProperties, DefaultsAndStoredProperties) {
    TGLFaceProperties face(nullptr);
    ExpectColor(ColorGray20, *face.Ambient());
    ExpectColor(ColorGray80, *face.Diffuse());
    ExpectColor(ColorBlack, *face.Emission());
    ExpectColor(ColorBlack, *face.Specular());
    EXPECT_EQ(face.Shininess(), 0);
    EXPECT_EQ(face.PolygonMode(), TPolygonMode::pmFill);

    test::TFakePropertyReader reader;
    reader.Binary = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f};
    // The path is walked from the face to its Emission colour, which then reads its own Color
    // property from the same reader.
    ASSERT_TRUE(test::ReadPropertyPath(&face, "Emission.Color", reader));
    ExpectColor({1, 0, 0, 1}, *face.Emission());
    reader.Integer = 64;
    ASSERT_TRUE(face.ReadProperty("Shininess", reader));
    EXPECT_EQ(face.Shininess(), 64);
    // 64 was accepted above; 300 is out of range and has to raise instead of being clamped.
    reader.Integer = 300;
    EXPECT_THROW(face.ReadProperty("Shininess", reader), EReadError);
    reader.Ident = "pmLines";
    ASSERT_TRUE(face.ReadProperty("PolygonMode", reader));
    EXPECT_EQ(face.PolygonMode(), TPolygonMode::pmLines);
    // An unknown name is reported by a false result, not by an exception.
    EXPECT_FALSE(test::ReadPropertyPath(&face, "Unknown.Color", reader));
}

TEST(FaceProperties, ChangesReachTheMaterialOnce) {
    TCountingOwner material;
    TGLFaceProperties face(&material);

    TGLColor red(nullptr);
    red.InitColor({1, 0, 0, 1});
    face.SetAmbient(red); // the owned colour copies silently; the face signals once
    ExpectColor({1, 0, 0, 1}, *face.Ambient());
    // SetAmbient copies the value into the colour the face already owns, so the caller keeps
    // ownership of its own object.
    EXPECT_NE(face.Ambient(), &red);
    EXPECT_EQ(material.Signals, 1);
    EXPECT_EQ(material.LastSender, &face);

    // One component change must arrive at the material as one notice, not one per level of the
    // chain.
    face.Diffuse()->SetGreen(0.1f); // colour -> face -> material
    EXPECT_EQ(material.Signals, 2);

    // Both calls repeat the current defaults, 0 and pmFill, so neither may signal.
    face.SetShininess(0);
    face.SetPolygonMode(TPolygonMode::pmFill);
    EXPECT_EQ(material.Signals, 2);
    face.SetShininess(12);
    EXPECT_EQ(material.Signals, 3);

    TCountingOwner material2;
    TGLFaceProperties target(&material2);
    // Several colours and the shininess are copied here, but the target's owner hears of it once.
    target.Assign(&face);
    EXPECT_EQ(material2.Signals, 1);
    ExpectColor(face.Ambient()->RgbaRef(), *target.Ambient());
    ExpectColor(face.Diffuse()->RgbaRef(), *target.Diffuse());
    EXPECT_EQ(target.Shininess(), 12);

    // Unlike a colour, a face takes a wrong or null source without raising, and it must not signal
    // either.
    target.Assign(&red); // foreign sources are ignored without error
    target.Assign(nullptr);
    EXPECT_EQ(material2.Signals, 1);
}

} // namespace
} // namespace vorlgl
