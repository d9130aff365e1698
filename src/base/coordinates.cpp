/*
 * Holds four floats whose w depends on the kind, tells the owner about changes, and converts the
 * value to and from its 16-byte stored form. The setters write FValue first and then call
 * SignalChange, so the owner sees the new value when it reacts. Assign, InitValue and
 * ReadCoordinatesData write silently. When a scene description is read, the property table routes
 * "Coordinates" to the silent path and X, Y and Z to the signalling one.
 */
#include "base/coordinates.h"

#include "base/exceptions.h"
#include "base/float_bits.h"
#include "base/property_reader.h"

namespace vorlgl {

namespace {

// Four components of four bytes each.
constexpr size_t CoordinatesPayloadSize = 16;

} // namespace

TGLCoordinates::TGLCoordinates(TPersistent* AOwner, TCoordinatesKind AKind, const TFloat4& AInitial)
    : TGLUpdateAbleObject(AOwner), FKind(AKind) {
    // Silent on purpose: an owner that creates this object in its own constructor is not yet ready
    // to react.
    InitValue(AInitial);
}

// A null owner or one that is not a node fails the cast and takes the inherited path. A node is
// handed this object, not ASender's value.
void TGLCoordinates::SignalChange(TObject* Sender) {
    // A node repairs its axes and marks its matrices itself; it is told nothing else.
    if (auto* node = dynamic_cast<TGLNodeNotices*>(Owner())) {
        node->NodeCoordinatesChanged(this);
        return;
    }
    TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLCoordinates::Assign(TPersistent* ASource) {
    // w is copied without regard to the kind, so a point assigned from a vector ends with w = 0. A
    // null source fails the cast and goes to the inherited Assign.
    if (auto* source = dynamic_cast<TGLCoordinates*>(ASource)) {
        FValue = source->FValue;
        return;
    }
    TGLUpdateAbleObject::Assign(ASource);
}

void TGLCoordinates::SetDirection3(float AX, float AY, float AZ) {
    VORLGL_ASSERT(FKind != TCoordinatesKind::ckPoint);
    FValue = TFloat4{AX, AY, AZ, 0.0f};
    SignalChange(this);
}

void TGLCoordinates::SetXYZW(float AX, float AY, float AZ, float AW) {
    VORLGL_ASSERT(FKind != TCoordinatesKind::ckPoint);
    FValue = TFloat4{AX, AY, AZ, AW};
    SignalChange(this);
}

void TGLCoordinates::SetPoint3(float AX, float AY, float AZ) {
    VORLGL_ASSERT(FKind != TCoordinatesKind::ckVector);
    FValue = TFloat4{AX, AY, AZ, 1.0f};
    SignalChange(this);
}

// Needs no check of the kind, since it adjusts w instead: (1, 2, 3, 5) becomes (1, 2, 3, 1) on a
// point, (1, 2, 3, 0) on a vector, and stays as it is on a free object.
void TGLCoordinates::SetFromFloat4(const TFloat4& AValue) {
    FValue = AValue;
    if (FKind == TCoordinatesKind::ckPoint)
        FValue.W = 1.0f;
    else if (FKind == TCoordinatesKind::ckVector)
        FValue.W = 0.0f;
    SignalChange(this);
}

void TGLCoordinates::SetComponent(int AIndex, float AValue) {
    // An index outside x..w would write beyond the value.
    VORLGL_ASSERT(AIndex >= 0 && AIndex <= 3);
    // Index 3 writes w as given on every kind; nothing here brings it back to 0 or 1.
    FValue[AIndex] = AValue;
    SignalChange(this);
}

float TGLCoordinates::Length() const {
    return Float4Length(FValue);
}

std::vector<uint8_t> TGLCoordinates::CoordinatesData() const {
    std::vector<uint8_t> data;
    data.reserve(CoordinatesPayloadSize);
    for (int i = 0; i < 4; ++i) {
        // Shifting the bits out lowest byte first gives the same payload on any machine: 1.0 is
        // 0x3F800000 and is stored as 00 00 80 3F.
        const uint32_t bits = FloatBits(FValue[i]);
        for (int b = 0; b < 4; ++b)
            data.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    }
    return data;
}

void TGLCoordinates::ReadCoordinatesData(const std::vector<uint8_t>& AData) {
    // Checked before the first write, so a refused payload leaves no half-replaced value.
    if (AData.size() != CoordinatesPayloadSize)
        throw EReadError(Format("Coordinates payload of %zu bytes, 16 expected", AData.size()));
    for (int i = 0; i < 4; ++i) {
        // Component i takes bytes 4 * i to 4 * i + 3, so y comes from bytes 4 to 7. Each byte is
        // widened to 32 unsigned bits before the shift, as shifting a plain int by 24 could reach
        // its sign bit.
        uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= uint32_t(AData[static_cast<size_t>(4 * i + b)]) << (8 * b);
        FValue[i] = BitsFloat(bits);
    }
}

const TPropertyTable& TGLCoordinates::StaticProperties() {
    // X, Y and Z have no single default: a position starts at the origin, a direction along z.
    static const TPropertyTable table(
        {&TGLUpdateAbleObject::StaticProperties()},
        {Property("Coordinates", TPropertyKind::Binary, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      const std::vector<uint8_t> data = AReader.ReadBinary();
                      // Tested here as well as in ReadCoordinatesData, so that a wrong length is
                      // reported through the reader that met it.
                      if (data.size() != CoordinatesPayloadSize)
                          AReader.Error(Format("Coordinates payload of %zu bytes, 16 expected", data.size()));
                      As<TGLCoordinates>(AObject).ReadCoordinatesData(data);
                  }),
         Property("X", TPropertyKind::Float, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      // Goes through SetComponent, so a description that stores X, Y and Z signals
                      // the owner three times, with the value only partly read at the first two.
                      As<TGLCoordinates>(AObject).SetComponent(0, ReadSingle(AReader));
                  }),
         Property("Y", TPropertyKind::Float, nullptr,
                  [](TPersistent& AObject, TPropertyReader& AReader) {
                      As<TGLCoordinates>(AObject).SetComponent(1, ReadSingle(AReader));
                  }),
         Property("Z", TPropertyKind::Float, nullptr, [](TPersistent& AObject, TPropertyReader& AReader) {
             As<TGLCoordinates>(AObject).SetComponent(2, ReadSingle(AReader));
         })});
    return table;
}

} // namespace vorlgl
