#pragma once
// The bit pattern of a float and back, for the stored forms that write a float as its four bytes.

#include <cstdint>
#include <cstring>

namespace vorlgl {

/// The IEEE-754 bits of AValue.
inline uint32_t FloatBits(float AValue) {
    uint32_t bits;
    std::memcpy(&bits, &AValue, sizeof bits);
    return bits;
}

/// The float whose IEEE-754 bits are ABits.
inline float BitsFloat(uint32_t ABits) {
    float value;
    std::memcpy(&value, &ABits, sizeof value);
    return value;
}

} // namespace vorlgl
