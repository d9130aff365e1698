/*
 * Checks four-float coordinates whose kind (point, vector or free) decides what happens to w, who
 * is told of a change, and how the stored bytes are read and written. TSignalLog and
 * TLoggingComponent record the senders they hear, so a test can tell a signalling setter from a
 * silent one. A fake reader hands prepared values to ReadProperty. The last tests follow a change
 * notice from a coordinate up through its owners.
 */
#include "base/coordinates.h"
#include "base/exceptions.h"
#include "base/notification.h"
#include "support/fake_property_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace vorlgl {
namespace {

using test::TFakePropertyReader;

/// Records who told it of a change.
class TSignalLog : public TGLUpdateAbleObject {
public:
    TSignalLog() : TGLUpdateAbleObject(nullptr) {}
    // The base is not called, so a notice ends in this log.
    void SignalChange(TObject* Sender) override { Senders.push_back(Sender); }
    std::vector<TObject*> Senders;
};

class TLoggingComponent : public TGLUpdateAbleComponent {
public:
    explicit TLoggingComponent(TComponent* AOwner) : TGLUpdateAbleComponent(AOwner) {}
    // Records first and then forwards, so the sender is logged even when the base call throws.
    void SignalChange(TObject* Sender) override {
        Senders.push_back(Sender);
        TGLUpdateAbleComponent::SignalChange(Sender);
    }
    std::vector<TObject*> Senders;
};

// Comparing bit patterns tells 0 from -0 and lets equal NaNs match, which a float comparison would
// not do.
uint32_t Bits(float AValue) {
    uint32_t bits;
    std::memcpy(&bits, &AValue, sizeof bits);
    return bits;
}

void ExpectBits(const TFloat4& AActual, const TFloat4& AExpected) {
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bits(AActual[i]), Bits(AExpected[i])) << "component " << i;
}

TEST(Coordinates, EverySetterSignalsTheOwnerOnceWithTheCoordinatesAsSender) {
    TSignalLog owner;
    TGLCoordinates point(&owner, TCoordinatesKind::ckPoint, {0, 0, 0, 1});
    EXPECT_TRUE(owner.Senders.empty()) << "construction signals nothing";

    point.SetPoint3(1, 2, 3);
    point.SetFromFloat4({4, 5, 6, 7});
    point.SetComponent(1, 5); // unchanged value, still a change notice
    point.SetX(9);
    // Four setter calls give four entries, all pointing at the coordinates. The point kind turned
    // the 7 passed as w into 1, and SetX then replaced the 4 with 9, which leaves 9, 5, 6, 1.
    EXPECT_EQ(owner.Senders, (std::vector<TObject*>(4, &point)));
    ExpectBits(point.Value(), {9, 5, 6, 1});

    point.InitValue({1, 1, 1, 1});
    TGLCoordinates other(nullptr, TCoordinatesKind::ckVector, {0, 0, 0, 0});
    point.Assign(&other);
    EXPECT_EQ(owner.Senders.size(), 4u) << "InitValue and Assign are silent";
}

TEST(Coordinates, SetFromFloat4FixesWByKind) {
    struct Case {
        TCoordinatesKind Kind;
        float W;
    } const cases[] = {
        {TCoordinatesKind::ckPoint, 1},
        {TCoordinatesKind::ckVector, 0},
        {TCoordinatesKind::ckFree, 7},
    };
    // The same input w of 7 goes into each kind: a point forces it to 1, a vector to 0, and a free
    // value keeps it.
    for (const Case& c : cases) {
        TGLCoordinates coords(nullptr, c.Kind, {0, 0, 0, 0});
        coords.SetFromFloat4({1, 2, 3, 7});
        ExpectBits(coords.Value(), {1, 2, 3, c.W});
    }
}

