#pragma once
// A property reader that hands out one prepared value, for testing how classes read their published
// properties without parsing a scene description.

#include "base/exceptions.h"
#include "base/property_reader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorlgl::test {

/// Answers every Read... with the value prepared for its kind; Error raises EReadError("test: ...").
class TFakePropertyReader : public TPropertyReader {
public:
    TStoredValueKind Kind = TStoredValueKind::Ident; ///< what ValueKind reports
    int64_t Integer = 0;
    double Float = 0.0;
    std::string String;
    std::string Ident;
    bool Boolean = false;
    std::vector<std::string> Set;
    std::vector<uint8_t> Binary;
    TComponent* Reference = nullptr;
    TComponent* RootComponent = nullptr;

    TStoredValueKind ValueKind() override { return Kind; }
    int64_t ReadInteger() override { return Integer; }
    double ReadFloat() override { return Float; }
    std::string ReadString() override { return String; }
    std::string ReadIdent() override { return Ident; }
    bool ReadBoolean() override { return Boolean; }
    std::vector<std::string> ReadSet() override { return Set; }
    std::vector<uint8_t> ReadBinary() override { return Binary; }
    void ReadReference(std::function<void(TComponent*)> ASetter) override { ASetter(Reference); }
    TComponent* Root() override { return RootComponent; }
    [[noreturn]] void Error(const std::string& AProblem) override { throw EReadError("test: " + AProblem); }
};

/// Reads the dotted property path APath ("Position.Coordinates") into AObject through
/// PublishedObject for each leading segment and ReadProperty for the last; false when a segment
/// is not published.
inline bool ReadPropertyPath(TPersistent* AObject, const std::string& APath, TPropertyReader& AReader) {
    std::string rest = APath;
    for (size_t dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.')) {
        AObject = AObject->PublishedObject(rest.substr(0, dot));
        if (!AObject)
            return false;
        rest = rest.substr(dot + 1);
    }
    return AObject->ReadProperty(rest, AReader);
}

} // namespace vorlgl::test
