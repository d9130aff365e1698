// What a desktop declares about its resolution, read from the resource text and GDK_SCALE.
#include "platform/desktop_dpi.h"

#include <gtest/gtest.h>

using namespace vorlgl;

namespace {

struct TDpiCase {
    const char* Resources; ///< RESOURCE_MANAGER text, null when the property is absent
    const char* GdkScale;  ///< GDK_SCALE, null when unset
    int32_t Dpi;
};

} // namespace

TEST(DesktopDpi, DeclaredDpiFromResourcesAndGdkScale) {
    const TDpiCase cases[] = {
        // As xrdb and the desktops write it: one entry per line, a tab after the colon.
        {"Xft.dpi:\t192\n", nullptr, 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\nXft.rgba:\trgb\n", nullptr, 144},
        {"Xft.dpi:\t192", nullptr, 192}, // no newline at the end
        {"  Xft.dpi :  120  \n", nullptr, 120},
        {"Xft.dpi:\t143.6\n", nullptr, 144},             // KDE may write fractions; rounded
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", nullptr, 192}, // the later entry wins
        // Absent: nothing declared, the default resolution.
        {nullptr, nullptr, 96},
        {"", nullptr, 96},
        {"Xcursor.size:\t48\n*dpi:\t192\nXft.dpix:\t192\n", nullptr, 96},
        // Garbage and implausible values are no declaration.
        {"Xft.dpi:\tlarge\n", nullptr, 96},
        {"Xft.dpi:\t192dpi\n", nullptr, 96},
        {"Xft.dpi:\t\n", nullptr, 96},
        {"Xft.dpi\t192\n", nullptr, 96},
        {"Xft.dpi:\t0\n", nullptr, 96},
        {"Xft.dpi:\t-192\n", nullptr, 96},
        {"Xft.dpi:\t100000\n", nullptr, 96},
        {"Xft.dpi:\tnan\n", nullptr, 96},
        {"Xft.dpi:\tinf\n", nullptr, 96},
        // GDK_SCALE, a whole factor, wins over the resource when it is usable.
        {nullptr, "2", 192},
        {"Xft.dpi:\t120\n", "2", 192},
        {"Xft.dpi:\t120\n", "3", 288},
        {nullptr, "1", 96},
        {"Xft.dpi:\t144\n", "1.5", 144},
        {"Xft.dpi:\t144\n", "two", 144},
        {"Xft.dpi:\t144\n", "0", 144},
        {"Xft.dpi:\t144\n", "", 144},
        {nullptr, "-2", 96},
        {nullptr, "1000", 96},
    };
    for (const TDpiCase& c : cases)
        EXPECT_EQ(DeclaredDpi(c.Resources, c.GdkScale), c.Dpi)
            << "resources \"" << (c.Resources ? c.Resources : "(absent)") << "\", GDK_SCALE "
            << (c.GdkScale ? c.GdkScale : "(unset)");
}