TEST(Coordinates, WholeValueSettersRefuseTheWrongKindAndKeepTheValue) {
    TSignalLog owner;
    TGLCoordinates point(&owner, TCoordinatesKind::ckPoint, {1, 2, 3, 1});
    TGLCoordinates vector(&owner, TCoordinatesKind::ckVector, {0, 1, 0, 0});
    // A refused setter must throw before it writes or signals; the unchanged values and the empty
    // log below depend on that order.
    EXPECT_THROW(point.SetDirection3(0, 0, 1), EAssertionFailed);
    EXPECT_THROW(point.SetXYZW(0, 0, 1, 0), EAssertionFailed);
    EXPECT_THROW(vector.SetPoint3(5, 5, 5), EAssertionFailed);
    ExpectBits(point.Value(), {1, 2, 3, 1});
    ExpectBits(vector.Value(), {0, 1, 0, 0});
    EXPECT_TRUE(owner.Senders.empty());

    TGLCoordinates free(&owner, TCoordinatesKind::ckFree, {0, 0, 0, 0});
    // A free value takes either form, and the setter picks w: 0 for a direction, 1 for a point.
    free.SetDirection3(1, 2, 3);
    ExpectBits(free.Value(), {1, 2, 3, 0});
    free.SetPoint3(1, 2, 3);
    ExpectBits(free.Value(), {1, 2, 3, 1});
    // SetXYZW stores w as given on a vector, so code must not assume that a vector's w is 0.
    vector.SetXYZW(0, 0, 0, 5);
    ExpectBits(vector.Value(), {0, 0, 0, 5});
    // Valid component indexes are 0 to 3.
    EXPECT_THROW(free.SetComponent(4, 1), EAssertionFailed);
}

TEST(Coordinates, WithoutOwnerEverySetterWorksAndTellsNobody) {
    TGLCoordinates coords(nullptr, TCoordinatesKind::ckVector, {0, 0, 0, 0});
    coords.SetDirection3(1, 0, 0);
    coords.SetXYZW(1, 2, 3, 4);
    // Being a vector, this drops the 1 passed as w and stores 0; the next line has to set w by
    // hand. The length is then the root of 9 + 16 + 0 + 1 = 26.
    coords.SetFromFloat4({3, 4, 0, 1});
    coords.SetComponent(3, 1);
    coords.SetY(4);
    ExpectBits(coords.Value(), {3, 4, 0, 1});
    EXPECT_FLOAT_EQ(coords.Length(), std::sqrt(26.0f)) << "w counts in the length";
}

TEST(Coordinates, AssignCopiesAllFourFloatsAndKeepsTheKind) {
    TGLCoordinates point(nullptr, TCoordinatesKind::ckPoint, {1, 2, 3, 1});
    TGLCoordinates vector(nullptr, TCoordinatesKind::ckVector, {4, 5, 6, 0});
    vector.Assign(&point);
    // The source's w of 1 lands in a vector unchanged: Assign copies the floats without applying
    // the kind rule that SetFromFloat4 applies.
    ExpectBits(vector.Value(), {1, 2, 3, 1});
    EXPECT_EQ(vector.Kind(), TCoordinatesKind::ckVector);

    TSignalLog stranger;
    EXPECT_THROW(vector.Assign(&stranger), EConvertError);
    EXPECT_THROW(vector.Assign(nullptr), EConvertError);
}

TEST(Coordinates, StoredPayloadIsReadBitForBitWithoutSignal) {
    TSignalLog owner;
    TGLCoordinates up(&owner, TCoordinatesKind::ckVector, {0, 1, 0, 0});
    TFakePropertyReader reader;
    // Sixteen bytes hold x, y, z and w in turn. The tiny z shows that loading neither rounds nor
    // normalises.
    reader.Binary = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,
                     0xb4, 0xf4, 0x6e, 0xb2, 0x00, 0x00, 0x00, 0x00};
    ASSERT_TRUE(up.ReadProperty("Coordinates", reader));
    ExpectBits(up.Value(), {0, 1, -1.3909062e-08f, 0});
    EXPECT_TRUE(owner.Senders.empty());

    // w is taken as stored too, even on a vector.
    reader.Binary = {0x00, 0x00, 0x80, 0x27, 0xff, 0xff, 0x7f, 0x3f,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f};
    up.ReadProperty("Coordinates", reader);
    ExpectBits(up.Value(), {3.5527137e-15f, 0.99999994f, 0, 1});
    // Writing gives back the very bytes that were read, so loading and saving loses nothing.
    EXPECT_EQ(up.CoordinatesData(), reader.Binary);
}

