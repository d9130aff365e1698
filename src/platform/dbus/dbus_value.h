#pragma once
// One D-Bus value of any type, as a call's arguments are built and as answers and signals are read:
// the basic types by their type character, and the containers (array, struct, dict entry, variant)
// holding values of their own. Includes no D-Bus header.

#include "base/exceptions.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorlgl {

/// A D-Bus exchange that failed: why, and for an error answer the error's D-Bus name.
enum class TDBusFailure {
    dfUnavailable,  ///< no client library, or no bus to talk to
    dfDisconnected, ///< the bus closed the connection
    dfErrorReply,   ///< the called side answered with an error (ErrorName says which)
    dfTimedOut,     ///< the deadline passed first
    dfStopped,      ///< a stop was requested while waiting
    dfBadAnswer,    ///< an answer of the wrong shape, or from the wrong sender
    dfBadRequest,   ///< a name, path or argument that D-Bus cannot carry
};

/// Raised by the D-Bus layer; the message is one line for the user.
class EDBusError : public EOSError {
public:
    EDBusError(TDBusFailure AKind, std::string AMessage, std::string AErrorName = {})
        : EOSError(std::move(AMessage)), FKind(AKind), FErrorName(std::move(AErrorName)) {}
    TDBusFailure Kind() const { return FKind; }
    /// The D-Bus error name of an error answer ("org.freedesktop.DBus.Error.ServiceUnknown"); else empty.
    const std::string& ErrorName() const { return FErrorName; }

private:
    TDBusFailure FKind;
    std::string FErrorName;
};

/// A D-Bus value. The type is the D-Bus type character ('y', 'b', 'n', 'q', 'i', 'u', 'x', 't', 'd',
/// 's', 'o', 'g', 'h', 'v', 'a'), 'r' for a struct and 'e' for a dict entry. Containers own their items: a
/// variant one, a dict entry two (key, value), an array items of its element signature.
class TDBusValue {
public:
    static TDBusValue Byte(uint8_t AValue) { return Unsigned('y', AValue); }
    static TDBusValue Bool(bool AValue) { return Unsigned('b', AValue); }
    static TDBusValue Int16(int16_t AValue) { return Signed('n', AValue); }
    static TDBusValue Uint16(uint16_t AValue) { return Unsigned('q', AValue); }
    static TDBusValue Int32(int32_t AValue) { return Signed('i', AValue); }
    static TDBusValue Uint32(uint32_t AValue) { return Unsigned('u', AValue); }
    static TDBusValue Int64(int64_t AValue) { return Signed('x', AValue); }
    static TDBusValue Uint64(uint64_t AValue) { return Unsigned('t', AValue); }
    static TDBusValue Double(double AValue);
    static TDBusValue String(std::string AValue) { return Text('s', std::move(AValue)); }
    static TDBusValue ObjectPath(std::string AValue) { return Text('o', std::move(AValue)); }
    static TDBusValue Signature(std::string AValue) { return Text('g', std::move(AValue)); }
    /// A file descriptor to pass in a call ('h'). The value only names AFd: the caller keeps it
    /// and closes it. Sending copies it into the message (libdbus duplicates it), and the
    /// connection closes that copy once the message is on the bus; the called side gets its own.
    static TDBusValue UnixFd(int AFd) { return Signed('h', AFd); }
    static TDBusValue Variant(TDBusValue AContent);
    /// An array whose items all have the signature AElementSignature (needed when it is empty).
    static TDBusValue Array(std::string AElementSignature, std::vector<TDBusValue> AItems = {});
    static TDBusValue Struct(std::vector<TDBusValue> AFields);
    static TDBusValue DictEntry(TDBusValue AKey, TDBusValue AValue);
    /// The usual options argument, a{sv}: each value goes into a variant.
    static TDBusValue VariantDict(std::vector<std::pair<std::string, TDBusValue>> AEntries);

    char Type() const { return FType; }
    /// The value's full type signature ("u", "a{sv}", "(so)").
    std::string TypeSignature() const;

    /// The value as the C++ type of its D-Bus type; EDBusError (dfBadAnswer) for any other type.
    bool AsBool() const;
    uint8_t AsByte() const { return static_cast<uint8_t>(UnsignedOf('y')); }
    int16_t AsInt16() const { return static_cast<int16_t>(SignedOf('n')); }
    uint16_t AsUint16() const { return static_cast<uint16_t>(UnsignedOf('q')); }
    int32_t AsInt32() const { return static_cast<int32_t>(SignedOf('i')); }
    uint32_t AsUint32() const { return static_cast<uint32_t>(UnsignedOf('u')); }
    int64_t AsInt64() const { return SignedOf('x'); }
    uint64_t AsUint64() const { return UnsignedOf('t'); }
    /// The descriptor a UnixFd names (not a copy).
    int AsUnixFd() const { return static_cast<int>(SignedOf('h')); }
    double AsDouble() const;
    /// A string, object path or signature.
    const std::string& AsString() const;
    /// The content of a variant.
    const TDBusValue& VariantContent() const;
    /// The items of an array, the fields of a struct, the key and value of a dict entry.
    const std::vector<TDBusValue>& Items() const { return FItems; }
    /// For an array, the signature of its items.
    const std::string& ElementSignature() const { return FElementSignature; }

    /// In an array of dict entries with string keys (a{sv}, a{ss}, ...), the value under AKey, taken
    /// out of its variant if it is one; null when the key is not there or this is no such array.
    const TDBusValue* Find(const std::string& AKey) const;

private:
    static TDBusValue Signed(char AType, int64_t AValue);
    static TDBusValue Unsigned(char AType, uint64_t AValue);
    static TDBusValue Text(char AType, std::string AValue);
    int64_t SignedOf(char AType) const;
    uint64_t UnsignedOf(char AType) const;
    void Expect(char AType) const;

    char FType = 's';
    int64_t FSigned = 0;
    uint64_t FUnsigned = 0;
    double FDouble = 0;
    std::string FText;
    std::string FElementSignature;
    std::vector<TDBusValue> FItems;
};

/// What a call answered or a signal carried: where it came from and its arguments.
struct TDBusMessageData {
    std::string Sender; ///< the unique name of the connection that sent it
    std::string Path;   ///< empty for an answer
    std::string Interface;
    std::string Member;
    std::vector<TDBusValue> Arguments;

    /// Argument AIndex, which must have type AType; EDBusError (dfBadAnswer) otherwise.
    const TDBusValue& Argument(size_t AIndex, char AType) const;
};

} // namespace vorlgl
