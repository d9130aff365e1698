// Fuzzes the tagged value reader: any bytes either read as values or fail with EReadError, never
// out of bounds; every value read is written back in its smallest form and reads back the same.

#include "base/exceptions.h"
#include "base/tagged_values.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vorlgl;

namespace {

void RoundTripInteger(int32_t AValue) {
    TValueWriter writer;
    writer.WriteInteger(AValue);
    const size_t expected = AValue >= -128 && AValue <= 127 ? 2 : AValue >= -32768 && AValue <= 32767 ? 3 : 5;
    TValueReader reader(writer.Bytes());
    if (writer.Bytes().size() != expected || reader.ReadInteger() != AValue || !reader.EndOfData())
        std::abort();
}

void RoundTripString(const std::string& AValue) {
    TValueWriter writer;
    writer.WriteString(AValue);
    TValueReader reader(writer.Bytes());
    if (reader.ReadString() != AValue || !reader.EndOfData())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TValueReader reader(AData, ASize);
    try {
        while (!reader.EndOfData()) {
            const TValueType tag = reader.NextValue();
            // As a collection reader does: the short string forms name a class, anything else is an index.
            if (tag == TValueType::vaString || tag == TValueType::vaLString ||
                tag == TValueType::vaUTF8String)
                RoundTripString(reader.ReadString());
            else
                RoundTripInteger(reader.ReadInteger());
        }
    } catch (const EReadError&) {
        // Refused input is the expected outcome for most byte strings.
    }
    if (reader.Position() > ASize)
        std::abort();
    return 0;
}