TEST(Coordinates, PayloadOfAnotherLengthIsRefused) {
    TGLCoordinates position(nullptr, TCoordinatesKind::ckPoint, {1, 2, 3, 1});
    TFakePropertyReader reader;
    // Only 16 bytes are accepted. 15 and 17 sit on either side of that, and 32 shows that a longer
    // multiple is refused too. The filler differs from the starting value, so a partial write
    // would show up.
    for (size_t size : {0u, 12u, 15u, 17u, 32u}) {
        reader.Binary.assign(size, 0x41);
        EXPECT_THROW(position.ReadProperty("Coordinates", reader), EReadError) << size << " bytes";
        ExpectBits(position.Value(), {1, 2, 3, 1});
    }
    EXPECT_THROW(position.ReadCoordinatesData(std::vector<uint8_t>(8)), EReadError);
}

TEST(Coordinates, PayloadIsWrittenAsLittleEndianFloats) {
    TGLCoordinates position(nullptr, TCoordinatesKind::ckPoint, {0, 0, 20, 1});
    EXPECT_EQ(position.CoordinatesData(),
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa0, 0x41,
                                    0x00, 0x00, 0x80, 0x3f}));
}

// Unlike the binary payload, a single published component goes through the setter and so tells the
// owner. W is not a property of this name set: ReadProperty answers false and leaves the value and
// the log alone.
TEST(Coordinates, PublishedXYZAreReadAsSignallingSetters) {
    TSignalLog owner;
    TGLCoordinates coords(&owner, TCoordinatesKind::ckPoint, {0, 0, 0, 1});
    TFakePropertyReader reader;
    reader.Float = 2.5;
    EXPECT_TRUE(coords.ReadProperty("Y", reader));
    EXPECT_FALSE(coords.ReadProperty("W", reader));
    ExpectBits(coords.Value(), {0, 2.5f, 0, 1});
    EXPECT_EQ(owner.Senders.size(), 1u);
}

// Each level passes itself on as the sender, not the original source: coords tells material,
// middle hears material, and top hears middle. The locals die in reverse order, so coords and
// material are gone before top frees middle.
TEST(Notification, ChangesTravelThroughObjectsAndComponentsToTheTop) {
    TLoggingComponent top(nullptr);
    auto* middle = new TLoggingComponent(&top);
    TGLUpdateAbleObject material(middle);
    TGLCoordinates coords(&material, TCoordinatesKind::ckFree, {0, 0, 0, 0});
    coords.SetComponent(0, 1);
    EXPECT_EQ(middle->Senders, (std::vector<TObject*>{&material}));
    EXPECT_EQ(top.Senders, (std::vector<TObject*>{middle}));
}

TEST(Notification, ComponentOwnedByANonUpdatableComponentFailsTheConversion) {
    TComponent form(nullptr);
    auto* child = new TLoggingComponent(&form);
    // A component with an owner insists that the owner is updatable and throws if it is not. With
    // no owner at all, as for alone below, the notice simply ends.
    EXPECT_THROW(child->SignalChange(child), EInvalidCast);
    TLoggingComponent alone(nullptr);
    EXPECT_NO_THROW(alone.SignalChange(&alone));

    TPersistent plainOwner;
    // An updatable object is more lenient than a component: an owner of another type is skipped
    // without an error.
    TGLUpdateAbleObject object(&plainOwner);
    EXPECT_NO_THROW(object.SignalChange(&object)) << "any other owner is not told";
}

} // namespace
} // namespace vorlgl
