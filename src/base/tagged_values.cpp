/*
 * Writes integers and strings as a tag byte followed by little-endian data, and reads them back.
 * The writer picks the form from the value's range, or from a string's length and whether it is
 * ASCII. The reader takes the tag first, lets it decide how many bytes follow, and checks the
 * remaining size before touching them, so its position never passes the end of the data.
 */
#include "base/tagged_values.h"

#include "base/exceptions.h"

#include <limits>

namespace vorlgl {

namespace {

bool IsAscii(const std::string& AText) {
    for (const char c : AText)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Windows-1252 at 0x80..0x9F; the five unassigned bytes map to the C1 controls, as the system's own
// conversion does. From 0xA0 on the code page equals Latin-1.
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Covers codes up to 0xFFFF in one to three bytes, enough for the code page table. For example
// 0x20AC gives 0xE0|0x2, 0x80|0x02 and 0x80|0x2C, that is E2 82 AC.
void AppendUtf8(std::string& AOut, uint32_t ACode) {
    if (ACode < 0x80) {
        AOut += static_cast<char>(ACode);
    } else if (ACode < 0x800) {
        AOut += static_cast<char>(0xC0 | (ACode >> 6));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    } else {
        AOut += static_cast<char>(0xE0 | (ACode >> 12));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
    }
}

std::string Cp1252ToUtf8(const uint8_t* AData, size_t ACount) {
    std::string out;
    out.reserve(ACount);
    for (size_t i = 0; i < ACount; ++i) {
        const uint8_t b = AData[i];
        if (b < 0x80)
            out += static_cast<char>(b);
        else if (b < 0xA0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

} // namespace

// Lowest byte first: 300 (0x012C) with a count of 2 becomes 2C 01. Higher bytes are cut off, so
// the caller must choose a count that holds the value.
void TValueWriter::WriteLE(uint32_t AValue, int ACount) {
    for (int i = 0; i < ACount; ++i)
        FBytes.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
}

// Negative values go through uint32_t and keep only their low bytes: -2 becomes 0xFFFFFFFE and is
// stored as FE. ReadInteger restores the sign by casting to the signed type of the same width.
void TValueWriter::WriteInteger(int32_t AValue) {
    if (AValue >= -128 && AValue <= 127) {
        WriteTag(TValueType::vaInt8);
        WriteLE(static_cast<uint32_t>(AValue), 1);
    } else if (AValue >= -32768 && AValue <= 32767) {
        WriteTag(TValueType::vaInt16);
        WriteLE(static_cast<uint32_t>(AValue), 2);
    } else {
        WriteTag(TValueType::vaInt32);
        WriteLE(static_cast<uint32_t>(AValue), 4);
    }
}

void TValueWriter::WriteString(const std::string& AValue) {
    // The long forms carry a signed 32-bit length.
    if (AValue.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EFilerError(Format("String of %zu bytes is too long to be stored", AValue.size()));
    // The size check above guarantees that this narrowing loses nothing.
    const auto length = static_cast<uint32_t>(AValue.size());
    // The ASCII test comes first because the reader decodes the two 8-bit forms as Windows-1252;
    // UTF-8 bytes stored under those tags would come back as different characters.
    if (!IsAscii(AValue)) {
        WriteTag(TValueType::vaUTF8String);
        WriteLE(length, 4);
    } else if (length <= 255) {
        WriteTag(TValueType::vaString);
        WriteLE(length, 1);
    } else {
        WriteTag(TValueType::vaLString);
        WriteLE(length, 4);
    }
    FBytes.insert(FBytes.end(), AValue.begin(), AValue.end());
}

std::vector<uint8_t> TValueWriter::TakeBytes() {
    std::vector<uint8_t> out;
    out.swap(FBytes);
    return out;
}

TValueType TValueReader::NextValue() const {
    if (EndOfData())
        throw EReadError(Format("Tagged value expected at offset %zu, but the data ends there", FPos));
    return static_cast<TValueType>(FData[FPos]);
}

void TValueReader::WrongKind() const {
    throw EReadError("Valeur de propriété incorrecte");
}

// Compares with the bytes left instead of adding to FPos, since a huge count could overflow the
// sum. The subtraction cannot wrap because FPos never exceeds FSize.
void TValueReader::Need(size_t ACount) const {
    if (ACount > FSize - FPos)
        throw EReadError(Format("Tagged value truncated at offset %zu: %zu bytes needed, %zu left", FPos,
                                ACount, FSize - FPos));
}

uint32_t TValueReader::ReadLE(int ACount) {
    Need(static_cast<size_t>(ACount));
    uint32_t value = 0;
    for (int i = 0; i < ACount; ++i)
        value |= static_cast<uint32_t>(FData[FPos + static_cast<size_t>(i)]) << (8 * i);
    FPos += static_cast<size_t>(ACount);
    return value;
}

uint8_t TValueReader::ReadTag() {
    const auto tag = static_cast<uint8_t>(NextValue());
    // An unknown tag raises before FPos moves, so the error gives the tag's own offset and the
    // reader still stands on it.
    switch (static_cast<TValueType>(tag)) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
        break;
    default:
        throw EReadError(Format("Valeur de propriété incorrecte (tag 0x%02X at offset %zu)", tag, FPos));
    }
    ++FPos;
    return tag;
}

int32_t TValueReader::ReadInteger() {
    const size_t start = FPos;
    const uint8_t tag = ReadTag();
    switch (static_cast<TValueType>(tag)) {
    case TValueType::vaInt8:
        // The cast through int8_t extends the sign: byte FE reads as 254 and becomes -2.
        return static_cast<int8_t>(ReadLE(1));
    case TValueType::vaInt16:
        return static_cast<int16_t>(ReadLE(2));
    case TValueType::vaInt32:
        return static_cast<int32_t>(ReadLE(4));
    default:
        // Leave the value unread, so the caller's view of the data stays where the bad value starts.
        FPos = start;
        WrongKind();
    }
}

std::string TValueReader::ReadString() {
    const size_t start = FPos;
    const uint8_t tag = ReadTag();
    uint32_t length = 0;
    switch (static_cast<TValueType>(tag)) {
    case TValueType::vaString:
        length = ReadLE(1);
        break;
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
        length = ReadLE(4);
        break;
    default:
        // Steps back to the tag, so a caller that catches the error can still read the value as an
        // integer.
        FPos = start;
        WrongKind();
    }
    // The length comes from the data, so it is checked before any character is read or memory is
    // reserved for it.
    if (length > FSize - FPos)
        throw EReadError(
            Format("String length %u at offset %zu runs past the end of the data (%zu bytes left)", length,
                   start, FSize - FPos));
    const uint8_t* chars = FData + FPos;
    FPos += length;
    if (static_cast<TValueType>(tag) == TValueType::vaUTF8String)
        return std::string(reinterpret_cast<const char*>(chars), length);
    return Cp1252ToUtf8(chars, length);
}

} // namespace vorlgl
