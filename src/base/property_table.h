#pragma once
// Stored properties declared once per class: a class lists what the scene description may store for
// it in one table (name, kind, how a stored value is set, default, when it is stored). The reader,
// the tests and the fuzz targets all work from these tables.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vorlgl {

class TPersistent;
class TPropertyReader;

/// What a stored property holds, as the description writes it.
enum class TPropertyKind {
    Integer,
    Float,
    Boolean,
    String,
    Enum,      // an identifier from a fixed list
    Set,       // [a, b] of identifiers from a fixed list
    Binary,    // { hex } payload
    Color,     // a colour name or an integer
    Reference, // a component name, resolved after the whole description is read
    Event,     // a method name of the root
    Object     // a property object whose own properties follow a dot ("Material.Texture")
};

/// When a writer stores the property.
enum class TStoredWhen {
    swNotDefault, // its value differs from the default
    swNever,      // a design-time value: read and dropped, never written back
    swWhen        // when the entry's StoredIf says so (a class whose stored form has its own rules)
};

/// Sets AObject's property from the stored value AReader holds.
using TPropertySetter = void (*)(TPersistent& AObject, TPropertyReader& AReader);
/// AObject's property object (never null for an object that publishes it).
using TPropertyObjectGetter = TPersistent* (*)(TPersistent& AObject);
/// Whether AObject's current value of the property is stored.
using TPropertyStoredIf = bool (*)(const TPersistent& AObject);

/// One stored property.
struct TPropertyInfo {
    const char* Name;
    TPropertyKind Kind;
    /// The stored text of a new object's value ("True", "cmASAP", "1000"); null when there is none
    /// to write (references, events, payloads, property objects).
    const char* Default;
    TPropertySetter Read;         // null for a property object
    TPropertyObjectGetter Object; // only for a property object
    TStoredWhen Stored;
    TPropertyStoredIf StoredIf; // only for swWhen

    /// This entry, stored when AStoredIf holds.
    TPropertyInfo StoredWhen(TPropertyStoredIf AStoredIf) const {
        TPropertyInfo info = *this;
        info.Stored = TStoredWhen::swWhen;
        info.StoredIf = AStoredIf;
        return info;
    }
};

/// The storage rule of a property that is always stored.
inline bool StoredAlways(const TPersistent&) {
    return true;
}

/// A value property; the setter is usually a lambda that casts AObject to the declaring class.
inline TPropertyInfo Property(const char* AName, TPropertyKind AKind, const char* ADefault,
                              TPropertySetter ARead) {
    return {AName, AKind, ADefault, ARead, nullptr, TStoredWhen::swNotDefault, nullptr};
}

/// A design-time value the description carries for the designer only: read and dropped.
inline TPropertyInfo DesignTimeProperty(const char* AName, TPropertyKind AKind, TPropertySetter ARead) {
    return {AName, AKind, nullptr, ARead, nullptr, TStoredWhen::swNever, nullptr};
}

/// A property object ("Material", "Position"), reached through a dotted path.
inline TPropertyInfo ObjectProperty(const char* AName, TPropertyObjectGetter AObject) {
    return {AName, TPropertyKind::Object, nullptr, nullptr, AObject, TStoredWhen::swNotDefault, nullptr};
}

/// The stored properties of one class: its own entries, then those of the tables it extends
/// (its base class's, and shared groups such as the design-time position).
class TPropertyTable {
public:
    TPropertyTable(std::initializer_list<const TPropertyTable*> ABases,
                   std::initializer_list<TPropertyInfo> AOwn)
        : FBases(ABases), FOwn(AOwn) {}

    /// The entry named exactly AName, own entries first, then the bases' in order; null when none.
    const TPropertyInfo* Find(std::string_view AName) const;
    /// This class's own entries, without the bases'.
    const std::vector<TPropertyInfo>& Own() const { return FOwn; }
    const std::vector<const TPropertyTable*>& Bases() const { return FBases; }
    /// Every entry the class has, as Find sees them (an own entry hides a base's of the same name).
    std::vector<const TPropertyInfo*> All() const;

private:
    std::vector<const TPropertyTable*> FBases;
    std::vector<TPropertyInfo> FOwn;
};

/// AObject as the class T whose table declares the property (for the setters' lambdas).
template <typename T>
T& As(TPersistent& AObject) {
    return static_cast<T&>(AObject);
}
template <typename T>
const T& As(const TPersistent& AObject) {
    return static_cast<const T&>(AObject);
}

/// The table with no entries, of TPersistent and TComponent.
const TPropertyTable& NoProperties();

/// "Left" and "Top": the design-time icon position that non-visual components (timer, cadencer,
/// effect managers) carry in a description. Read and dropped; their tables extend this one.
const TPropertyTable& DesignTimePositionProperties();

/// The names a stored description of AObject holds, in table order ("FireDir.Coordinates",
/// "MaxParticles"): the entries whose StoredIf holds; a property object is stored as its payload
/// (the binary property of its own table). For classes whose entries all say when they are stored
/// (swWhen) or are design-time values (swNever); any other entry is a programming error.
std::vector<std::string> StoredPropertyNames(TPersistent& AObject);

/// Declares a class's property table: StaticProperties() builds it once, Properties() reports it.
#define VORLGL_PROPERTIES                                                                                    \
    static const TPropertyTable& StaticProperties();                                                         \
    const TPropertyTable& Properties() const override {                                                      \
        return StaticProperties();                                                                           \
    }

} // namespace vorlgl
