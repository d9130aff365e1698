#pragma once
// The coordinates property object: a TFloat4 of a given kind (point, vector or free) owned by a node,
// a light, a texture or an effect manager, with its 16-byte stored form.

#include "base/notification.h"
#include "base/vector_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {

/// What a coordinates object holds: a point (w normally 1), a vector (w normally 0), or anything.
enum class TCoordinatesKind : uint8_t { ckPoint, ckVector, ckFree };

/// Four float32 coordinates of a fixed kind; every change through a setter signals the owner.
class TGLCoordinates : public TGLUpdateAbleObject {
public:
    /// AOwner (may be null) is told of changes; AInitial is taken as it is, without a signal.
    TGLCoordinates(TPersistent* AOwner, TCoordinatesKind AKind, const TFloat4& AInitial);
    VORLGL_CLASS_NAME(TGLCoordinates)

    /// A scene node owner repairs and reacts through its CoordinatesChanged; others as inherited.
    void SignalChange(TObject* Sender) override;
    /// From another TGLCoordinates: copies its four floats (w too), keeps this kind, no signal.
    void Assign(TPersistent* ASource) override;

    TCoordinatesKind Kind() const { return FKind; }
    /// The value, read or written in place by the owner (in-place writes signal nothing).
    const TFloat4& Value() const { return FValue; }
    TFloat4& Value() { return FValue; }

    /// Sets the value as it is, without a signal.
    void InitValue(const TFloat4& AValue) { FValue = AValue; }
    /// (x, y, z, 0); a programming error on a point.
    void SetDirection3(float AX, float AY, float AZ);
    /// (x, y, z, w); a programming error on a point.
    void SetXYZW(float AX, float AY, float AZ, float AW);
    /// (x, y, z, 1); a programming error on a vector.
    void SetPoint3(float AX, float AY, float AZ);
    /// AValue with w forced to 1 on a point and to 0 on a vector, kept on a free object.
    void SetFromFloat4(const TFloat4& AValue);
    /// Component AIndex (0 = x ... 3 = w) := AValue; signals even when the value is unchanged.
    void SetComponent(int AIndex, float AValue);
    /// Length of the value, w included.
    float Length() const;

    float X() const { return FValue.X; }
    float Y() const { return FValue.Y; }
    float Z() const { return FValue.Z; }
    void SetX(float AValue) { SetComponent(0, AValue); }
    void SetY(float AValue) { SetComponent(1, AValue); }
    void SetZ(float AValue) { SetComponent(2, AValue); }

    /// The stored "Coordinates" payload: x, y, z, w as little-endian IEEE float32, 16 bytes.
    std::vector<uint8_t> CoordinatesData() const;
    /// Replaces the value with a 16-byte "Coordinates" payload as stored, without a signal; any
    /// other length is refused (EReadError), the value then unchanged.
    void ReadCoordinatesData(const std::vector<uint8_t>& AData);

    VORLGL_PROPERTIES

private:
    TCoordinatesKind FKind;
    TFloat4 FValue;
};

} // namespace vorlgl
