#pragma once
// How stored values reach a component's published properties: the scene description reader hands
// each property to its object, which pulls a value of the kind it expects from a TPropertyReader.

#include "base/component.h"
#include "base/small_set.h"

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vorlgl {

/// The kinds of value a description stores.
enum class TStoredValueKind { Integer, Float, String, Ident, Set, Binary };

/// Source of one stored property value; every Read... raises EReadError (naming the line and the
/// property) when the stored value is of another kind or out of range.
class TPropertyReader {
public:
    virtual ~TPropertyReader() = default;
    /// The kind of the stored value, for a property that takes more than one (a colour is a name
    /// or an integer).
    virtual TStoredValueKind ValueKind() = 0;
    virtual int64_t ReadInteger() = 0;
    /// An integer or decimal value at extended precision; float32 properties round it themselves.
    virtual double ReadFloat() = 0;
    virtual std::string ReadString() = 0;
    /// An identifier: an enumeration value, a component or a method name.
    virtual std::string ReadIdent() = 0;
    virtual bool ReadBoolean() = 0;
    virtual std::vector<std::string> ReadSet() = 0;
    virtual std::vector<uint8_t> ReadBinary() = 0;
    /// Reads a component name; ASetter runs with that component (null for nil) once every
    /// component is read.
    virtual void ReadReference(std::function<void(TComponent*)> ASetter) = 0;
    /// The component whose methods event properties name (the main window).
    virtual TComponent* Root() = 0;
    /// Raises EReadError for the current property with AProblem as the explanation.
    [[noreturn]] virtual void Error(const std::string& AProblem) = 0;
};

/// A float32 property value: the stored value rounded to single precision.
inline float ReadSingle(TPropertyReader& AReader) {
    return static_cast<float>(AReader.ReadFloat());
}

/// An integer property value within AMin..AMax; a value outside is an error naming the range.
int32_t ReadInt32In(TPropertyReader& AReader, int32_t AMin, int32_t AMax);

/// An int32 property value; a value outside the 32-bit range is an error.
int32_t ReadInt32(TPropertyReader& AReader);

/// Maps AIdent, an enumeration value's name (read alone or as a member of a set), through ANames;
/// an unknown name is an error of the current property.
template <typename E>
E EnumFromName(TPropertyReader& AReader, const std::string& AIdent,
               std::initializer_list<std::pair<const char*, E>> ANames) {
    for (const auto& entry : ANames)
        if (AIdent == entry.first)
            return entry.second;
    AReader.Error("unknown value '" + AIdent + "'");
    __builtin_unreachable(); // Error never returns; GCC does not see that through the virtual call
}

/// Reads an identifier and maps it through ANames; unknown identifiers are an error.
template <typename E>
E ReadEnum(TPropertyReader& AReader, std::initializer_list<std::pair<const char*, E>> ANames) {
    return EnumFromName(AReader, AReader.ReadIdent(), ANames);
}

/// Reads a set and maps each member through ANames; an unknown member is an error.
template <typename E>
TSet<E> ReadEnumSet(TPropertyReader& AReader, std::initializer_list<std::pair<const char*, E>> ANames) {
    TSet<E> members;
    for (const std::string& name : AReader.ReadSet())
        members.Include(EnumFromName(AReader, name, ANames));
    return members;
}

/// Reads a method name and returns the root's handler of type TEvent (a std::function).
template <typename TEvent>
TEvent ReadEvent(TPropertyReader& AReader) {
    const std::string name = AReader.ReadIdent();
    const std::any method = AReader.Root() ? AReader.Root()->FindMethod(name) : std::any();
    if (!method.has_value())
        AReader.Error("unknown method '" + name + "'");
    if (const TEvent* handler = std::any_cast<TEvent>(&method))
        return *handler;
    AReader.Error("method '" + name + "' does not fit this event");
    __builtin_unreachable();
}

} // namespace vorlgl
