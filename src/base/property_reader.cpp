/*
 * Narrows stored 64-bit integers to 32 bits, checking the range first.
 */
#include "base/property_reader.h"

#include "base/exceptions.h"

namespace vorlgl {

int32_t ReadInt32In(TPropertyReader& AReader, int32_t AMin, int32_t AMax) {
    const int64_t value = AReader.ReadInteger();
    if (value < AMin || value > AMax)
        AReader.Error(Format("%lld is outside %d..%d", static_cast<long long>(value), AMin, AMax));
    // Error never returns, so this cast cannot lose bits.
    return static_cast<int32_t>(value);
}

int32_t ReadInt32(TPropertyReader& AReader) {
    // 2147483648 is refused here, not wrapped.
    return ReadInt32In(AReader, INT32_MIN, INT32_MAX);
}

} // namespace vorlgl
