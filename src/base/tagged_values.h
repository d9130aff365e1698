#pragma once
// Tagged values: the compact self-describing format of binary payloads such as "EffectsData".
// Every value is a tag byte followed by its bytes; integers and strings each have several forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlgl {

/// The tag byte in front of every stored value (only the forms the payloads use).
enum class TValueType : uint8_t {
    vaInt8 = 0x02,       ///< integer in -128..127, 1 signed byte
    vaInt16 = 0x03,      ///< integer in -32768..32767, 2 bytes little-endian
    vaInt32 = 0x04,      ///< any other 32-bit integer, 4 bytes little-endian
    vaString = 0x06,     ///< ASCII string of at most 255 characters, 1 length byte
    vaLString = 0x0C,    ///< ASCII string of more than 255 characters, 4-byte length
    vaUTF8String = 0x14, ///< non-ASCII string, 4-byte length of its UTF-8 bytes
};

/// Appends tagged values to a byte vector, always in the smallest form that holds the value.
class TValueWriter {
public:
    TValueWriter() = default;

    /// Writes AValue as vaInt8, vaInt16 or vaInt32, whichever is smallest.
    void WriteInteger(int32_t AValue);
    /// Writes the UTF-8 text AValue: vaString or vaLString when it is pure ASCII, vaUTF8String otherwise.
    void WriteString(const std::string& AValue);

    /// The bytes written so far.
    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    /// Hands the written bytes over and leaves the writer empty.
    std::vector<uint8_t> TakeBytes();

private:
    void WriteTag(TValueType AType) { FBytes.push_back(static_cast<uint8_t>(AType)); }
    void WriteLE(uint32_t AValue, int ACount);

    std::vector<uint8_t> FBytes;
};

/// Reads tagged values from a byte range that it does not own (the range must outlive the reader).
/// Every failure raises EReadError and nothing is read outside the range: a value of the wrong kind
/// is "Valeur de propriété incorrecte", followed by the tag and its offset when the tag is none of
/// the known forms; a truncated value or a length running past the end is named with its offset.
class TValueReader {
public:
    TValueReader(const uint8_t* AData, size_t ASize) : FData(AData), FSize(AData ? ASize : 0) {}
    explicit TValueReader(const std::vector<uint8_t>& AData) : TValueReader(AData.data(), AData.size()) {}

    /// True when every byte has been read.
    bool EndOfData() const { return FPos >= FSize; }
    /// Offset of the next byte to read.
    size_t Position() const { return FPos; }
    /// Number of bytes not read yet.
    size_t Remaining() const { return FSize - FPos; }
    /// The tag of the next value, not consumed; raises EReadError at the end of the data. The
    /// tag is returned as stored, even when it is not one of the known forms.
    TValueType NextValue() const;

    /// Reads an integer stored in any of the three integer forms.
    int32_t ReadInteger();
    /// Reads a string stored in any of the three string forms, as UTF-8 (8-bit forms are taken as
    /// Windows-1252 text, the ANSI code page the payloads were written in).
    std::string ReadString();

private:
    [[noreturn]] void WrongKind() const;
    void Need(size_t ACount) const;
    uint32_t ReadLE(int ACount);
    uint8_t ReadTag();

    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

} // namespace vorlgl
