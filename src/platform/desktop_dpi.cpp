/*
 * Works out a desktop's resolution from two texts, the GDK_SCALE value first and the Xft.dpi
 * resource second. Each parser returns 0 for missing or unusable text, which lets DeclaredDpi go
 * on to the next source and finally to the default.
 */
#include "platform/desktop_dpi.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace vorlgl {

namespace {

constexpr double cLowestDpi = 48;
constexpr double cHighestDpi = 1536;
constexpr long cHighestScale = 16;

std::string_view Trimmed(std::string_view AText) {
    while (!AText.empty() && std::isspace(static_cast<unsigned char>(AText.front())))
        AText.remove_prefix(1);
    while (!AText.empty() && std::isspace(static_cast<unsigned char>(AText.back())))
        AText.remove_suffix(1);
    return AText;
}

// The whole of AText as a number, or NaN.
double WholeNumber(std::string_view AText) {
    // The copy supplies the terminating NUL that strtod needs and a string_view does not promise.
    const std::string text(Trimmed(AText));
    if (text.empty())
        return std::nan("");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Text left over after the number, as in "96dpi", makes the whole value NaN.
    return *end == '\0' && std::isfinite(value) ? value : std::nan("");
}

int32_t GdkScaleDpi(const char* AGdkScale) {
    if (!AGdkScale)
        return 0;
    const double scale = WholeNumber(AGdkScale);
    // The negated range also refuses NaN, for which both comparisons are false. "2" gives 192,
    // while "1.5" gives 0.
    if (!(scale >= 1 && scale <= cHighestScale) || scale != std::floor(scale))
        return 0;
    return static_cast<int32_t>(scale) * DefaultDesktopDpi;
}

int32_t XftDpi(const char* AResources) {
    if (!AResources)
        return 0;
    double dpi = std::nan("");
    // One "name:value" per line; a later entry of the same name wins, as in the resource database.
    std::string_view rest(AResources);
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        const size_t colon = line.find(':');
        // An unusable later entry also replaces an earlier good one, and the result is then 0.
        if (colon != std::string_view::npos && Trimmed(line.substr(0, colon)) == "Xft.dpi")
            dpi = WholeNumber(line.substr(colon + 1));
    }
    // The range is tested before rounding: 143.6 becomes 144, but 47.9 is refused.
    if (!(dpi >= cLowestDpi && dpi <= cHighestDpi))
        return 0;
    return static_cast<int32_t>(std::lround(dpi));
}

} // namespace

int32_t DeclaredDpi(const char* AResources, const char* AGdkScale) {
    if (const int32_t dpi = GdkScaleDpi(AGdkScale))
        return dpi;
    if (const int32_t dpi = XftDpi(AResources))
        return dpi;
    return DefaultDesktopDpi;
}

} // namespace vorlgl
