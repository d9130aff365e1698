// Which desktops keep the user's answer about screenshots, and reading that answer out of the
// permission store's reply.
#include "platform/wayland/portal_permission.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorlgl;

namespace {

// The value is a list separated by colons, and one entry has to be exactly "GNOME", in any
// position and in capitals. "GNOME-Classic:GNOME" matches by its second entry, while
// "GNOME-Flashback" alone and "XGNOME:" only contain the word. A null stands for a variable that
// is not set.
TEST(PortalPermission, OnlyGnomeAsksBeforeScreenshots) {
    const struct {
        const char* Desktop;
        bool Asks;
    } cases[] = {
        {"GNOME", true},
        {"ubuntu:GNOME", true},
        {"GNOME:GNOME-Flashback", true},
        {"GNOME-Classic:GNOME", true},
        {nullptr, false},
        {"", false},
        {"KDE", false},
        {"sway", false},
        {"GNOME-Flashback", false},
        {"gnome", false},
        {"XGNOME:", false},
        {":", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortalAsksBeforeScreenshots(c.Desktop), c.Asks) << (c.Desktop ? c.Desktop : "(unset)");
}

/// The store's a{sas}: application ids and their permissions.
TDBusValue Permissions(const std::vector<std::pair<std::string, std::vector<std::string>>>& AEntries) {
    // Built from the inside out: strings into an array, that array with its id into an entry, the
    // entries into the outer array. The element signature is passed along, so an empty list still
    // has its type.
    std::vector<TDBusValue> entries;
    for (const auto& [app, values] : AEntries) {
        std::vector<TDBusValue> strings;
        for (const std::string& value : values)
            strings.push_back(TDBusValue::String(value));
        entries.push_back(TDBusValue::DictEntry(TDBusValue::String(app), TDBusValue::Array("s", strings)));
    }
    return TDBusValue::Array("{sas}", entries);
}

// Only the entry with the empty id is consulted, so a "yes" given to another program neither
// allows nor overrides anything.
TEST(PortalPermission, TheAnswerForUnsandboxedProgramsIsTheEmptyApplicationIds) {
    using P = TScreenshotPermission;
    // Only "yes" and "no" decide, and only in first place: {"no", "yes"} is a denial. An unknown
    // word, an empty list or a value of the wrong type counts as unset and raises nothing.
    const struct {
        const char* Name;
        TDBusValue Entries;
        P Expected;
    } cases[] = {
        {"yes", Permissions({{"", {"yes"}}}), P::spAllowed},
        {"no", Permissions({{"", {"no"}}}), P::spDenied},
        {"no entry", Permissions({}), P::spUnset},
        {"another program's yes", Permissions({{"org.example.Shot", {"yes"}}, {"", {"no"}}}), P::spDenied},
        {"only another program's yes", Permissions({{"org.example.Shot", {"yes"}}}), P::spUnset},
        {"no permissions", Permissions({{"", {}}}), P::spUnset},
        {"something else", Permissions({{"", {"ask"}}}), P::spUnset},
        {"the first one counts", Permissions({{"", {"no", "yes"}}}), P::spDenied},
        {"not an array of strings",
         TDBusValue::Array("{sv}", {TDBusValue::DictEntry(TDBusValue::String(""),
                                                          TDBusValue::Variant(TDBusValue::String("yes")))}),
         P::spUnset},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenshotPermissionOf(c.Entries), c.Expected) << c.Name;
}

} // namespace
