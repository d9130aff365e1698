/*
 * Builds D-Bus values as a type character plus the member that type uses, and reads them back with
 * the type checked first. The factories start from a default value and fill only the matching
 * member, so the type character alone tells which member has meaning. The typed readers compare it
 * before they return anything, and a mismatch ends in WrongType, which throws EDBusError with
 * dfBadAnswer. Find answers null instead of throwing.
 */
#include "platform/dbus/dbus_value.h"

namespace vorlgl {

namespace {

// The six integer types share one wording; WrongType prints the type character beside it, which
// tells them apart.
const char* TypeName(char AType) {
    switch (AType) {
    case 'y':
        return "a byte";
    case 'b':
        return "a boolean";
    case 'n':
    case 'q':
    case 'i':
    case 'u':
    case 'x':
    case 't':
        return "an integer";
    case 'd':
        return "a double";
    case 's':
        return "a string";
    case 'o':
        return "an object path";
    case 'g':
        return "a signature";
    case 'h':
        return "a file descriptor";
    case 'v':
        return "a variant";
    case 'a':
        return "an array";
    case 'r':
        return "a struct";
    case 'e':
        return "a dict entry";
    default:
        return "an unknown type";
    }
}

[[noreturn]] void WrongType(char AExpected, char AFound) {
    throw EDBusError(TDBusFailure::dfBadAnswer,
                     Format("%s ('%c') where %s ('%c') was expected", TypeName(AFound), AFound,
                            TypeName(AExpected), AExpected));
}

} // namespace

// Used for 'n', 'i', 'x' and 'h'. FUnsigned stays 0, so such a value has to be read through
// SignedOf.
TDBusValue TDBusValue::Signed(char AType, int64_t AValue) {
    TDBusValue value;
    value.FType = AType;
    value.FSigned = AValue;
    return value;
}

TDBusValue TDBusValue::Unsigned(char AType, uint64_t AValue) {
    TDBusValue value;
    value.FType = AType;
    value.FUnsigned = AValue;
    return value;
}

TDBusValue TDBusValue::Text(char AType, std::string AText) {
    TDBusValue value;
    value.FType = AType;
    value.FText = std::move(AText);
    return value;
}

TDBusValue TDBusValue::Double(double AValue) {
    TDBusValue value;
    value.FType = 'd';
    value.FDouble = AValue;
    return value;
}

TDBusValue TDBusValue::Variant(TDBusValue AContent) {
    TDBusValue value;
    value.FType = 'v';
    value.FItems.push_back(std::move(AContent));
    return value;
}

// The items are stored without being compared with AElementSignature. TypeSignature relies on the
// signature given here, which is how an empty array still has a full type.
TDBusValue TDBusValue::Array(std::string AElementSignature, std::vector<TDBusValue> AItems) {
    TDBusValue value;
    value.FType = 'a';
    value.FElementSignature = std::move(AElementSignature);
    value.FItems = std::move(AItems);
    return value;
}

TDBusValue TDBusValue::Struct(std::vector<TDBusValue> AFields) {
    TDBusValue value;
    value.FType = 'r';
    value.FItems = std::move(AFields);
    return value;
}

TDBusValue TDBusValue::DictEntry(TDBusValue AKey, TDBusValue AValue) {
    TDBusValue value;
    value.FType = 'e';
    value.FItems.push_back(std::move(AKey));
    value.FItems.push_back(std::move(AValue));
    return value;
}

TDBusValue TDBusValue::VariantDict(std::vector<std::pair<std::string, TDBusValue>> AEntries) {
    std::vector<TDBusValue> entries;
    entries.reserve(AEntries.size());
    // The content is moved out of AEntries, while the key is copied into its String.
    for (auto& [key, content] : AEntries)
        entries.push_back(DictEntry(String(key), Variant(std::move(content))));
    return Array("{sv}", std::move(entries));
}

std::string TDBusValue::TypeSignature() const {
    switch (FType) {
    case 'a':
        return "a" + FElementSignature;
    case 'r': {
        std::string signature = "(";
        for (const TDBusValue& field : FItems)
            signature += field.TypeSignature();
        return signature + ")";
    }
    // Reads both items without a size check, because DictEntry stores exactly two. An 's' key with
    // a 'v' value gives "{sv}", and an array of such entries "a{sv}".
    case 'e':
        return "{" + FItems[0].TypeSignature() + FItems[1].TypeSignature() + "}";
    default:
        return std::string(1, FType);
    }
}

void TDBusValue::Expect(char AType) const {
    if (FType != AType)
        WrongType(AType, FType);
}

int64_t TDBusValue::SignedOf(char AType) const {
    Expect(AType);
    return FSigned;
}

uint64_t TDBusValue::UnsignedOf(char AType) const {
    Expect(AType);
    return FUnsigned;
}

bool TDBusValue::AsBool() const {
    return UnsignedOf('b') != 0;
}

double TDBusValue::AsDouble() const {
    Expect('d');
    return FDouble;
}

const std::string& TDBusValue::AsString() const {
    // Three types share FText, so Expect, which accepts a single type, does not fit here.
    if (FType != 's' && FType != 'o' && FType != 'g')
        WrongType('s', FType);
    return FText;
}

const TDBusValue& TDBusValue::VariantContent() const {
    Expect('v');
    return FItems.front();
}

const TDBusValue* TDBusValue::Find(const std::string& AKey) const {
    if (FType != 'a' || FElementSignature.size() < 2 || FElementSignature.compare(0, 2, "{s") != 0)
        return nullptr;
    // The first entry wins when a key occurs twice. Only one variant layer is taken off. The
    // pointer leads into this value's own items, so it must not outlive them.
    for (const TDBusValue& entry : FItems)
        if (entry.FItems[0].FText == AKey)
            return entry.FItems[1].FType == 'v' ? &entry.FItems[1].FItems.front() : &entry.FItems[1];
    return nullptr;
}

const TDBusValue& TDBusMessageData::Argument(size_t AIndex, char AType) const {
    // The count is checked first so that the indexing below stays in range. Index 1 of a
    // one-argument answer reports 1 argument, not the 2 expected.
    if (AIndex >= Arguments.size())
        throw EDBusError(TDBusFailure::dfBadAnswer, Format("%s carries %zu argument(s), not the %zu expected",
                                                           Member.empty() ? "the answer" : Member.c_str(),
                                                           Arguments.size(), AIndex + 1));
    if (Arguments[AIndex].Type() != AType)
        WrongType(AType, Arguments[AIndex].Type());
    return Arguments[AIndex];
}

} // namespace vorlgl
