/*
 * Checks a tagged binary format in which each value starts with a type byte, followed by a number
 * or by a length and text. Tables of cases drive the parameterised tests: integers and strings are
 * written, compared with the expected bytes and read back, while malformed data must raise
 * EReadError with a telling message. Further tests cover forms that the writer would not choose
 * itself, a stored sample and recovery after a wrong guess.
 */
#include "base/exceptions.h"
#include "base/tagged_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vorlgl {
namespace {

using Bytes = std::vector<uint8_t>;

// The head is taken by value, so the case's own header stays unchanged when the text is appended.
Bytes Concat(Bytes AHead, const std::string& ATail) {
    AHead.insert(AHead.end(), ATail.begin(), ATail.end());
    return AHead;
}

struct IntegerCase {
    const char* Name;
    int32_t Value;
    // Tag byte first, then the value in two's complement with the lowest byte first.
    Bytes Encoded;
};

// The values sit on both sides of each width limit: 127 still fits one byte, while 128 needs two
// and is stored as 80 00 after tag 03. The lowest value is written as a subtraction because
// 2147483648 does not fit in an int.
const IntegerCase kIntegerCases[] = {
    {"Zero", 0, {0x02, 0x00}},
    {"Int8Max", 127, {0x02, 0x7F}},
    {"Int8Min", -128, {0x02, 0x80}},
    {"Int16Above", 128, {0x03, 0x80, 0x00}},
    {"Int16Below", -129, {0x03, 0x7F, 0xFF}},
    {"Int16Max", 32767, {0x03, 0xFF, 0x7F}},
    {"Int16Min", -32768, {0x03, 0x00, 0x80}},
    {"Int32Above", 32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
    {"Int32Below", -32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
    {"Int32Max", 2147483647, {0x04, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"Int32Min", -2147483647 - 1, {0x04, 0x00, 0x00, 0x00, 0x80}},
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes.
void PrintTo(const IntegerCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TaggedInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(TaggedInteger, WritesSmallestFormAndReadsBack) {
    const IntegerCase& c = GetParam();
    TValueWriter writer;
    writer.WriteInteger(c.Value);
    EXPECT_EQ(writer.Bytes(), c.Encoded);
    TValueReader reader(c.Encoded);
    // NextValue only peeks: the tag it reports is still there for ReadInteger.
    EXPECT_EQ(reader.NextValue(), static_cast<TValueType>(c.Encoded[0]));
    EXPECT_EQ(reader.ReadInteger(), c.Value);
    EXPECT_TRUE(reader.EndOfData());
}

INSTANTIATE_TEST_SUITE_P(Boundaries, TaggedInteger, testing::ValuesIn(kIntegerCases),
                         [](const testing::TestParamInfo<IntegerCase>& AInfo) { return AInfo.param.Name; });

TEST(TaggedValues, ReaderAcceptsWiderIntegerFormsThanNeeded) {
    // Another writer may not choose the smallest form; the value is what counts.
    const Bytes data = {0x03, 0x05, 0x00, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x01, 0x00, 0x00, 0x00};
    TValueReader reader(data);
    // The width follows the stored tag, not the size of the number: 05 00 after tag 03 gives 5,
    // and FE FF FF FF after tag 04 gives -2.
    EXPECT_EQ(reader.ReadInteger(), 5);
    EXPECT_EQ(reader.ReadInteger(), -2);
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_TRUE(reader.EndOfData());
}

struct StringCase {
    const char* Name;
    std::string Value;
    // Tag and length only; the test appends the text itself.
    Bytes Header;
};

// 255 is the longest ASCII text with a one-byte length; 256 switches to the tag with a four-byte
// length, lowest byte first. So 70000, or 0x11170, is stored as 70 11 01 00. In the last case 298
// letters plus the two bytes of the accent make 300, or 0x12C.
const StringCase kStringCases[] = {
    {"Empty", "", {0x06, 0x00}},
    {"Short", "FireFX", {0x06, 0x06}},
    {"ShortMax255", std::string(255, 'a'), {0x06, 0xFF}},
    {"Long256", std::string(256, 'b'), {0x0C, 0x00, 0x01, 0x00, 0x00}},
    {"Long70000", std::string(70000, 'c'), {0x0C, 0x70, 0x11, 0x01, 0x00}},
    // "é" is two UTF-8 bytes: the 4-byte length counts bytes, and any length uses this form.
    {"NonAsciiShort", "caf\xC3\xA9", {0x14, 0x05, 0x00, 0x00, 0x00}},
    {"NonAscii300", std::string(298, 'd') + "\xC3\xA9", {0x14, 0x2C, 0x01, 0x00, 0x00}},
};

void PrintTo(const StringCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TaggedString : public testing::TestWithParam<StringCase> {};

TEST_P(TaggedString, WritesFormByLengthAndAsciiAndReadsBack) {
    const StringCase& c = GetParam();
    TValueWriter writer;
    writer.WriteString(c.Value);
    EXPECT_EQ(writer.Bytes(), Concat(c.Header, c.Value));
    TValueReader reader(writer.Bytes());
    EXPECT_EQ(reader.ReadString(), c.Value);
    EXPECT_TRUE(reader.EndOfData());
}

INSTANTIATE_TEST_SUITE_P(Forms, TaggedString, testing::ValuesIn(kStringCases),
                         [](const testing::TestParamInfo<StringCase>& AInfo) { return AInfo.param.Name; });

TEST(TaggedValues, EightBitStringsAreReadAsWindows1252) {
    // 0xE9 is "é", 0x80 the euro sign; both come back as UTF-8. A short string in the long form too.
    const Bytes data = {0x06, 0x02, 0xE9, 0x80, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x41};
    TValueReader reader(data);
    // Two stored bytes become five in UTF-8: two for the accented letter and three for the euro
    // sign. The length of the result can therefore exceed the stored length.
    EXPECT_EQ(reader.ReadString(), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(reader.ReadString(), "A");
    EXPECT_TRUE(reader.EndOfData());
}

const Bytes kEffectsData = {0x02, 0x01, 0x06, 0x0a, 0x54, 0x47, 0x4c, 0x42, 0x46, 0x69, 0x72, 0x65,
                            0x46, 0x58, 0x02, 0x00, 0x06, 0x10, 0x47, 0x4c, 0x46, 0x69, 0x72, 0x65,
                            0x46, 0x58, 0x4d, 0x61, 0x6e, 0x61, 0x67, 0x65, 0x72, 0x31};

TEST(TaggedValues, StoredEffectsDataReadsAndWritesBackByteForByte) {
    // Guards the table itself, so that a lost or added byte is reported here and not as a puzzling
    // read error.
    ASSERT_EQ(kEffectsData.size(), 34u);
    TValueReader reader(kEffectsData);
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.NextValue(), TValueType::vaString);
    EXPECT_EQ(reader.ReadString(), "TGLBFireFX");
    EXPECT_EQ(reader.ReadInteger(), 0);
    EXPECT_EQ(reader.ReadString(), "GLFireFXManager1");
    EXPECT_TRUE(reader.EndOfData());

    TValueWriter writer;
    writer.WriteInteger(1);
    writer.WriteString("TGLBFireFX");
    writer.WriteInteger(0);
    writer.WriteString("GLFireFXManager1");
    // TakeBytes hands over the buffer and leaves the writer empty, which the next line confirms.
    EXPECT_EQ(writer.TakeBytes(), kEffectsData);
    EXPECT_TRUE(writer.Bytes().empty());
}

// Selects the reader call that a bad-input case makes; Peek stands for NextValue.
enum class TRead { Integer, String, Peek };

struct ErrorCase {
    const char* Name;
    Bytes Data;
    TRead What;
    const char* Message; // expected fragment
};

// A truncated number is reported at the offset after its tag: a lone 02 fails at offset 1 with 0
// bytes left. A string that is too long is reported at the offset of its tag, so length 5 with two
// bytes behind it names offset 0.
const ErrorCase kErrorCases[] = {
    {"EmptyInteger", {}, TRead::Integer, "data ends"},
    {"EmptyPeek", {}, TRead::Peek, "data ends"},
    {"StringWhereIntegerExpected", {0x06, 0x00}, TRead::Integer, "Valeur de propriété incorrecte"},
    {"IntegerWhereStringExpected", {0x02, 0x00}, TRead::String, "Valeur de propriété incorrecte"},
    {"UnknownTagForInteger",
     {0x07, 0x00},
     TRead::Integer,
     "Valeur de propriété incorrecte (tag 0x07 at offset 0)"},
    {"UnknownTagForString", {0xFF}, TRead::String, "Valeur de propriété incorrecte (tag 0xFF at offset 0)"},
    {"Int8Truncated", {0x02}, TRead::Integer, "truncated at offset 1: 1 bytes needed, 0 left"},
    {"Int16Truncated", {0x03, 0x01}, TRead::Integer, "2 bytes needed, 1 left"},
    {"Int32Truncated", {0x04, 0x01, 0x02, 0x03}, TRead::Integer, "4 bytes needed, 3 left"},
    {"ShortStringLengthMissing", {0x06}, TRead::String, "truncated"},
    {"LongStringLengthTruncated", {0x0C, 0x01, 0x00}, TRead::String, "truncated"},
    {"ShortStringPastEnd", {0x06, 0x05, 0x41, 0x42}, TRead::String, "length 5 at offset 0 runs past the end"},
    {"LongStringPastEnd", {0x0C, 0x00, 0x01, 0x00, 0x00, 0x41}, TRead::String, "length 256"},
    // A negative stored length is a huge unsigned one: refused, never wrapped around.
    {"Utf8StringNegativeLength", {0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0x41}, TRead::String, "length 4294967295"},
};

void PrintTo(const ErrorCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TaggedError : public testing::TestWithParam<ErrorCase> {};

TEST_P(TaggedError, RaisesReadErrorWithoutReadingOutOfBounds) {
    const ErrorCase& c = GetParam();
    // A heap copy of the exact size, so AddressSanitizer sees any read past the end.
    const Bytes data = c.Data;
    // For the empty cases data() may be null, so the size alone has to stop the reader.
    TValueReader reader(data.data(), data.size());
    try {
        switch (c.What) {
        case TRead::Integer:
            reader.ReadInteger();
            break;
        case TRead::String:
            reader.ReadString();
            break;
        case TRead::Peek:
            reader.NextValue();
            break;
        }
        // Reached only when the call returned normally. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
}

INSTANTIATE_TEST_SUITE_P(BadInput, TaggedError, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& AInfo) { return AInfo.param.Name; });

TEST(TaggedValues, WrongKindLeavesTheValueUnread) {
    // A collection reader peeks, then chooses; a wrong guess must not lose its place.
    const Bytes data = {0x06, 0x01, 0x41};
    TValueReader reader(data);
    // The tag announces a string, so the integer read throws and the position stays at 0, before
    // the tag. The string read that follows can then take the whole value.
    EXPECT_THROW(reader.ReadInteger(), EReadError);
    EXPECT_EQ(reader.Position(), 0u);
    EXPECT_EQ(reader.ReadString(), "A");
}

} // namespace
} // namespace vorlgl
