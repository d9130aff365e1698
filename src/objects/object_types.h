#pragma once
// Settings shared by the primitives: which way their normals point and how GLU quadrics make normals.

#include "base/property_reader.h"

#include <cstdint>

namespace vorlgl {

/// Which way a primitive's normals (and, for quadrics, its faces) point.
enum class TNormalDirection : uint8_t { ndInside, ndOutside };

/// Normal generation of GLU quadrics.
enum class TNormalSmoothing : uint8_t { nsFlat, nsSmooth, nsNone };

/// Reads "ndInside" or "ndOutside".
inline TNormalDirection ReadNormalDirection(TPropertyReader& AReader) {
    return ReadEnum<TNormalDirection>(
        AReader, {{"ndInside", TNormalDirection::ndInside}, {"ndOutside", TNormalDirection::ndOutside}});
}

/// Reads "nsFlat", "nsSmooth" or "nsNone".
inline TNormalSmoothing ReadNormalSmoothing(TPropertyReader& AReader) {
    return ReadEnum<TNormalSmoothing>(AReader, {{"nsFlat", TNormalSmoothing::nsFlat},
                                                {"nsSmooth", TNormalSmoothing::nsSmooth},
                                                {"nsNone", TNormalSmoothing::nsNone}});
}

} // namespace vorlgl
