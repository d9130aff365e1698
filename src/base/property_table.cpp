/*
 * Looks up and lists stored properties across a class's own table and the tables it extends, and
 * derives from them the names a description holds. Entries are handed out as pointers into the
 * tables' own vectors, so they stay valid only while those tables live.
 */
#include "base/property_table.h"

#include "base/component.h"
#include "base/exceptions.h"
#include "base/property_reader.h"

#include <algorithm>
#include <cstring>

namespace vorlgl {

const TPropertyInfo* TPropertyTable::Find(std::string_view AName) const {
    for (const TPropertyInfo& info : FOwn)
        if (AName == info.Name)
            return &info;
    for (const TPropertyTable* base : FBases)
        if (const TPropertyInfo* info = base->Find(AName))
            return info;
    return nullptr;
}

std::vector<const TPropertyInfo*> TPropertyTable::All() const {
    std::vector<const TPropertyInfo*> all;
    for (const TPropertyInfo& info : FOwn)
        all.push_back(&info);
    // Each base entry is kept only if a lookup from this table returns that very address; a name
    // hidden by an own entry or an earlier base resolves to a different entry and is left out.
    for (const TPropertyTable* base : FBases)
        for (const TPropertyInfo* info : base->All())
            if (Find(info->Name) == info)
                all.push_back(info);
    return all;
}

std::vector<std::string> StoredPropertyNames(TPersistent& AObject) {
    std::vector<std::string> names;
    for (const TPropertyInfo* info : AObject.Properties().All()) {
        if (info->Stored == TStoredWhen::swNever)
            continue;
        VORLGL_ASSERT_MSG(info->Stored == TStoredWhen::swWhen && info->StoredIf,
                          "a stored property without its storage rule");
        if (!info->StoredIf(AObject))
            continue;
        if (info->Kind != TPropertyKind::Object) {
            names.emplace_back(info->Name);
            continue;
        }
        std::string name = info->Name;
        // The first binary entry of the inner table completes the dotted name; without one, the
        // object's bare name is stored.
        for (const TPropertyInfo* inner : info->Object(AObject)->Properties().All())
            if (inner->Kind == TPropertyKind::Binary) {
                name += std::string(".") + inner->Name;
                break;
            }
        names.push_back(std::move(name));
    }
    return names;
}

const TPropertyTable& NoProperties() {
    static const TPropertyTable table({}, {});
    return table;
}

const TPropertyTable& DesignTimePositionProperties() {
    // The setters still call ReadInteger, so the stored value is consumed and checked for its kind
    // although the result is dropped.
    static const TPropertyTable table(
        {&NoProperties()},
        {DesignTimeProperty("Left", TPropertyKind::Integer,
                            [](TPersistent&, TPropertyReader& AReader) { AReader.ReadInteger(); }),
         DesignTimeProperty("Top", TPropertyKind::Integer,
                            [](TPersistent&, TPropertyReader& AReader) { AReader.ReadInteger(); })});
    return table;
}

} // namespace vorlgl
